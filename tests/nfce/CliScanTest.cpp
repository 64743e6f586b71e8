// vexilo-cli scan on a fixture folder, compared line by line with the expected output.
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kFixtures = QStringLiteral(VEXILO_TEST_FIXTURES "/nfce");

struct CliRun {
    int exitCode = -1;
    QStringList out, err;
};

QStringList lines(const QByteArray& bytes) {
    QStringList l = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

CliRun runCli(const QStringList& args) {
    QTemporaryDir home;
    const testsupport::ProgramRun p =
        testsupport::runProgram(QStringLiteral(VEXILO_CLI), args, home.path(), QStringLiteral("C.UTF-8"), 60000);
    EXPECT_FALSE(p.out.contains('\r'));
    return {p.exitCode, lines(p.out), lines(p.err)};
}

} // namespace

TEST(CliScan, PrintsTheGridAndTheLabelsAsExpected) {
    QFile expectedFile(kFixtures + QStringLiteral("/scan.expected"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QStringList expected = lines(expectedFile.readAll());

    const CliRun r = runCli({QStringLiteral("scan"), kFixtures + QStringLiteral("/scan")});
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.out.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(r.out[i], expected[i]) << "line " << i + 1;
    // One line per message, naming its file.
    ASSERT_EQ(r.err.size(), 2);
    EXPECT_TRUE(r.err[0].endsWith(QStringLiteral("03-broken.xml: Arquivo NFe Inválido"))) << r.err[0].toStdString();
    EXPECT_TRUE(r.err[1].endsWith(QStringLiteral("05-txt-bad-date.xml: Arquivo NFe Inválido")))
        << r.err[1].toStdString();
}

TEST(CliScan, EmptyFolderPrintsOneEmptyRow) {
    QTemporaryDir folder;
    const CliRun r = runCli({QStringLiteral("scan"), folder.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, (QStringList{QString(12, QLatin1Char(';')), QStringLiteral("LBContXML=0"),
                                  QStringLiteral("LBTotNFCe=0,00"), QStringLiteral("Lbdesc=0,00"),
                                  QStringLiteral("LBTot_5102=0,00"), QStringLiteral("LBTot_5405=0,00")}));
}

TEST(CliScan, WrongArgumentsGiveTheUsage) {
    EXPECT_EQ(runCli({}).exitCode, 2);
    EXPECT_EQ(runCli({QStringLiteral("scan"), QStringLiteral("/no/such/folder")}).exitCode, 2);
    EXPECT_EQ(runCli({QStringLiteral("reconcile"), QStringLiteral("--terminal")}).exitCode, 2);
}
