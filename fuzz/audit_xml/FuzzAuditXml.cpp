// libFuzzer target: a file's bytes through the audit's file reader, which must never throw or
// crash, and whose answer must hang together (a kind that matches what was found, keys and
// numbers that the findings carry from their document).
#include "audit/FileAudit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const audit::ReadFile r = audit::readXmlFile(bytes, QStringLiteral("f.xml"));
    const bool found = !r.documents.empty() || !r.events.empty() || !r.voided.empty();
    const bool consistent =
        r.kind == audit::ReadFile::Kind::Unreadable ? !found : (r.kind == audit::ReadFile::Kind::Content) == found;
    if (!consistent) {
        std::fprintf(stderr, "kind does not match what was read\n");
        std::abort();
    }
    for (const audit::ReadDocument& d : r.documents) {
        for (const audit::Finding& f : d.findings) {
            if (f.key != d.document.key || f.numberFrom != d.document.number || f.file != QStringLiteral("f.xml")) {
                std::fprintf(stderr, "a finding does not carry its document\n");
                std::abort();
            }
        }
    }
    return 0;
}
