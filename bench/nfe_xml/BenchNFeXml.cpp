// bench_nfe_xml [N] [folder]: reads N NFC-e files through TNotasFiscais::LoadFromFile and, interleaved in
// the same run, through bare libxml2 (read the file, xmlReadMemory, xmlFreeDoc); prints files/s and
// the ratio. Without a folder, N generated NFC-e 4.00 nfeProc files (6-9 KB) in a temporary folder.
#include "bench/nfe_xml/NfceGenerator.h"
#include "nfe/NotasFiscais.h"

#include <libxml/parser.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty array. libxml2 makes no document from it, so such a
// file still takes part in the timing but is not counted as parsed.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a new list for each file, so the time includes creating and destroying it. The && keeps
// Items(0) from being reached after a failed load. A first document whose total is zero counts as
// not read, even if it loaded.
bool readWithReader(const QString& path) {
    TNotasFiscais list;
    return list.LoadFromFile(path) && list.Items(0).NFe().Total.ICMSTot.vNF.raw() > 0;
}

// The success flag is taken before xmlFreeDoc, since the pointer is no longer valid afterwards.
// Freeing belongs to the measured work.
bool readWithLibxml2(const QString& path) {
    const QByteArray bytes = readFile(path);
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

// The fixed seed repeats the same documents in each run of one build. If one file cannot be
// opened, the whole list is dropped and main stops with "no files". Adds the written sizes to
// bytes, which the caller must set to zero first.
QStringList generate(const QString& folder, int count, qint64& bytes) {
    NfceGenerator gen(12345);
    QStringList files;
    for (int i = 1; i <= count; ++i) {
        const QString path = folder + QStringLiteral("/nfce_%1.xml").arg(i, 6, 10, QLatin1Char('0'));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        bytes += f.write(gen.next(i));
        files << path;
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    // An N that is not a number becomes 0 in atoi, which leaves the list empty in both modes and
    // ends with "no files".
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir temp;
    QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    qint64 bytes = 0;
    QStringList files;
    if (argc > 2) {
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
            files << folder + QLatin1Char('/') + name;
        files = files.mid(0, count);
        for (const QString& f : files)
            bytes += QFileInfo(f).size();
    } else {
        files = generate(folder, count, bytes);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no files\n");
        return 1;
    }
    xmlInitParser();
    for (int i = 0; i < std::min<int>(200, files.size()); ++i) { // warm-up: page cache, allocators
        readWithReader(files[i]);
        readWithLibxml2(files[i]);
    }
    Clock::duration reader{}, bare{};
    int readerOk = 0, bareOk = 0;
    for (int i = 0; i < files.size(); ++i) {
        for (int k = 0; k < 2; ++k) {
            // Alternates who goes first, because the second read of a file finds it in the page
            // cache. For i = 0 the reader runs at k = 0 and libxml2 at k = 1; for i = 1 libxml2
            // runs first.
            const bool readerTurn = (k == 0) == (i % 2 == 0);
            const auto t0 = Clock::now();
            const bool ok = readerTurn ? readWithReader(files[i]) : readWithLibxml2(files[i]);
            (readerTurn ? reader : bare) += Clock::now() - t0;
            (readerTurn ? readerOk : bareOk) += ok ? 1 : 0;
        }
    }
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // Both rates divide by the full number of files, failures included, so they compare fairly
    // only when the two success counts printed below are close to it.
    const double readerRate = files.size() / seconds(reader), bareRate = files.size() / seconds(bare);
    std::printf("files: %lld, average size %.0f bytes (%s)\n", static_cast<long long>(files.size()),
                double(bytes) / files.size(), argc > 2 ? "given folder" : "generated NFC-e 4.00 nfeProc");
    std::printf("LoadFromFile:             %9.0f files/s  (%d read with documents)\n", readerRate, readerOk);
    std::printf("libxml2 read+parse+free:  %9.0f files/s  (%d parsed)\n", bareRate, bareOk);
    std::printf("ratio reader / libxml2:   %9.2f\n", readerRate / bareRate);
    return 0;
}
