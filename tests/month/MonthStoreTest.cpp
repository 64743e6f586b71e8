// A store month written by the demo generator (--store: three terminals with a database each, a
// deactivated one whose documents are still in the folder, one folder for all) with what the audit
// against the books must find planted: vexilo-cli audit --terminal all reports exactly those and
// nothing else changes in the folder's own findings; vexilo-cli reconcile --terminal all gives every
// document to its terminal and names those of the deactivated one as held by none.
#include "db/FbAdmin.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QByteArray kBookCodes[] = {
    "pos-cancelled-document-authorised", "document-cancelled-sale-active", "pos-offline-not-transmitted",
    "pos-sale-without-document",         "document-without-sale",          "value-differs"};

bool isBookCode(const QByteArray& code) {
    return std::find(std::begin(kBookCodes), std::end(kBookCodes), code) != std::end(kBookCodes);
}

// The audit's findings: against the books as "code;series;number", sorted; the others as printed.
void split(const QByteArray& out, QList<QByteArray>* book, QList<QByteArray>* folder) {
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(';');
        if (f.size() != 9 || line.startsWith("day;") || line.startsWith("terminal;"))
            continue;
        if (isBookCode(f[1]))
            *book << f[1] + ';' + f[4] + ';' + f[5];
        else
            *folder << line;
    }
    std::sort(book->begin(), book->end());
}

QList<QByteArray> expectedWith(const QByteArray& expected, const QByteArray& start) {
    QList<QByteArray> out;
    for (const QByteArray& line : expected.split('\n'))
        if (line.startsWith(start))
            out << line;
    return out;
}

} // namespace

TEST(MonthStore, TheAuditAgainstTheBooksReportsWhatWasPlantedAndTheStoreRunAttributesEveryDocument) {
    VEXILO_REQUIRE_FB_SERVER();
    const std::unique_ptr<QTemporaryDir> scratch = testsupport::serverFolder(QStringLiteral("vexilo-month-store"));
    const QTemporaryDir& dir = *scratch;
    ASSERT_TRUE(dir.isValid());
    const testsupport::ProgramRun demo = testsupport::runProgram(
        QStringLiteral(VEXILO_DEMO_EXE),
        testsupport::demoMonthArgs(dir.path(), 3000, 7, 2) << QStringLiteral("--store"), dir.path());
    ASSERT_EQ(demo.exitCode, 0) << demo.out.toStdString() << demo.err.toStdString();
    QFile expectedFile(QDir(dir.path()).filePath(QStringLiteral("store-expected.txt")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QByteArray expected = expectedFile.readAll();
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("xml"));
    const QStringList period = {QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                                QStringLiteral("31/03/2026")};

    // The audit: exactly what was planted against the books, the folder's own findings unchanged.
    const testsupport::ProgramRun alone = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI), QStringList{QStringLiteral("audit"), folder} + period, dir.path());
    const testsupport::ProgramRun all =
        testsupport::runProgram(QStringLiteral(VEXILO_CLI),
                                QStringList{QStringLiteral("audit"), folder} + period +
                                    QStringList{QStringLiteral("--terminal"), QStringLiteral("all")},
                                dir.path());
    EXPECT_EQ(alone.exitCode, 0) << alone.err.toStdString();
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(all.err, QByteArray());
    QList<QByteArray> book, folderFindings, none, folderAlone;
    split(all.out, &book, &folderFindings);
    split(alone.out, &none, &folderAlone);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(folderFindings, folderAlone);
    QList<QByteArray> planted;
    for (const QByteArray& code : kBookCodes) {
        const QList<QByteArray> lines = expectedWith(expected, code + ';');
        EXPECT_FALSE(lines.isEmpty()) << code.toStdString();
        planted << lines;
    }
    std::sort(planted.begin(), planted.end());
    EXPECT_EQ(book, planted);

    // The store run: each active terminal has its documents, the deactivated one's are held by none.
    const testsupport::ProgramRun run =
        testsupport::runProgram(QStringLiteral(VEXILO_CLI),
                                QStringList{QStringLiteral("reconcile"), QStringLiteral("--terminal"),
                                            QStringLiteral("all"), QStringLiteral("--folder"), folder} +
                                    period,
                                dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QByteArray());
    const QList<QByteArray> lines = run.out.split('\n');
    for (const QByteArray& line : expectedWith(expected, "documents;")) {
        const QList<QByteArray> f = line.split(';'); // documents;NAME;N
        const qsizetype at = lines.indexOf('[' + f[1] + ']');
        ASSERT_GE(at, 0) << line.toStdString();
        EXPECT_EQ(lines.value(at + 1), "LBContXML=" + f[2]) << line.toStdString();
    }
    QList<QByteArray> unattributed;
    for (const QByteArray& line : lines)
        if (line.startsWith("NFC-e sem terminal: "))
            unattributed << "unattributed;" + line.mid(20, 9);
    EXPECT_EQ(unattributed, expectedWith(expected, "unattributed;"));

    db::FbAdmin::Options o;
    o.password = testsupport::fbPassword();
    for (const char* name : {"keru.fdb", "frente01.fdb", "frente02.fdb", "frente03.fdb"}) {
        try {
            db::FbAdmin::attach(
                testsupport::fbHost() + QLatin1Char(':') + QDir(dir.path()).filePath(QString::fromLatin1(name)), o)
                ->drop();
        } catch (...) {
            // The folder's removal takes the file away.
        }
    }
}
