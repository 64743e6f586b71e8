// bench_xmlfloor FOLDER
//
// The floor of the folder scan: every "*.xml" file of FOLDER (any letter case), in name order, read
// into memory, parsed by bare libxml2 (xmlReadMemory, no options, errors not printed) and freed, on one thread. Prints
// the files, the bytes and the seconds of the loop.
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void silent(void*, xmlErrorPtr) {}

bool isXml(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".xml";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_xmlfloor FOLDER\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[1]))
        if (e.is_regular_file() && isXml(e.path()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());

    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, silent); // a document that is no XML is not reported
    std::vector<char> buffer;
    long long bytes = 0;
    int parsed = 0;
    for (const fs::path& p : files) {
        std::FILE* f = std::fopen(p.string().c_str(), "rb");
        if (!f)
            continue;
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        buffer.resize(static_cast<std::size_t>(std::max(size, 1L)));
        const std::size_t got = std::fread(buffer.data(), 1, static_cast<std::size_t>(size), f);
        std::fclose(f);
        bytes += static_cast<long long>(got);
        xmlDocPtr doc = xmlReadMemory(buffer.data(), static_cast<int>(got), nullptr, nullptr, 0);
        parsed += doc ? 1 : 0;
        xmlFreeDoc(doc);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("files=%zu parsed=%d bytes=%lld seconds=%.3f\n", files.size(), parsed, bytes, s);
    return 0;
}
