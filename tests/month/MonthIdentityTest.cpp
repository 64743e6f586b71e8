// A month of sales written by the demo generator (fixed seed and month, databases on the Firebird
// test server), scanned and reconciled by vexilo-cli; every output must equal the committed one in
// tests/fixtures/month byte for byte: grid rows, log lines, labels, messages and both grid files.
//
// To write the expected files again (only with a program whose outputs are known to be right):
//   VEXILO_MONTH_WRITE_EXPECTED=1 ctest -R MonthRun
#include "db/FbAdmin.h"
#include "tests/report/ReportReaders.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

const QString kExpected = QStringLiteral(VEXILO_TEST_FIXTURES "/month");

bool writeExpected() {
    return qEnvironmentVariableIsSet("VEXILO_MONTH_WRITE_EXPECTED");
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares `actual` with the expected file line by line (or writes it when asked to).
void expectSame(const QByteArray& actual, const QString& name) {
    const QString path = QDir(kExpected).filePath(name);
    if (writeExpected()) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(actual);
        return;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray expected = f.readAll();
    if (actual == expected)
        return;
    const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
        ASSERT_EQ(a[i].toStdString(), e[i].toStdString()) << name.toStdString() << ", line " << i + 1;
    FAIL() << name.toStdString() << ": " << a.size() << " lines, expected " << e.size();
}

class MonthRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::haveFbServer())
            return;
        s_dir = testsupport::serverFolder(QStringLiteral("vexilo-month"));
        const testsupport::ProgramRun demo = testsupport::runProgram(
            QStringLiteral(VEXILO_DEMO_EXE), testsupport::demoMonthArgs(s_dir->path(), 400, 9, 3), s_dir->path());
        s_ready = demo.exitCode == 0;
        s_demoOutput = demo.out + demo.err;
    }
    static void TearDownTestSuite() {
        if (s_ready) {
            db::FbAdmin::Options o;
            o.password = testsupport::fbPassword();
            for (const char* name : {"keru.fdb", "frente01.fdb", "frente02.fdb"}) {
                try {
                    db::FbAdmin::attach(server(path(QString::fromLatin1(name))), o)->drop();
                } catch (...) {
                    // The folder's removal takes the file away.
                }
            }
        }
        s_dir.reset();
    }
    void SetUp() override {
        VEXILO_REQUIRE_FB_SERVER();
        ASSERT_TRUE(s_ready) << s_demoOutput.toStdString();
    }

    static QString path(const QString& name) { return QDir(s_dir->path()).filePath(name); }
    static QString server(const QString& file) { return testsupport::fbHost() + QLatin1Char(':') + file; }

    // Reconciles one terminal over a period and compares everything it prints and writes.
    static void reconcile(const QString& caseName, const QStringList& args) {
        const QString out = path(QStringLiteral("out-") + caseName);
        ASSERT_TRUE(QDir().mkpath(out));
        const testsupport::ProgramRun r = testsupport::runProgram(
            QStringLiteral(VEXILO_CLI),
            QStringList{QStringLiteral("reconcile")} + args + QStringList{QStringLiteral("--out"), out}, s_dir->path());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The reconciliation's walk ("Conciliacao;…" lines, tests/month/MonthBridgeTest.cpp) comes
        // after everything else the run prints, which stays as it was.
        QByteArray printed;
        for (const QByteArray& line : r.out.split('\n'))
            if (!line.startsWith("Conciliacao;"))
                printed += line + '\n';
        printed.chop(1);
        EXPECT_TRUE(r.out.startsWith(printed)) << "the walk's lines come last";
        expectSame(printed, caseName + QStringLiteral(".out"));
        expectSame(r.err, caseName + QStringLiteral(".err"));
        expectSame(readFile(QDir(out).filePath(QStringLiteral("xml-grid.csv"))),
                   caseName + QStringLiteral("-xml-grid.csv"));
        expectSame(readFile(QDir(out).filePath(QStringLiteral("comparison-grid.csv"))),
                   caseName + QStringLiteral("-comparison-grid.csv"));
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static bool s_ready;
    static QByteArray s_demoOutput;
};

std::unique_ptr<QTemporaryDir> MonthRun::s_dir;
bool MonthRun::s_ready = false;
QByteArray MonthRun::s_demoOutput;

} // namespace

// The expected outputs belong to this very month: the generator must still write the same files.
TEST_F(MonthRun, GeneratorWritesTheSameDocuments) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& folder : {QStringLiteral("xml"), QStringLiteral("xml-caixa02")}) {
        const QDir dir(path(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            hash.addData(name.toUtf8());
            hash.addData(readFile(dir.filePath(name)));
        }
    }
    expectSame(hash.result().toHex() + '\n', QStringLiteral("documents.sha256"));
}

TEST_F(MonthRun, FolderScanPrintsTheSameGridAndLabels) {
    const testsupport::ProgramRun r = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI), {QStringLiteral("scan"), path(QStringLiteral("xml"))}, s_dir->path());
    EXPECT_EQ(r.exitCode, 0);
    expectSame(r.out, QStringLiteral("scan.out"));
    EXPECT_EQ(r.err, QByteArray());
}

TEST_F(MonthRun, WholeMonthOfTheFirstTerminal) {
    reconcile(QStringLiteral("caixa01-month"),
              {QStringLiteral("--terminal"), QStringLiteral("CAIXA 01"), QStringLiteral("--from"),
               QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026")});
}

TEST_F(MonthRun, PartOfTheMonthOfTheFirstTerminal) {
    reconcile(QStringLiteral("caixa01-part"),
              {QStringLiteral("--terminal"), QStringLiteral("CAIXA 01"), QStringLiteral("--from"),
               QStringLiteral("10/03/2026"), QStringLiteral("--to"), QStringLiteral("20/03/2026")});
}

TEST_F(MonthRun, SecondTerminalWithItsOwnFolder) {
    reconcile(QStringLiteral("caixa02-month"),
              {QStringLiteral("--terminal"), QStringLiteral("CAIXA 02"), QStringLiteral("--from"),
               QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026"),
               QStringLiteral("--folder"), path(QStringLiteral("xml-caixa02"))});
}

// The month's reports: the spreadsheet's totals add up to the labels the run prints, and the PDF
// holds them as text on a few A4 pages.
TEST_F(MonthRun, SpreadsheetAndPdfOfTheMonth) {
    const QString xlsx = path(QStringLiteral("month.xlsx")), pdf = path(QStringLiteral("month.pdf"));
    const testsupport::ProgramRun r = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI),
        {QStringLiteral("reconcile"), QStringLiteral("--terminal"), QStringLiteral("CAIXA 01"),
         QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026"),
         QStringLiteral("--xlsx"), xlsx, QStringLiteral("--pdf"), pdf},
        s_dir->path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("restam")) << "no progress line when standard error is not a terminal";
    std::map<QString, double> labels;
    for (const QByteArray& line : r.out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            labels[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1))
                                                           .remove(QLatin1Char('.'))
                                                           .replace(QLatin1Char(','), QLatin1Char('.'))
                                                           .toDouble();
    }
    ASSERT_TRUE(labels.count(QStringLiteral("LBTotNFCe")));

    const reporttest::Workbook book = reporttest::readXlsx(xlsx);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    const reporttest::Sheet* docs = book.sheet(QStringLiteral("Documentos"));
    const reporttest::Sheet* cmp = book.sheet(QStringLiteral("Livro x XML"));
    const reporttest::Sheet* days = book.sheet(QStringLiteral("Resumo diário"));
    ASSERT_TRUE(docs && cmp && days);
    const auto last = [](const reporttest::Sheet& s, int col) { return s.number(s.rowCount() - 1, col); };
    EXPECT_NEAR(last(*docs, 4), labels[QStringLiteral("LBTotNFCe")], 0.001);
    EXPECT_NEAR(last(*docs, 3), labels[QStringLiteral("Lbdesc")], 0.001);
    EXPECT_NEAR(last(*docs, 10), labels[QStringLiteral("LBTot_5102")], 0.001);
    EXPECT_NEAR(last(*docs, 12), labels[QStringLiteral("LBTot_5405")], 0.001);
    EXPECT_NEAR(last(*cmp, 5), labels[QStringLiteral("Label3")], 0.001);
    EXPECT_NEAR(last(*cmp, 6), labels[QStringLiteral("Label22")], 0.001);
    EXPECT_NEAR(last(*cmp, 15), labels[QStringLiteral("Label18")], 0.001);
    EXPECT_NEAR(last(*days, 2), labels[QStringLiteral("LBTotNFCe")], 0.001);
    EXPECT_NEAR(last(*days, 1), labels[QStringLiteral("LBContXML")], 0.001);
    EXPECT_NEAR(last(*days, 3), labels[QStringLiteral("LBContBD")], 0.001);
    EXPECT_EQ(docs->rowCount() - 2, static_cast<int>(labels[QStringLiteral("LBContXML")]));

    // Summary, the walk from the folder's total to the period total and its lists; the chart; the
    // days, the walk by day and the differences; the log.
    EXPECT_EQ(reporttest::pdfPages(pdf), 5);
    const QString text = reporttest::pdfText(pdf);
    for (const char* expected :
         {"Conciliação NFC-e", "Conciliação do período", "Total por dia", "Resumo por dia", "Conciliação por dia",
          "Diferenças livro x XML", "Página 5 de 5", "01/03/2026 a 31/03/2026"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
}

// The month's TXT-layout document is read by the audit as by the scan and the reconciliation: no
// unreadable file, no gap at its number, and its sale in the book has its document.
TEST_F(MonthRun, TheAuditReadsTheTxtLayoutDocument) {
    const QRegularExpression note(QStringLiteral("NFC-e (\\d+): documento no leiaute TXT"));
    const QRegularExpressionMatch m = note.match(QString::fromUtf8(s_demoOutput));
    ASSERT_TRUE(m.hasMatch()) << s_demoOutput.toStdString();
    const qint64 number = m.captured(1).toLongLong();

    const testsupport::ProgramRun r = testsupport::runProgram(
        QStringLiteral(VEXILO_CLI),
        {QStringLiteral("audit"), path(QStringLiteral("xml")), QStringLiteral("--terminal"), QStringLiteral("CAIXA 01"),
         QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026")},
        s_dir->path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    bool found = false;
    for (const QByteArray& line : r.out.split('\n')) {
        const QList<QByteArray> f = line.split(';'); // severity;code;cnpj;model;series;number;key;file;message
        if (f.size() != 9)
            continue;
        EXPECT_NE(f[1], "unreadable") << line.toStdString();
        const QStringList numbers = QString::fromUtf8(f[5]).split(QChar(0x2013));
        const bool covers =
            !f[5].isEmpty() && numbers.first().toLongLong() <= number && number <= numbers.last().toLongLong();
        if (!covers)
            continue;
        EXPECT_NE(f[1], "gap") << line.toStdString();
        EXPECT_NE(f[1], "pos-sale-without-document") << line.toStdString();
        found = found || f[1] == "not-authorised";
    }
    EXPECT_TRUE(found) << "the document is in the audit, without an authorisation protocol\n" << r.out.toStdString();
}
