// bench_efd FOLDER EFD [ROUNDS]: the folder audited once (not timed), then, ROUNDS times (default
// 7), the EFD file read and the audit held against it; prints the medians of each part in seconds,
// the file's size and its C100 of model 65, and the part per 14 000 documents.
#include "audit/EfdAudit.h"
#include "audit/FolderAudit.h"
#include "efd/EfdFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: bench_efd PASTA ARQUIVO_EFD [RODADAS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 7;
    audit::AuditOptions options;
    options.folder = folder;
    const audit::AuditResult audited = audit::runAudit(options);

    std::vector<double> reads, checks;
    const std::clock_t cpuStart = std::clock();
    std::size_t documents = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const efd::EfdFile file = efd::readEfdFile(path);
        reads.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        documents = file.documents.size();
        audit::AuditResult result = audited;
        timer.restart();
        audit::auditAgainstEfd(result, file, QFileInfo(path).fileName());
        checks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC / rounds;
    const double read = median(reads), check = median(checks);
    const double per14k = documents ? (read + check) * 14000.0 / static_cast<double>(documents) : 0;
    std::printf("efd: %lld bytes, %zu C100 of model 65, %d rounds, medians: read %.3f s, checks %.3f s, "
                "together %.3f s (%.3f s per 14 000 documents); processor time per round %.3f s\n",
                static_cast<long long>(QFileInfo(path).size()), documents, rounds, read, check, read + check, per14k,
                cpu);
    return 0;
}
