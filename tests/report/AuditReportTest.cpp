// The audit's spreadsheet and PDF from a result given as plain data.
#include "report/FolderAuditReport.h"
#include "report/PdfReport.h"
#include "report/XlsxReport.h"
#include "tests/report/ReportReaders.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using reporttest::Sheet;

namespace {

// Builds one small audit result by hand, turns it into a report and checks what a reader finds in
// the saved spreadsheet and PDF. result() puts documents, findings, days and a series together
// with the help of finding(), and auditReport() adds the run's folder, period and company. The
// summaries and counts are typed in, not worked out from the documents, so a changed number or day
// has to be carried through the documents, the summaries and the expected cells alike. Tests that
// save a file do so in a temporary folder of their own.
audit::Finding finding(audit::Severity s, const char* code, std::int64_t from, std::int64_t to, const char* message) {
    audit::Finding f;
    f.severity = s;
    f.code = QString::fromLatin1(code);
    f.cnpj = QStringLiteral("12345678000195");
    f.model = 65;
    f.series = 1;
    f.numberFrom = from;
    f.numberTo = to;
    f.message = QString::fromUtf8(message);
    return f;
}

// The findings go error, information, warning, so that rows 1, 2 and 3 of the sheet each need a
// different colour. Both the spreadsheet and the PDF checks rely on this order and on these texts.
audit::AuditResult result() {
    audit::AuditResult r;
    r.findings = {finding(audit::Severity::Error, "gap", 101, 105, "Números 101–105 sem documento nem inutilização"),
                  finding(audit::Severity::Info, "cancelled", 110, 110, "NFC-e 110 cancelada"),
                  finding(audit::Severity::Warning, "denied", 120, 120, "NFC-e 120 denegada")};
    for (int n : {100, 106, 110}) {
        audit::AuditDocument d;
        d.key = QString(44, QLatin1Char('3'));
        d.cnpj = QStringLiteral("12345678000195");
        d.issuerName = QStringLiteral("MERCADO EMISSOR LTDA");
        d.model = 65;
        d.series = 1;
        d.number = n;
        // Number 100 falls on 2 March, 106 and 110 on the 3rd, to match d2 and d3 below.
        d.issued = QDateTime(QDate(2026, 3, n == 100 ? 2 : 3), QTime(10, 0));
        // The amount in reais equals the document's number, so a wrong sum tells which document
        // got in: 316 instead of 206 means the cancelled 110 was added.
        d.vNF = Amount::fromUnits(n);
        d.state = n == 110 ? audit::DocumentState::Cancelled : audit::DocumentState::Authorised;
        r.documents.push_back(d);
    }
    audit::DaySummary d2, d3;
    d2.day = QDate(2026, 3, 2);
    d2.authorised.add(Amount::fromUnits(100));
    d3.day = QDate(2026, 3, 3);
    d3.authorised.add(Amount::fromUnits(106));
    d3.cancelled.add(Amount::fromUnits(110));
    r.days = {d2, d3};
    audit::SeriesSummary s;
    s.cnpj = QStringLiteral("12345678000195");
    s.model = 65;
    s.series = 1;
    s.first = 100;
    s.last = 110;
    s.count = 3;
    // Counts missing numbers, not ranges: 101 to 105 is one finding but five numbers.
    s.gaps = 5;
    r.series = {s};
    r.counts.files = 3;
    r.counts.documents = 3;
    r.counts.authorised = 2;
    r.counts.cancelled = 1;
    r.counts.errors = 1;
    r.counts.warnings = 1;
    r.counts.infos = 1;
    return r;
}

report::Report auditReport() {
    report::AuditRunInfo info;
    info.folder = QStringLiteral("/srv/nfce/2026-03");
    info.from = QDate(2026, 3, 1);
    info.to = QDate(2026, 3, 31);
    info.company = QStringLiteral("Supermercado São João Ltda");
    info.runAt = QDateTime(QDate(2026, 4, 2), QTime(7, 5));
    return report::auditReport(result(), info);
}

} // namespace

TEST(AuditReport, SpreadsheetHasFindingsDocumentsSeriesAndDays) {
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath(QStringLiteral("auditoria.xlsx"));
    QString error;
    // A failed save ends the test here with the writer's own message, before anything tries to
    // read the file.
    ASSERT_TRUE(report::saveXlsx(auditReport(), path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    QStringList names;
    for (const Sheet& s : book.sheets)
        names << s.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Resumo"), QStringLiteral("Achados"), QStringLiteral("Documentos"),
                                  QStringLiteral("Séries"), QStringLiteral("Resumo diário")}));
    const Sheet& summary = book.sheets[0];
    // The result's fourteen plain digits come out with the CNPJ's punctuation. The row is found by
    // its caption, so lines may move within the summary without breaking these checks.
    EXPECT_EQ(summary.cell(summary.findRow(0, QStringLiteral("CNPJ")), 1).value(QStringLiteral("v")).toString(),
              QStringLiteral("12.345.678/0001-95"));
    EXPECT_DOUBLE_EQ(summary.number(summary.findRow(0, QStringLiteral("Canceladas")), 1), 1);
    // 100 + 106: the cancelled document's 110 is left out.
    EXPECT_DOUBLE_EQ(summary.number(summary.findRow(0, QStringLiteral("Valor autorizado")), 1), 206);

    const Sheet* findings = book.sheet(QStringLiteral("Achados"));
    ASSERT_NE(findings, nullptr);
    EXPECT_EQ(findings->freeze, QStringLiteral("A2"));
    // Nine columns, and four rows for the heading and the three findings.
    EXPECT_EQ(findings->filter, QStringLiteral("A1:I4"));
    EXPECT_EQ(findings->text(1, 0), QStringLiteral("Erro"));
    EXPECT_EQ(findings->text(1, 5), QStringLiteral("101–105")); // a range stays text
    EXPECT_DOUBLE_EQ(findings->number(2, 5), 110);              // one number is a number
    // The last column carries the colour: red for the error in row 1, yellow for the warning in
    // row 3, none for the information in row 2.
    EXPECT_EQ(findings->cell(1, 8).value(QStringLiteral("fill")).toString(), QStringLiteral("FFC7CE"));
    EXPECT_EQ(findings->cell(3, 8).value(QStringLiteral("fill")).toString(), QStringLiteral("FFEB9C"));
    EXPECT_EQ(findings->cell(2, 8).value(QStringLiteral("fill")).toString(), QString());

    const Sheet* days = book.sheet(QStringLiteral("Resumo diário"));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->text(0, 3), QStringLiteral("Canceladas qtde"));
    // Row 2 is 3 March: the sheet has rows just for the two days of the result, not for the whole
    // period, so the total follows in row 3.
    EXPECT_DOUBLE_EQ(days->number(2, 4), 110);
    EXPECT_DOUBLE_EQ(days->number(3, 2), 206); // the total row
}

// The list holds every error and warning with its key (information findings stay in the sheet);
// the chart's axis is in reais.
TEST(AuditReport, PdfListsTheErrorFindingsAndChartsAuthorisedAndCancelled) {
    // Drawing text with Qt needs a GUI application object, so it has to exist before savePdf runs.
    reporttest::ensureGuiApplication();
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath(QStringLiteral("auditoria.pdf"));
    QString error;
    ASSERT_TRUE(report::savePdf(auditReport(), path, &error)) << error.toStdString();
    const QString text = reporttest::pdfText(path);
    // "Número faltando" and "Denegada" stand nowhere in the test data, so the report itself must
    // supply them. The search is case-sensitive: the message's "denegada" does not count.
    for (const char* expected : {"Auditoria de documentos fiscais", "Supermercado São João Ltda", "Achados com erro",
                                 "Números 101–105 sem documento nem inutilização", "Autorizadas", "Canceladas",
                                 "Página 1 de", "NFC-e 120 denegada", "Número faltando", "Denegada", "R$ "})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("NFC-e 110 cancelada"))); // information stays in the sheet
}

// Without the back office's company (the command line away from it), the issuers' names stand in.
TEST(AuditReport, WithoutACompanyTheIssuersNameIt) {
    // All three documents carry the same issuer name, which must come out once and not three
    // times.
    report::AuditRunInfo info;
    info.folder = QStringLiteral("/srv/nfce");
    EXPECT_EQ(report::auditReport(result(), info).company, QStringLiteral("MERCADO EMISSOR LTDA"));
    info.company = QStringLiteral("Supermercado São João Ltda");
    EXPECT_EQ(report::auditReport(result(), info).company, QStringLiteral("Supermercado São João Ltda"));
}

TEST(AuditReport, HeldAgainstAnEfdFileTheDaysHaveTheEfdColumnAndTheSummaryItsCounts) {
    audit::AuditResult r = result();
    // result() has no EFD data, so the flag, the amounts by day and the counts are filled in here.
    // 3 March gets 105 against 106 authorised; the total is then 205 and not 206, which tells the
    // EFD's column from the authorised one.
    r.againstEfd = true;
    r.days[0].efd.add(Amount::fromUnits(100));
    r.days[1].efd.add(Amount::fromUnits(105));
    r.efd.c100 = 3;
    r.efd.regular = 2;
    r.efd.cancelled = 1;
    r.efd.vlDoc = Amount::fromUnits(205);
    report::AuditRunInfo info;
    info.folder = QStringLiteral("/dados/xml");
    info.efdFile = QStringLiteral("/dados/efd.txt");
    QTemporaryDir out;
    const QString path = QDir(out.path()).filePath(QStringLiteral("auditoria.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(report::auditReport(r, info), path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    const Sheet& summary = book.sheets[0];
    EXPECT_DOUBLE_EQ(summary.number(summary.findRow(0, QStringLiteral("EFD: NFC-e escrituradas")), 1), 3);
    EXPECT_DOUBLE_EQ(summary.number(summary.findRow(0, QStringLiteral("EFD: valor dos documentos")), 1), 205);
    const Sheet* days = book.sheet(QStringLiteral("Resumo diário"));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->text(0, 7), QStringLiteral("EFD qtde"));
    EXPECT_DOUBLE_EQ(days->number(2, 8), 105);
    EXPECT_DOUBLE_EQ(days->number(3, 8), 205); // the total row
}
