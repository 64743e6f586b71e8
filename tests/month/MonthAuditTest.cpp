// A month with what the folder audit must find planted by the demo generator (--audit: cancellation
// events in a subfolder and in a ZIP file, voided ranges, pending and broken documents, besides the
// month's own gaps, TXT file and totals that differ from their sales): vexilo-cli audit reports
// exactly those, the summary of every day and the counts that the generator wrote down.
#include "db/FbAdmin.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>

namespace {

QList<QByteArray> sortedLines(QList<QByteArray> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The audit's lines, in the generator's terms: "code;number;file" per finding (file only without a
// number), the day lines, and the count lines up to "voided".
struct Answer {
    QList<QByteArray> findings, days, counts;
};

Answer fromAudit(const QByteArray& out) {
    Answer a;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(';');
        if (line.startsWith("day;"))
            a.days << line;
        else if (f.size() == 9)
            a.findings << f[1] + ';' + f[5] + ';' + (f[5].isEmpty() ? f[7] : QByteArray());
        else if (line.contains('=') && !line.startsWith("error=") && !line.startsWith("warning=") &&
                 !line.startsWith("info="))
            a.counts << line;
    }
    a.findings = sortedLines(a.findings);
    return a;
}

Answer fromExpected(const QByteArray& text) {
    Answer a;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith("day;"))
            a.days << line;
        else if (line.contains('='))
            a.counts << line;
        else
            a.findings << line;
    }
    a.findings = sortedLines(a.findings);
    return a;
}

} // namespace

TEST(MonthAudit, ReportsExactlyWhatWasPlanted) {
    VEXILO_REQUIRE_FB_SERVER();
    const std::unique_ptr<QTemporaryDir> scratch = testsupport::serverFolder(QStringLiteral("vexilo-month-audit"));
    const QTemporaryDir& dir = *scratch;
    ASSERT_TRUE(dir.isValid());
    const testsupport::ProgramRun demo = testsupport::runProgram(
        QStringLiteral(VEXILO_DEMO_EXE),
        testsupport::demoMonthArgs(dir.path(), 2000, 5, 3) << QStringLiteral("--audit"), dir.path());
    ASSERT_EQ(demo.exitCode, 0) << demo.out.toStdString() << demo.err.toStdString();

    const testsupport::ProgramRun audit = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI), {QStringLiteral("audit"), QDir(dir.path()).filePath(QStringLiteral("xml"))},
        dir.path());
    EXPECT_EQ(audit.exitCode, 0) << audit.err.toStdString();
    EXPECT_EQ(audit.err, QByteArray());

    QFile expectedFile(QDir(dir.path()).filePath(QStringLiteral("audit-expected.txt")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const Answer expected = fromExpected(expectedFile.readAll());
    const Answer got = fromAudit(audit.out);
    // Every kind planted is there.
    for (const char* code : {"cancelled", "gap", "voided-used", "void-not-registered", "offline-pending",
                             "not-authorised", "key-check-digit", "items-total", "discount-total", "note-total",
                             "payment-total", "duplicate", "number-conflict", "unreadable"}) {
        EXPECT_TRUE(std::any_of(expected.findings.begin(), expected.findings.end(), [code](const QByteArray& l) {
            return l.startsWith(QByteArray(QByteArray(code) + ';'));
        })) << code;
    }
    EXPECT_EQ(got.findings, expected.findings);
    EXPECT_EQ(got.days, expected.days);
    EXPECT_EQ(got.counts, expected.counts);

    db::FbAdmin::Options o;
    o.password = testsupport::fbPassword();
    for (const char* name : {"keru.fdb", "frente01.fdb", "frente02.fdb"}) {
        try {
            db::FbAdmin::attach(
                testsupport::fbHost() + QLatin1Char(':') + QDir(dir.path()).filePath(QString::fromLatin1(name)), o)
                ->drop();
        } catch (...) {
            // The folder's removal takes the file away.
        }
    }
}
