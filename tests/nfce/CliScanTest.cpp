// vexilo-cli scan on a fixture folder, compared line by line with the expected output.
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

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

// Texts from the documents and their file names reach the terminal escaped: a key holding the
// separator, a line break and a formula stays inside its one line, and a file name holding terminal
// escapes (a new window title, a cleared screen) is shown, not obeyed.
TEST(CliScan, HostileKeysAndFileNamesStayOnTheirLineAndAreShownEscaped) {
    QFile sample(kFixtures + QStringLiteral("/scan/01-only5101.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray xml = sample.readAll();
    const QByteArray key("<chNFe>35260312345678000190650010000001011000000017</chNFe>");
    ASSERT_TRUE(xml.contains(key));
    xml.replace(key, QByteArray("<chNFe>=1+2;x&#10;fake;row</chNFe>"));
    QTemporaryDir folder;
    {
        QFile f(QDir(folder.path()).filePath(QStringLiteral("01.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    {
        QFile f(QDir(folder.path()).filePath(QString::fromLatin1("02\x1b]0;owned\x07\x1b[2J.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\"?><NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><ide></NFe>"); // broken
    }
    QTemporaryDir home;
    const testsupport::ProgramRun p =
        testsupport::runProgram(QStringLiteral(VEXILO_CLI), {QStringLiteral("scan"), folder.path()}, home.path(),
                                QStringLiteral("C.UTF-8"), 60000);
    EXPECT_EQ(p.exitCode, 0);
    EXPECT_FALSE(p.out.contains('\x1b'));
    EXPECT_FALSE(p.err.contains('\x1b'));
    EXPECT_FALSE(p.err.contains('\x07'));
    const QStringList out = lines(p.out);
    ASSERT_EQ(out.size(), 3 + 5) << p.out.toStdString(); // the document's row, two empty rows, the labels
    EXPECT_TRUE(out[0].contains(QStringLiteral(";\"'=1+2;x\\nfake;row\";"))) << out[0].toStdString();
    EXPECT_EQ(out[1], QString(12, QLatin1Char(';')));
    EXPECT_EQ(out[2], QString(12, QLatin1Char(';')));
    EXPECT_EQ(out[3], QStringLiteral("LBContXML=1"));
    const QStringList err = lines(p.err);
    ASSERT_EQ(err.size(), 1) << p.err.toStdString();
    EXPECT_TRUE(err[0].contains(QStringLiteral("02\\x1B]0;owned\\x07\\x1B[2J.xml: Arquivo NFe Inválido")))
        << err[0].toStdString();
}

#ifndef _WIN32
// A document of tens of thousands of items (16 MiB of text) is read in full with a peak of a few
// times its size: under a data limit of 200 MiB, below what its tree alone would take (about 16
// times the text), the scan reads it and stays under 4 times the text above what an empty folder
// takes.
TEST(CliScan, AnElementDenseDocumentIsReadWithAFewTimesItsSize) {
    if (!QFile::exists(QStringLiteral("/usr/bin/prlimit")))
        GTEST_SKIP() << "prlimit is not installed";
    QFile sample(kFixtures + QStringLiteral("/scan/01-only5101.xml"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray xml = sample.readAll();
    const qsizetype from = xml.indexOf("<det ");
    const qsizetype to = xml.indexOf("</det>") + 6;
    ASSERT_GT(from, 0);
    ASSERT_GT(to, from);
    const QByteArray det = xml.mid(from, to - from);
    QByteArray items;
    while (items.size() < (16 << 20))
        items += det;
    const int count = static_cast<int>(items.size() / det.size());
    xml.replace(from, to - from, items);
    QTemporaryDir folder, empty, home;
    {
        QFile f(QDir(folder.path()).filePath(QStringLiteral("denso.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    const auto peakKiB = [&](const QString& dir, QByteArray* out) {
        struct rusage before {};
        getrusage(RUSAGE_CHILDREN, &before);
        const testsupport::ProgramRun p = testsupport::runProgram(
            QStringLiteral("/usr/bin/prlimit"),
            {QStringLiteral("--data=%1").arg(200LL << 20), QStringLiteral(VEXILO_CLI), QStringLiteral("scan"), dir},
            home.path(), QStringLiteral("C.UTF-8"), 60000);
        EXPECT_EQ(p.exitCode, 0) << p.err.toStdString();
        EXPECT_TRUE(p.err.isEmpty()) << p.err.toStdString();
        *out = p.out;
        struct rusage after {};
        getrusage(RUSAGE_CHILDREN, &after);
        return after.ru_maxrss; // the largest of the children so far
    };
    QByteArray out;
    const long base = peakKiB(empty.path(), &out);
    const long peak = peakKiB(folder.path(), &out);
    EXPECT_TRUE(out.contains("LBContXML=1\n")) << out.left(2000).toStdString();
    EXPECT_FALSE(out.contains("LBTot_5102=0,00")) << out.left(2000).toStdString();
    EXPECT_GT(count, 10000);
    EXPECT_LT(peak - base, 4L * xml.size() / 1024) << "peak " << peak << " KiB, empty folder " << base << " KiB";
}
#endif
