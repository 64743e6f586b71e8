// The demo month with its EFD file (vexilo-demo --efd: the documents under the normal tax regime,
// the EFD ICMS/IPI file an accountant's system writes for them, each finding of the audit against
// it planted once): vexilo-cli audit --efd reports exactly those, alone and with --terminal all, and
// the EFD findings leave the folder's own findings as they were.
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// "code;number;line" of the EFD findings; the other findings' lines as they are.
void split(const QByteArray& out, QList<QByteArray>* efd, QList<QByteArray>* others) {
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(';');
        if (f.size() != 9 || line.startsWith("day;") || line.startsWith("terminal;"))
            continue;
        if (f[1].startsWith("efd-")) {
            const qsizetype colon = f[7].lastIndexOf(':');
            *efd << f[1] + ';' + f[5] + ';' + (colon < 0 ? QByteArray() : f[7].mid(colon + 1));
        } else {
            *others << line;
        }
    }
    std::sort(efd->begin(), efd->end());
}

} // namespace

TEST(MonthEfd, TheAuditAgainstTheEfdReportsExactlyWhatWasPlanted) {
    VEXILO_REQUIRE_FB_SERVER();
    const std::unique_ptr<QTemporaryDir> scratch = testsupport::serverFolder(QStringLiteral("vexilo-month-efd"));
    const QTemporaryDir& dir = *scratch;
    ASSERT_TRUE(dir.isValid());
    const testsupport::ProgramRun demo = testsupport::runProgram(
        QStringLiteral(VEXILO_DEMO_EXE), testsupport::demoMonthArgs(dir.path(), 1500, 11, 0) << QStringLiteral("--efd"),
        dir.path());
    ASSERT_EQ(demo.exitCode, 0) << demo.out.toStdString() << demo.err.toStdString();
    QFile expectedFile(QDir(dir.path()).filePath(QStringLiteral("efd-expected.txt")));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    QList<QByteArray> expected = expectedFile.readAll().split('\n');
    expected.removeAll(QByteArray());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), 13);

    const QString folder = QDir(dir.path()).filePath(QStringLiteral("xml"));
    const QStringList efd = {QStringLiteral("--efd"), QDir(dir.path()).filePath(QStringLiteral("efd.txt"))};
    const auto run = [&](const QStringList& args) {
        return testsupport::runProgram(QStringLiteral(VEXILO_CLI), QStringList{QStringLiteral("audit"), folder} + args,
                                       dir.path());
    };
    const testsupport::ProgramRun plain = run({});
    const testsupport::ProgramRun alone = run(efd);
    const testsupport::ProgramRun all = run(efd + QStringList{QStringLiteral("--terminal"), QStringLiteral("all")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    ASSERT_EQ(alone.exitCode, 0) << alone.err.toStdString();
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    EXPECT_EQ(all.err, QByteArray());

    QList<QByteArray> none, folderPlain, efdAlone, folderAlone, efdAll, folderAll;
    split(plain.out, &none, &folderPlain);
    split(alone.out, &efdAlone, &folderAlone);
    split(all.out, &efdAll, &folderAll);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(efdAlone, expected);
    EXPECT_EQ(efdAll, expected);
    EXPECT_EQ(folderAlone, folderPlain);
    EXPECT_TRUE(alone.out.contains("\nEFD_C100_65="));
    EXPECT_TRUE(all.out.contains("\nEFD_VL_DOC="));
}
