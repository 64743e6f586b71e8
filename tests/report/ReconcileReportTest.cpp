// The reports of a real run ("Comparar BD x XML" against the test Firebird server): the progress of
// each stage, and spreadsheet totals that add up to the page's labels.
#include "report/NfceReport.h"
#include "report/PdfReport.h"
#include "report/XlsxReport.h"
#include "tests/nfce/PosFixture.h"
#include "tests/report/ReportReaders.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace nfcetest;
using reporttest::Sheet;

namespace {

// Runs the whole comparison on the page against the database, then checks the progress it reported
// and the files made from it. Both tests write the documents, prepare the fixture, click Button3
// and go on only if the run completed. The figures are compared by two routes: columnSum adds up a
// sheet's rows as read back, labelValue turns the page's caption into a number. The row counts,
// stage totals and marked rows come from the fixture's data, so a change there has to be carried
// over here.
double labelValue(const PageLabel& label) {
    QString t = label.Caption;
    // The points go first: "1.643,73" becomes "1643,73" and then "1643.73". In the other order the
    // new decimal point would be removed as well, giving 164373.
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

// The sum of a column over the data rows (1 to rows - 2: the last row is the total), counting only
// rows whose `onlyWith` column is filled when it is given.
double columnSum(const Sheet& s, int col, int onlyWith = -1) {
    double sum = 0;
    // Row 0 is the heading, and taking in the total row would double the sum.
    for (int r = 1; r < s.rowCount() - 1; ++r) {
        // A cell is skipped when its "v" is an explicit null. A zero still counts as filled, and
        // so would a missing "v", which Qt's JSON calls undefined and not null.
        if (onlyWith >= 0 && s.cell(r, onlyWith).value(QStringLiteral("v")).isNull())
            continue;
        sum += s.number(r, col);
    }
    return sum;
}

} // namespace

TEST(RunProgress, EachStageReportsInOrderUpTo100Percent) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    fx.prepare();
    fx.f->page.Button3Click();
    ASSERT_TRUE(fx.f->page.view.RunCompleted);

    // Stages in the order they ran, each with its reports.
    std::vector<std::pair<QString, std::vector<ProgressInfo>>> stages;
    for (const ProgressInfo& p : fx.f->host.ProgressReports()) {
        // A report of zero opens a new entry even under the same name, so a stage that ran twice
        // shows up as two and fails the count below.
        if (stages.empty() || stages.back().first != p.stage || p.done == 0)
            stages.push_back({p.stage, {}});
        stages.back().second.push_back(p);
    }
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[0].first, QStringLiteral("Aguarde, alimentando tabela com dados dos XMLs"));
    EXPECT_EQ(stages[1].first, QStringLiteral("Comparando com banco de dados"));
    EXPECT_EQ(stages[2].first, QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"));
    const std::int64_t totals[] = {19, 19, 16}; // files, documents looked up, sales of the book
    for (std::size_t s = 0; s < stages.size(); ++s) {
        const auto& reports = stages[s].second;
        EXPECT_EQ(reports.front().done, 0) << s;
        // Strictly greater: a stage that reports the same count twice fails as well.
        for (std::size_t i = 1; i < reports.size(); ++i)
            EXPECT_GT(reports[i].done, reports[i - 1].done) << s;
        EXPECT_EQ(reports.back().done, totals[s]) << s;
        EXPECT_EQ(reports.back().total, totals[s]) << s;
    }
}

TEST(RunReports, SpreadsheetTotalsAddUpToTheLabelsAndThePdfListsTheDifferences) {
    VEXILO_REQUIRE_FB_SERVER();
    reporttest::ensureGuiApplication();
    ReconcileFixture fx;
    fx.writeDocuments();
    fx.prepare();
    NfcePage& page = fx.f->page;
    page.Button3Click();
    ASSERT_TRUE(page.view.RunCompleted);
    const report::Report r = report::nfceReport(page, QDateTime(QDate(2026, 4, 1), QTime(8, 0)));

    QTemporaryDir out;
    const QString xlsx = QDir(out.path()).filePath(QStringLiteral("run.xlsx"));
    const QString pdf = QDir(out.path()).filePath(QStringLiteral("run.pdf"));
    QString error;
    ASSERT_TRUE(report::saveXlsx(r, xlsx, &error)) << error.toStdString();
    ASSERT_TRUE(report::savePdf(r, pdf, &error)) << error.toStdString();

    const reporttest::Workbook book = reporttest::readXlsx(xlsx);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    const Sheet* docs = book.sheet(QStringLiteral("Documentos"));
    const Sheet* cmp = book.sheet(QStringLiteral("Livro x XML"));
    const Sheet* days = book.sheet(QStringLiteral("Resumo diário"));
    // The three sheets are dereferenced from here on, so a missing one must end the test.
    ASSERT_TRUE(docs && cmp && days);
    // The heading and the total row are taken off: 21 rows mean 19 documents.
    EXPECT_EQ(docs->rowCount() - 2, 19);
    EXPECT_EQ(cmp->rowCount() - 2, 16);
    // The sums are of doubles, so they are compared within a tolerance far below one cent.
    EXPECT_NEAR(columnSum(*docs, 4), labelValue(page.view.LBTotNFCe), 0.001);
    EXPECT_NEAR(columnSum(*docs, 3), labelValue(page.view.Lbdesc), 0.001);
    EXPECT_NEAR(columnSum(*docs, 10), labelValue(page.view.LBTot_5102), 0.001);
    EXPECT_NEAR(columnSum(*docs, 12), labelValue(page.view.LBTot_5405), 0.001);
    EXPECT_NEAR(columnSum(*docs, 7), labelValue(page.view.LBTotalNFCeBD), 0.001);
    EXPECT_NEAR(columnSum(*cmp, 5), labelValue(page.view.Label3), 0.001);
    EXPECT_NEAR(columnSum(*cmp, 6), labelValue(page.view.Label22), 0.001);
    // Column 9 is empty for a sale without a document, so its amount in column 7 stays out of the
    // sum.
    EXPECT_NEAR(columnSum(*cmp, 7, 9), labelValue(page.view.Label15), 0.001); // the book's sales that have a document
    EXPECT_NEAR(columnSum(*cmp, 15), labelValue(page.view.Label18), 0.001);
    // The total rows hold the same sums.
    EXPECT_NEAR(docs->number(docs->rowCount() - 1, 4), labelValue(page.view.LBTotNFCe), 0.001);
    // The day sheet groups the same run by date, so its total row must reach the labels too:
    // column 2 the documents' amount, 1 their count and 3 the count of sales.
    EXPECT_NEAR(days->number(days->rowCount() - 1, 2), labelValue(page.view.LBTotNFCe), 0.001);
    EXPECT_NEAR(days->number(days->rowCount() - 1, 1), labelValue(page.view.LBContXML), 0.001);
    EXPECT_NEAR(days->number(days->rowCount() - 1, 3), labelValue(page.view.LBContBD), 0.001);
    // The three rows marked on screen are the highlighted ones.
    int highlighted = 0;
    for (int row = 1; row < cmp->rowCount() - 1; ++row) {
        const bool marked = cmp->text(row, 17) == QStringLiteral("<- DIF");
        // Compares both ways: a marked row without the fill fails, and so does a filled row
        // without the mark.
        EXPECT_EQ(cmp->cell(row, 0).value(QStringLiteral("fill")).toString() == QStringLiteral("FFC7CE"), marked)
            << row;
        highlighted += marked ? 1 : 0;
    }
    EXPECT_EQ(highlighted, 3);

    const QString text = reporttest::pdfText(pdf);
    for (const char* expected : {"1.643,73", "1.614,73", "1.612,73", "1.635,73", "PADARIA SAO JOAO LTDA", "CAIXA01"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The gaps between columns in the extracted text are not fixed, hence \s+. In the pattern for
    // 1015 the dot does not match a line break, so the amount and the message must stand on one
    // line.
    for (const char* difference : {"1002\\s+20,00\\s+21,00", "1009\\s+6,00\\s+3,00", "1018\\s+9,00\\s+9,00",
                                   "1015\\s+6,00.*XML não encontrado", "000001004\\s+5,00\\s+0,00\\s+5,00"})
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(difference)))) << difference;
}
