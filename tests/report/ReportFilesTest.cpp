// The spreadsheet and the PDF of the NFC-e page, read back with other readers (openpyxl,
// poppler-utils), and files that are replaced only when complete.
#include "nfce/Bridge.h"
#include "nfce/RunResult.h"
#include "report/NfceReport.h"
#include "report/PdfReport.h"
#include "report/XlsxReport.h"
#include "tests/nfce/NfceTestSupport.h"
#include "tests/report/ReportReaders.h"
#include "util/DateTime.h"
#include "util/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using namespace nfcetest;
using reporttest::Sheet;

namespace {

// Checks the NFC-e report's files by writing them, reading them back and comparing cells, page
// setup and text, and checks that a save either replaces a file whole or leaves it alone. The
// fixture scans four small documents, lays a made-up lookup and book over the scan's result and
// builds one report that its tests save as a spreadsheet or PDF. Tests outside the fixture build
// their own report or pass their own writer to saveFile. The last test feeds the same sales and
// documents to the report and to the bridge, and compares the two day by day.
const QDateTime kRunAt(QDate(2026, 4, 2), QTime(9, 30));

// A file that can't be opened gives an empty string, so a comparison with expected content fails
// for a missing file too.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The order in SetUp matters: the documents are written, the scan reads them, and the lookup, the
// book and the totals are then set on the scan's result before the report is made from it.
// GoogleTest does not run a test's body when a fatal assertion fails in SetUp.
class NfceReportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        reporttest::ensureGuiApplication();
        // The four totals add up to 1270.50, with 31.00 of it on 5 March. 103 is the one document
        // under 5405 and the one large enough to need a thousands point.
        const struct {
            int n;
            const char* vNF;
            const char* cfop;
            const char* day;
        } docs[] = {{101, "10.00", "5102", "2026-03-05T10:00:00-03:00"},
                    {102, "21.00", "5102", "2026-03-05T11:00:00-03:00"},
                    {103, "1234.50", "5405", "2026-03-06T09:00:00-03:00"},
                    {104, "5.00", "5102", "2026-03-07T09:00:00-03:00"}};
        for (const auto& d : docs) {
            Doc doc;
            doc.nNF = d.n;
            doc.items = {Item(d.cfop, d.vNF)};
            doc.vProd = doc.vNF = QString::fromLatin1(d.vNF);
            doc.dhRecbto = QString::fromLatin1(d.day);
            folder.write(QStringLiteral("nfce%1.xml").arg(d.n), nfceXml(doc));
        }
        f.scan(folder.path());
        NfcePage& page = f.page;
        page.input.DTi = QDate(2026, 3, 1);
        page.input.DTf = QDate(2026, 3, 31);

        // The run over the scanned documents 101 to 104: the lookup found 102 with another total;
        // in the book, sale 102 differs in its total and sale 105 has no document.
        nfce::RunResult run = page.result();
        // The book's rows below point at documents by index 0 to 3, and documents[1] is taken to
        // be 102, so the scan must have given exactly these four.
        ASSERT_EQ(run.documents.size(), 4u);
        nfce::DocumentRow& d102 = run.documents[1];
        d102.lookup = nfce::Lookup::Different;
        d102.saleFound = true;
        d102.saleTotal = Amount::fromUnits(20);
        // The last field is the document's index in run.documents, with -1 for none. Each amount
        // equals its document's except for sale 102, which has 20.00 against 21.00.
        const struct {
            qint64 number;
            bool is5405;
            double total, discount;
            QDate day;
            int document;
        } sales[] = {{101, false, 10.00, 0, QDate(2026, 3, 5), 0},
                     {102, false, 20.00, 0, QDate(2026, 3, 5), 1},
                     {103, true, 1234.50, 0, QDate(2026, 3, 6), 2},
                     {104, false, 5.00, 0.50, QDate(2026, 3, 7), 3},
                     {105, false, 7.00, 0, QDate(2026, 3, 8), -1}};
        for (const auto& s : sales) {
            nfce::BookRow b;
            b.codVen = s.number;
            b.nfceNum = QString::number(s.number);
            b.day = s.day;
            b.saleTotal = b.itemsTotal = Amount::fromDouble(s.total);
            (s.is5405 ? b.has5405 : b.has5102) = true;
            (s.is5405 ? b.total5405 : b.total5102) = b.itemsTotal;
            b.discount = Amount::fromDouble(s.discount);
            b.document = s.document;
            // Sale 105 has no document but is not marked as different, so the comparison sheet
            // must leave its row unhighlighted.
            b.different = s.number == 102;
            run.book.push_back(b);
        }
        // The rows were added straight to the run, so its totals are given by hand and must follow
        // any change to them. The count of 5 takes in sale 105, while 1269.50 is the sum of the
        // four sales that have a document: 10.00 + 20.00 + 1234.50 + 5.00.
        run.totals.bookSales = 5;
        run.totals.bookTotal = Amount::fromDouble(1269.50);
        run.totals.bookDocumentsTotal = Amount::fromDouble(1270.50);
        run.totals.itemDiscounts = Amount::fromDouble(0.50);
        run.stages.lookedUp = run.stages.bookCompared = true;
        // The PDF test looks for this message's text, beside the row of sale 105.
        run.say(nfce::LogEntry::Kind::SaleWithoutDocument,
                QStringLiteral("XML não encontrado:  NFCe:105     Valor: 7,00"));

        report::RunReportInfo info;
        info.company = QStringLiteral("PADARIA SÃO JOÃO LTDA");
        info.cnpj = page.view.vCNPJ_Emit;
        info.from = page.input.DTi;
        info.to = page.input.DTf;
        info.terminal = QStringLiteral("CAIXA 01");
        info.runAt = kRunAt;
        report = report::nfceReport(run, info);
    }

    PageFixture f;
    Folder folder;
    QTemporaryDir out;
    // GoogleTest makes a new fixture object for each test, so a test may change the report, as the
    // one on long lists does.
    report::Report report;
};

} // namespace

// Every sheet prints: landscape A4, its columns across one page width, the heading row on each page,
// the company and period above, the page number below.
TEST_F(NfceReportFiles, EverySheetPrintsAcrossOnePageWidth) {
    const QString path = QDir(out.path()).filePath(QStringLiteral("conciliacao.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(report, path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    // Without this, a workbook with no sheets would pass, as the loop would check nothing.
    ASSERT_FALSE(book.sheets.empty());
    for (const Sheet& s : book.sheets) {
        const std::string name = s.name.toStdString();
        EXPECT_EQ(s.page.value(QStringLiteral("orientation")).toString(), QStringLiteral("landscape")) << name;
        EXPECT_EQ(s.page.value(QStringLiteral("paper")).toString(), QStringLiteral("9")) << name << ": A4";
        EXPECT_TRUE(s.page.value(QStringLiteral("fitToPage")).toBool()) << name;
        EXPECT_EQ(s.page.value(QStringLiteral("fitToWidth")).toInt(), 1) << name;
        EXPECT_EQ(s.page.value(QStringLiteral("fitToHeight")).toInt(), 0) << name << ": as many pages down as needed";
        // The summary is a list of captions and values, so no repeated heading row is asked of it.
        if (s.name != QStringLiteral("Resumo")) {
            EXPECT_EQ(s.page.value(QStringLiteral("titleRows")).toString(), QStringLiteral("$1:$1")) << name;
        }
        const QJsonArray header = s.page.value(QStringLiteral("header")).toArray();
        const QJsonArray footer = s.page.value(QStringLiteral("footer")).toArray();
        EXPECT_EQ(header.at(0).toString(), QStringLiteral("PADARIA SÃO JOÃO LTDA")) << name;
        EXPECT_EQ(header.at(2).toString(), report::periodText(report.from, report.to)) << name;
        // &P and &N are the spreadsheet format's own codes for the page and the number of pages:
        // the file holds the codes, and the figures appear on printing.
        EXPECT_EQ(footer.at(1).toString(), QStringLiteral("Página &P de &N")) << name;
    }
}

TEST_F(NfceReportFiles, SpreadsheetHasTheSummaryAndOneSheetPerGridAndTheDays) {
    const QString path = QDir(out.path()).filePath(QStringLiteral("conciliacao.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(report, path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    QStringList names;
    for (const Sheet& s : book.sheets)
        names << s.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Resumo"), QStringLiteral("Documentos"), QStringLiteral("Livro x XML"),
                                  QStringLiteral("Resumo diário")}));

    const Sheet& summary = book.sheets[0];
    EXPECT_EQ(summary.text(0, 0), QStringLiteral("Conciliação NFC-e"));
    // A caption that is not found gives an empty object, so the check that uses it fails on its
    // value instead of asking for row -1.
    const auto valueOf = [&](const char* caption) {
        const int r = summary.findRow(0, QString::fromUtf8(caption));
        return r < 0 ? QJsonObject() : summary.cell(r, 1);
    };
    EXPECT_EQ(valueOf("Empresa").value(QStringLiteral("v")).toString(), QStringLiteral("PADARIA SÃO JOÃO LTDA"));
    EXPECT_EQ(valueOf("CNPJ").value(QStringLiteral("v")).toString(), QStringLiteral("12.345.678/0001-90"));
    EXPECT_EQ(valueOf("Terminal").value(QStringLiteral("v")).toString(), QStringLiteral("CAIXA 01"));
    // The reader gives a date cell as ISO date and time; the day-first form a user sees is just
    // the cell's number format, checked on the next line.
    EXPECT_EQ(valueOf("Período inicial").value(QStringLiteral("v")).toString(), QStringLiteral("2026-03-01T00:00:00"));
    EXPECT_EQ(valueOf("Período final").value(QStringLiteral("f")).toString(), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(valueOf("Gerado em").value(QStringLiteral("v")).toString(), QStringLiteral("2026-04-02T09:30:00"));
    // The labels' figures as numbers.
    const struct {
        const char* caption;
        double value;
        const char* format;
    } totals[] = {{"Total NFCe xml", 1270.50, "#,##0.00"},
                  {"Total Registro XML", 4, "#,##0"},
                  {"Vr. 5405", 1234.50, "#,##0.00"},
                  {"DIFERENÇA", -1.00, "#,##0.00"},
                  {"Total Registro BD.", 5, "#,##0"}};
    // DIFERENÇA is 1269.50 - 1270.50 = -1.00, the one real by which sale 102 falls short of its
    // document. The 5 sales take in the one without a document, so they outnumber the 4 documents.
    for (const auto& t : totals) {
        const QJsonObject cell = valueOf(t.caption);
        EXPECT_TRUE(cell.value(QStringLiteral("v")).isDouble()) << t.caption;
        EXPECT_DOUBLE_EQ(cell.value(QStringLiteral("v")).toDouble(), t.value) << t.caption;
        EXPECT_EQ(cell.value(QStringLiteral("f")).toString(), QString::fromLatin1(t.format)) << t.caption;
    }
}

TEST_F(NfceReportFiles, DocumentSheetHoldsNumbersAndDatesWithAFrozenFilteredHeader) {
    const QString path = QDir(out.path()).filePath(QStringLiteral("d.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(report, path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    const Sheet* docs = book.sheet(QStringLiteral("Documentos"));
    ASSERT_NE(docs, nullptr) << book.error.toStdString();
    EXPECT_EQ(docs->freeze, QStringLiteral("A2"));
    // Thirteen columns, the heading and four documents. The total in the sheet's sixth row stays
    // outside the filter, so filtering or sorting does not treat it as a document.
    EXPECT_EQ(docs->filter, QStringLiteral("A1:M5"));
    EXPECT_EQ(docs->text(0, 1), QStringLiteral("NFCe")); // the screen's header without its leading blanks
    EXPECT_TRUE(docs->cell(0, 0).value(QStringLiteral("bold")).toBool());

    // Row of document 103: a date, the number with its nine digits, amounts as numbers.
    const QJsonObject date = docs->cell(3, 0), number = docs->cell(3, 1), total = docs->cell(3, 4);
    EXPECT_EQ(date.value(QStringLiteral("t")).toString(), QStringLiteral("datetime"));
    EXPECT_EQ(date.value(QStringLiteral("v")).toString(), QStringLiteral("2026-03-06T00:00:00"));
    EXPECT_EQ(date.value(QStringLiteral("f")).toString(), QStringLiteral("dd/mm/yyyy"));
    EXPECT_DOUBLE_EQ(number.value(QStringLiteral("v")).toDouble(), 103);
    // The cell holds plain 103 and the format shows it as 000000103, so the column still sorts and
    // compares as numbers.
    EXPECT_EQ(number.value(QStringLiteral("f")).toString(), QStringLiteral("000000000"));
    EXPECT_DOUBLE_EQ(total.value(QStringLiteral("v")).toDouble(), 1234.50);
    EXPECT_EQ(total.value(QStringLiteral("f")).toString(), QStringLiteral("#,##0.00"));
    EXPECT_DOUBLE_EQ(docs->number(3, 12), 1234.50); // "1.234,50" on screen
    EXPECT_EQ(docs->text(3, 5).size(), 44);         // the key stays text

    // The total row adds the column up to the scan's label.
    const QJsonObject sum = docs->cell(5, 4);
    EXPECT_EQ(docs->text(5, 0), QStringLiteral("Total"));
    // Index 4 is column E, and the spreadsheet counts rows from one, so data rows 1 to 4 here are
    // 2 to 5 there. The next check needs the computed value stored beside the formula.
    EXPECT_EQ(sum.value(QStringLiteral("formula")).toString(), QStringLiteral("=SUM(E2:E5)"));
    EXPECT_DOUBLE_EQ(sum.value(QStringLiteral("v")).toDouble(), 1270.50);
    // The caption has no thousands point, unlike the same amount in the PDF, and is compared as
    // text.
    EXPECT_EQ(f.page.view.LBTotNFCe.Caption, QStringLiteral("1270,50"));
    // Widths fit the texts: the key's column holds its 44 digits.
    EXPECT_GE(docs->widths.value(QStringLiteral("F")).toDouble(), 44);
    // The long key must not widen the column next to it.
    EXPECT_LT(docs->widths.value(QStringLiteral("G")).toDouble(), 20);
    // The row the lookup marked stands out.
    EXPECT_EQ(docs->cell(2, 6).value(QStringLiteral("fill")).toString(), QStringLiteral("FF0000"));
    EXPECT_EQ(docs->cell(1, 6).value(QStringLiteral("fill")).toString(), QString());
}

TEST_F(NfceReportFiles, ComparisonSheetHighlightsTheRowsMarkedAsOnScreen) {
    const QString path = QDir(out.path()).filePath(QStringLiteral("c.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(report, path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    const Sheet* cmp = book.sheet(QStringLiteral("Livro x XML"));
    ASSERT_NE(cmp, nullptr) << book.error.toStdString();
    EXPECT_EQ(cmp->freeze, QStringLiteral("A2"));
    // Eighteen columns, the heading and five sales; the total row again stays outside.
    EXPECT_EQ(cmp->filter, QStringLiteral("A1:R6"));
    for (int r = 1; r <= 5; ++r) {
        // Row 2 is sale 102. Sale 105 in row 5 goes through the other branch, so lacking a
        // document does not highlight a row.
        const bool marked = r == 2;
        const QJsonObject marker = cmp->cell(r, 17);
        if (marked) {
            EXPECT_EQ(marker.value(QStringLiteral("v")).toString(), QStringLiteral("<- DIF"));
            EXPECT_EQ(marker.value(QStringLiteral("fill")).toString(), QStringLiteral("FF0000"));
            EXPECT_EQ(marker.value(QStringLiteral("font")).toString(), QStringLiteral("FFFFFF"));
            // These cells are taken from both halves of the row: columns 7 and 15 are green and
            // blue in the other rows, so the highlight has to win over the bands.
            for (int c : {0, 7, 9, 15})
                EXPECT_EQ(cmp->cell(r, c).value(QStringLiteral("fill")).toString(), QStringLiteral("FFC7CE"))
                    << "row " << r << " col " << c;
        } else {
            // The screen's bands: the book's side green, the document's side blue.
            EXPECT_EQ(cmp->cell(r, 7).value(QStringLiteral("fill")).toString(), QStringLiteral("C0DCC0")) << r;
            EXPECT_EQ(cmp->cell(r, 15).value(QStringLiteral("fill")).toString(), QStringLiteral("A6CAF0")) << r;
        }
    }
    EXPECT_DOUBLE_EQ(cmp->number(3, 4), 1234.50);
    EXPECT_DOUBLE_EQ(cmp->number(3, 9), 103);
    EXPECT_EQ(cmp->text(5, 9), QString()); // sale 105: no document
    // Total row: the discounts add up to their labels.
    EXPECT_EQ(cmp->text(6, 0), QStringLiteral("Total"));
    // The whole discount comes from sale 104. In the documents' column below, sale 105 adds
    // nothing, so the sum stays at the documents' 1270.50.
    EXPECT_DOUBLE_EQ(cmp->number(6, 5), 0.50);
    EXPECT_DOUBLE_EQ(cmp->number(6, 15), 1270.50);
}

TEST_F(NfceReportFiles, DaySheetAddsUpToTheDocumentsAndTheBook) {
    const QString path = QDir(out.path()).filePath(QStringLiteral("days.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(report, path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    const Sheet* days = book.sheet(QStringLiteral("Resumo diário"));
    ASSERT_NE(days, nullptr) << book.error.toStdString();
    ASSERT_EQ(days->rowCount(), 1 + 31 + 1); // header, every day of March, total
    const int fifth = days->findRow(0, QStringLiteral("2026-03-05T00:00:00"));
    // The period starts on the 1st and row 0 is the heading, so a row's index equals the day of
    // the month. The checks on rows 8 and 32 build on this, 32 being the total.
    ASSERT_EQ(fifth, 5);
    EXPECT_DOUBLE_EQ(days->number(fifth, 1), 2);     // documents
    EXPECT_DOUBLE_EQ(days->number(fifth, 2), 31.00); // 10 + 21
    EXPECT_DOUBLE_EQ(days->number(fifth, 3), 2);     // sales
    EXPECT_DOUBLE_EQ(days->number(fifth, 4), 30.00);
    // Sales less documents: 30.00 - 31.00.
    EXPECT_DOUBLE_EQ(days->number(fifth, 5), -1.00);
    EXPECT_DOUBLE_EQ(days->number(8, 4), 7.00); // sale 105 on the 8th
    EXPECT_DOUBLE_EQ(days->number(32, 2), 1270.50);
    // All five sales count here, 1269.50 + 7.00 for sale 105, since a sale goes to its day whether
    // or not it has a document.
    EXPECT_DOUBLE_EQ(days->number(32, 4), 1276.50);
    EXPECT_DOUBLE_EQ(days->number(32, 1), 4);
}

TEST_F(NfceReportFiles, PdfHoldsTheSummaryTheTotalsAndTheDifferencesAsText) {
    const QString path = QDir(out.path()).filePath(QStringLiteral("conciliacao.pdf"));
    QString error;
    ASSERT_TRUE(report::savePdf(report, path, &error)) << error.toStdString();
    EXPECT_EQ(reporttest::pdfPages(path), 2); // the summary and chart, then the day table and the lists
    const QString text = reporttest::pdfText(path);
    // Amounts and dates are searched for as a reader sees them, with a thousands point, a decimal
    // comma and the day first, so the PDF's own formatting is tested along with the figures.
    for (const char* expected :
         {"Conciliação NFC-e", "PADARIA SÃO JOÃO LTDA", "12.345.678/0001-90", "01/03/2026 a 31/03/2026", "CAIXA 01",
          "02/04/2026 09:30", "Total NFCe xml", "1.270,50", "1.269,50", "Total por dia", "Documentos (XML)",
          "Livro de saída", "Diferenças livro x XML", "XML não encontrado", "Documentos com valor diferente no banco",
          "Página 1 de 2", "Página 2 de 2"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    // The differing sale and the one without a document are listed with their totals.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("102\\s+20,00\\s+21,00"))));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("105\\s+7,00"))));
}

TEST_F(NfceReportFiles, LongListsGoOnOverPagesWithTheCompanyOnEach) {
    report::Table many;
    many.name = QStringLiteral("Diferenças livro x XML");
    many.columns = {{QStringLiteral("NFC-e"), report::ColumnKind::Integer}};
    for (int i = 0; i < 300; ++i)
        many.rows.push_back({QString::number(1000 + i)});
    // Replaces the fixture's lists with this one, so that the extra pages come from its 300 rows.
    report.lists = {many};
    const QString path = QDir(out.path()).filePath(QStringLiteral("long.pdf"));
    QString error;
    ASSERT_TRUE(report::savePdf(report, path, &error)) << error.toStdString();
    const int pages = reporttest::pdfPages(path);
    // Just a lower limit, as the page count depends on the layout; the checks below use the count
    // actually found.
    EXPECT_GE(pages, 4);
    const QString text = reporttest::pdfText(path);
    EXPECT_EQ(text.count(QStringLiteral("PADARIA SÃO JOÃO LTDA")), pages + 1); // every header, and the summary
    // arg() puts the value in both places, for example "Página 4 de 4", so the last page must know
    // the full count.
    EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %1").arg(pages)));
    // The last of the 300 rows, 1000 + 299: the list must not end early at a page break.
    EXPECT_TRUE(text.contains(QStringLiteral("1299")));
}

// A text longer than a cell holds (a 50 KB rejection reason, a 60 000-character member name) is cut
// with a visible mark; the rest of the spreadsheet is written.
TEST(Spreadsheet, ATextLongerThanACellHoldsIsCutWithAMark) {
    QTemporaryDir dir;
    report::Report r;
    r.title = QStringLiteral("Auditoria de documentos fiscais");
    // Longer than a cell too, so the cut has to work on the summary sheet as well as in a table.
    r.company = QString(40000, QLatin1Char('E'));
    report::Table t;
    t.name = QStringLiteral("Achados");
    t.columns = {report::Column(QStringLiteral("Arquivo")), report::Column(QStringLiteral("Mensagem"))};
    const QString longName = QString(60000, QLatin1Char('n'));
    const QString longReason = QString(50000, QLatin1Char('m'));
    t.rows = {{longName, QStringLiteral("curta")},
              {QStringLiteral("b.xml"), longReason},
              {QStringLiteral("c.xml"), QStringLiteral("ok")}};
    r.sheets.push_back(t);
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(r, path, &error)) << error.toStdString();
    const reporttest::Workbook book = reporttest::readXlsx(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    const reporttest::Sheet* sheet = book.sheet(QStringLiteral("Achados"));
    ASSERT_NE(sheet, nullptr);
    // The heading and three rows; this table gets no total row.
    ASSERT_EQ(sheet->rowCount(), 4);
    // Each entry gives the sheet's row and column and the length before the cut. Rows are one
    // higher than in t.rows because of the heading.
    for (const auto& [row, col, original] : {std::tuple{1, 0, 60000}, std::tuple{2, 1, 50000}}) {
        const QString cut = sheet->text(row, col);
        // 32767 is the most characters an Excel cell holds, and the mark has to fit within it. The
        // lower limit makes sure that just the excess is dropped and not most of the text.
        EXPECT_LE(cut.size(), 32767);
        EXPECT_GT(cut.size(), 32000);
        EXPECT_TRUE(cut.endsWith(QStringLiteral("(texto cortado: %1 caracteres no original)").arg(original)))
            << cut.right(80).toStdString();
    }
    // The cells beside and after the cut ones must come through whole.
    EXPECT_EQ(sheet->text(1, 1), QStringLiteral("curta"));
    EXPECT_EQ(sheet->text(3, 0), QStringLiteral("c.xml"));
    const reporttest::Sheet* summary = book.sheet(QStringLiteral("Resumo"));
    ASSERT_NE(summary, nullptr);
    const int company = summary->findRow(0, QStringLiteral("Empresa"));
    ASSERT_GE(company, 0);
    EXPECT_TRUE(summary->text(company, 1).contains(QStringLiteral("texto cortado")));
}

TEST(SaveFile, FailedWriteLeavesTheOldFileAndNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("relatorio.pdf"));
    {
        // The inner block closes the file before saveFile runs, so its content is on disk and no
        // handle stays open on the path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    QString error;
    // The writer sends part of the content and then reports failure, as a full disk would. It
    // supplies just the reason, and saveFile must add the file's name to the message.
    const bool ok = savefile::saveFile(
        path,
        [](QIODevice& out, QString* why) {
            out.write("half of a new rep");
            *why = QStringLiteral("disco cheio");
            return false;
        },
        &error);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(QStringLiteral("relatorio.pdf")));
    EXPECT_TRUE(error.contains(QStringLiteral("disco cheio")));
    EXPECT_EQ(readAll(path), QStringLiteral("old report"));
    // Hidden files are listed as well, so a half-written temporary file left behind would be seen
    // under any name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("relatorio.pdf")});
}

TEST(SaveFile, FolderThatDoesNotExistIsReportedAndNothingIsWritten) {
    reporttest::ensureGuiApplication();
    QTemporaryDir dir;
    report::Report r;
    r.title = QStringLiteral("Conciliação NFC-e");
    // Both writers have the same signature, so one loop holds them to the same message and the
    // same result.
    for (const auto& save : {&report::saveXlsx, &report::savePdf}) {
        QString error;
        // The parent folder is the missing part. The writer must not create it, which is why the
        // listing at the end expects the temporary folder to be empty.
        const QString path = dir.filePath(QStringLiteral("nao-existe/relatorio"));
        EXPECT_FALSE(save(r, path, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Não foi possível gravar o arquivo"))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

#ifndef Q_OS_WIN
// Another user planted a link at the report's name: nothing is written through it, and the
// message says why.
TEST(SaveFile, ALinkPlantedAtTheReportsNameIsRefused) {
    reporttest::ensureGuiApplication();
    report::Report r;
    r.title = QStringLiteral("Conciliação NFC-e");
    for (const auto& save : {&report::saveXlsx, &report::savePdf}) {
        // The link's target lies outside the report's folder, and both folders are new for each
        // writer, so the second finds nothing left by the first.
        QTemporaryDir dir, other;
        const QString target = other.filePath(QStringLiteral("root-only"));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("secret");
        }
        const QString path = dir.filePath(QStringLiteral("relatorio"));
        // Qt takes the existing file first and the link's name second: path becomes a link that
        // points to target.
        ASSERT_TRUE(QFile::link(target, path));
        QString error;
        EXPECT_FALSE(save(r, path, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Não foi possível gravar o arquivo"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("link simbólico"))) << error.toStdString();
        EXPECT_EQ(readAll(target), QStringLiteral("secret"));
        // Just the link's name may be there, with no temporary file beside it. QDir::System makes
        // the listing include a link whose target is gone.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("relatorio")});
    }
}
#endif

TEST(SaveFile, CompleteWriteReplacesTheOldFile) {
    reporttest::ensureGuiApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xlsx"));
    {
        // Old content of another kind, so the ZIP signature checked below can come only from the
        // new file.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    report::Report r;
    r.title = QStringLiteral("Conciliação NFC-e");
    QString error;
    ASSERT_TRUE(report::saveXlsx(r, path, &error)) << error.toStdString();
    EXPECT_TRUE(readAll(path).startsWith(QStringLiteral("PK"))); // a ZIP container now
    // The temporary file must be gone after a successful save too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.xlsx")});
}

// The walk's lines by day in the day summary: those up to the book's subtotal add up, day by day,
// to the day's "Livro - XML"; all of them to the period total's difference from the folder's.
TEST(NfceReportDays, TheWalksLinesAddUpToEachDaysDifference) {
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    nfce::RunResult run;
    // Filled in step with run: each document and sale goes into both, so the report's day columns
    // and the bridge's lines speak of the same data. An entry added to just one of them breaks the
    // comparison by day.
    bridge::Input in;
    in.terminal = QStringLiteral("CAIXA 01");
    in.from = from;
    in.to = to;
    // Documents 101 and 102 with their sales (102 R$ 0,50 under its sale's items), 110 without one.
    const struct {
        qint64 number;
        const char* vNF;
        QDate day;
    } docs[] = {{101, "10.00", QDate(2026, 3, 5)}, {102, "19.50", QDate(2026, 3, 6)}, {110, "1.00", QDate(2026, 3, 9)}};
    for (const auto& d : docs) {
        nfce::DocumentRow row;
        row.documents = 1;
        row.number = d.number;
        row.series = 1;
        row.protocol = true;
        row.status = 100;
        row.authorised = dt::fromQDateTime(QDateTime(d.day, QTime(10, 0)));
        // The parse result is dereferenced without a check, so the literals in these tables have
        // to be valid amounts with a point for decimals.
        row.vNF = *Amount::parse(QString::fromLatin1(d.vNF));
        run.documents.push_back(row);
        bridge::Document doc;
        doc.number = d.number;
        doc.series = 1;
        doc.date = d.day;
        doc.amount = row.vNF;
        in.documents.push_back(doc);
    }
    // The book: 101, 102 (its total R$ 0,40 over its items), 103 without a document, and one sale
    // the book leaves out.
    const struct {
        qint64 number;
        const char* items;
        const char* total;
        QDate day;
        int document;
    } sales[] = {{101, "10.00", "10.00", QDate(2026, 3, 5), 0},
                 {102, "20.00", "20.40", QDate(2026, 3, 6), 1},
                 {103, "5.00", "5.00", QDate(2026, 3, 7), -1}};
    for (const auto& s : sales) {
        nfce::BookRow row;
        row.codVen = s.number;
        row.nfceNum = QString::number(s.number);
        row.day = s.day;
        // Items and total are kept apart: for sale 102 they are 20.00 and 20.40, and the walk
        // reaches the 0.40 between them only after the book's subtotal.
        row.itemsTotal = *Amount::parse(QString::fromLatin1(s.items));
        row.saleTotal = *Amount::parse(QString::fromLatin1(s.total));
        row.document = s.document;
        run.book.push_back(row);
        bridge::Sale sale;
        sale.codVen = s.number;
        sale.number = s.number;
        sale.day = s.day;
        sale.items = row.itemsTotal;
        sale.total = row.saleTotal;
        in.book.push_back(sale);
    }
    // Goes into the bridge's input alone and not into run.book, so it can show up only in the part
    // of the walk after the book.
    db::PosNfceSale outside;
    outside.codVen = 104;
    outside.nfceNum = 104;
    outside.authorisedDay = QDate(2026, 3, 8);
    outside.total = Amount::fromUnits(7);
    outside.valid = true;
    in.outsideBook = {outside};
    // 10.00 + 20.40 + 5.00 for the book's sales and 7.00 for the one outside it. From the
    // documents' 30.50 the walk goes -1.00 for 110, +0.50 for 102 and +5.00 for 103 to the items'
    // 35.00, then +0.40 and +7.00 to 42.40.
    in.periodTotal = *Amount::parse(QStringLiteral("42.40"));
    const std::vector<bridge::Bridge> bridges{bridge::build(in)};
    // The comparisons below read figures out of this bridge, so they make sense only if it closes.
    ASSERT_TRUE(bridges.front().closes());

    report::RunReportInfo info;
    info.from = from;
    info.to = to;
    // A pointer to the local vector, which has to stay alive until nfceReport has read it.
    info.bridges = &bridges;
    const report::Report r = report::nfceReport(run, info);
    const report::DayTable& days = r.days;
    ASSERT_EQ(days.series.size(), 2u);
    // Finds a column by its caption and returns nullptr when there is none. The return type is
    // written out because &c and nullptr would otherwise deduce to different types.
    const auto column = [&](const QString& caption) -> const report::DayColumn* {
        for (const report::DayColumn& c : days.columns)
            if (c.caption == caption)
                return &c;
        return nullptr;
    };
    const report::DayColumn* toBook = column(QStringLiteral("Conciliação até o livro (Livro - XML)"));
    const report::DayColumn* all = column(QStringLiteral("Conciliação (soma das linhas)"));
    ASSERT_TRUE(toBook && all);
    // The walk's first and last lines are fetched by key and dereferenced at once, so both keys
    // must be present in the bridge.
    const bridge::Line& start = *bridges.front().line(QStringLiteral("total-xml"));
    const bridge::Line& end = *bridges.front().line(QStringLiteral("total-bd-geral"));
    const std::vector<QDate>& walkDays = bridges.front().days;
    for (std::size_t d = 0; d < days.days.size(); ++d) {
        const std::string day = days.days[d].toString(Qt::ISODate).toStdString();
        // Series 0 is the documents and series 1 the book, so the difference is "Livro - XML".
        // These are Amounts and are compared exactly, with no tolerance as for doubles.
        EXPECT_EQ(toBook->totals[d], days.series[1].totals[d] - days.series[0].totals[d]) << day;
        // The table and the bridge keep their own lists of days, so the day is looked up in the
        // bridge's list and its position used in byDay. A day the bridge does not have counts as
        // zero, and the column must then be zero too.
        const auto w = std::find(walkDays.begin(), walkDays.end(), days.days[d]);
        const Amount walked = w == walkDays.end() ? Amount()
                                                  : end.byDay[static_cast<std::size_t>(w - walkDays.begin())] -
                                                        start.byDay[static_cast<std::size_t>(w - walkDays.begin())];
        EXPECT_EQ(all->totals[d], walked) << day;
    }
    // After the book: the sale's total over its items (06/03) and the sale the book leaves out (08/03).
    const auto at = [&](const QDate& day) {
        // The day must be in the table; for one that isn't, the index would be one past the end.
        return static_cast<std::size_t>(std::find(days.days.begin(), days.days.end(), day) - days.days.begin());
    };
    // 20.40 - 20.00 for sale 102. Its 0.50 over the document's 19.50 is already in the column up
    // to the book, so the subtraction removes it.
    EXPECT_EQ((all->totals[at(QDate(2026, 3, 6))] - toBook->totals[at(QDate(2026, 3, 6))]).toPlainString(2),
              QStringLiteral("0.40"));
    // The book has nothing on 8 March, so the whole 7.00 of sale 104 comes after it.
    EXPECT_EQ((all->totals[at(QDate(2026, 3, 8))] - toBook->totals[at(QDate(2026, 3, 8))]).toPlainString(2),
              QStringLiteral("7.00"));
}
