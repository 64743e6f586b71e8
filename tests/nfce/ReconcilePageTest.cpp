// The reconciliation's second half, cell by cell, on a point-of-sale month held in memory
// (testsupport::FakePosBook, checked against the database in tests/db): no server needed.
#include "tests/nfce/NfceTestSupport.h"
#include "tests/support/FakeBackOffice.h"
#include "tests/support/FakePosBook.h"

#include "nfce/BookPrefetch.h"

#include "util/Regional.h"

#include <gtest/gtest.h>

using namespace nfcetest;
using testsupport::PosSale;
using testsupport::PosSaleItem;

// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A page reading `month` through a fake, with the folder of `docs` scanned as a run's first half
// leaves it, and the terminal CAIXA01 selected.
struct FakeRun {
    // The scan happens in this constructor, so a file put in the folder later is unknown to the
    // page until setFolder and Alimentar_Tabela_XML are called again, as the last test here does.
    // File names carry the number padded to nine digits: document 101 is n-000000101.xml.
    FakeRun(const testsupport::PosMonth& month, const std::vector<Doc>& docs) : pos(month) {
        // Filled by hand because Show is told below to leave the back office alone. The address is
        // the one the fake's call log repeats after "connect", so changing it here changes the
        // expected logs too.
        f.dm.DSTerminal.rows = {{QStringLiteral("CAIXA01"), QStringLiteral("frente:/caixa01.fdb")}};
        for (const Doc& d : docs)
            folder.write(QStringLiteral("n-%1.xml").arg(d.nNF, 9, 10, QLatin1Char('0')), nfceXml(d));
        // The fixed day and the refusal of a stored period keep the result independent of the
        // clock and of settings left by another run.
        page.Show(QDate(2026, 4, 10), {.storedPeriod = false, .backOffice = false});
        page.setFolder(folder.path());
        page.Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela com dados dos XMLs"));
    }
    // The period as the run's first half leaves it, then the point-of-sale half.
    void run(const QDate& from = QDate(2026, 3, 1), const QDate& to = QDate(2026, 3, 31)) {
        // The period goes straight into the page's input, past the window's start-up. Nothing is
        // scanned again here, so a test may call this several times over the same documents and
        // vary only the dates.
        page.input.DTi = from;
        page.input.DTf = to;
        page.ComparePointOfSale();
    }
    // Cells takes the column first, then the row. Empty cells are kept, so two separators side by
    // side in an expected text stand for a blank column, and a shifted column shows up as a
    // mismatch.
    QString row(const TextGrid& g, int r) const {
        QStringList cells;
        for (int c = 0; c < g.ColCount(); ++c)
            cells << g.Cells(c, r);
        return cells.join(QLatin1Char(';'));
    }
    QStringList bookRows() const {
        QStringList rows;
        // Leaves out row 0 and the grid's last row: with a RowCount of 4, rows 1 and 2 are
        // returned. With two rows or fewer the list is empty, which is what the cases without book
        // rows expect.
        for (int r = 1; r + 1 < page.view.StringGrid2.RowCount(); ++r)
            rows << row(page.view.StringGrid2, r);
        return rows;
    }
    // XML-grid columns 1 and 6 to 8 of each document row.
    QStringList xmlMarks() const {
        QStringList rows;
        // Same bounds as in bookRows: the first and last rows of the grid are not document rows
        // and stay out.
        for (int r = 1; r + 1 < page.view.StringGrid1.RowCount(); ++r)
            rows << QStringList{page.view.StringGrid1.Cells(1, r), page.view.StringGrid1.Cells(6, r),
                                page.view.StringGrid1.Cells(7, r), page.view.StringGrid1.Cells(8, r)}
                        .join(QLatin1Char(';'));
        return rows;
    }

    // The order of these members matters. The page is built from references to the fixture's dm
    // and host and to the fake, so it is declared last: it is constructed after them and destroyed
    // before them.
    PageFixture f;
    testsupport::FakePosBook pos;
    Folder folder;
    NfcePage page{f.dm, f.host, pos};
};

// The totals are taken as given, not added up from the items, so the caller keeps them consistent.
// Document 118 below has an item of 9.80 with a discount of 0.80 and must therefore be passed
// 9.80, 0.80 and 9.00.
Doc doc(int n, std::vector<Item> items, const char* vProd, const char* vDesc, const char* vNF) {
    Doc d;
    d.nNF = n;
    d.items = std::move(items);
    d.vProd = QString::fromLatin1(vProd);
    d.vDesc = QString::fromLatin1(vDesc);
    d.vNF = QString::fromLatin1(vNF);
    return d;
}

// Decoded as UTF-8 because expected log lines contain accented letters; read as Latin-1, each
// would turn into two characters and the comparison would fail.
QStringList texts(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* t : list)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

TEST(ReconcilePage, EachCaseCellByCell) {
    struct Case {
        const char* what;
        // Joined to the items by cod and to the documents by num. The two are kept distinct on
        // purpose: two sales may share a number, and a sale may have none.
        std::vector<PosSale> sales;
        std::vector<PosSaleItem> items;
        std::vector<Doc> docs;
        // On a match column 6 says OK and column 8 stays blank. Otherwise column 8 holds the gap:
        // a document of 21.00 against a sale of 20.00 gives "DIF;20,00;1,00", and a sale the
        // lookup does not find counts as 0,00.
        QStringList xml;  // XML-grid columns 1, 6, 7, 8
        // The sale's figures come first, then the document's, then the difference and the mark. A
        // row can be marked although both net totals agree: sale 118 is 10.00 less 0.50 less 0.50,
        // document 118 is 9.80 less 0.80, both 9,00, yet the discounts of 1.00 and 0.80 leave 0,20
        // and a DIF.
        QStringList book; // the comparison grid's rows
        QStringList log;  // lines between "Comparado LIVRO ..." and the summary's empty line
    };
    // The CFOP case, traced: 6.00 under 5101 and 4.00 under 5102 are shown as 10,00 under 5102,
    // and 12.00 stays apart under 5405. The 1.00 under 5933 has no column but counts in the total
    // of 23,00, and the cancelled 9.00 counts nowhere. In the case of two sales numbered 109, both
    // rows are set against the same document of 3.00, so the sale of 3.00 agrees and the one of
    // 6.00 is marked.
    const Case cases[] = {
        {"equal figures",
         {{.cod = 1, .num = 101, .total = "10.00"}},
         {{.cod = 1, .valor = "10.00"}},
         {doc(101, {Item("5102", "10.00")}, "10.00", "0.00", "10.00")},
         texts({"000000101;OK;10,00;"}),
         texts({"101;5102;10,00;;;0,00;0,00;10,00;;000000101;5102;10,00;;;        0,00;       10,00;;"}),
         {}},
        {"a sale total unlike the document's, more decimals rounded alike",
         {{.cod = 1, .num = 101, .total = "10.004"}, {.cod = 2, .num = 102, .total = "20.00"}},
         {{.cod = 1, .valor = "10.004"}, {.cod = 2, .valor = "20.00"}},
         {doc(101, {Item("5102", "10.00")}, "10.00", "0.00", "10.00"),
          doc(102, {Item("5102", "21.00")}, "21.00", "0.00", "21.00")},
         texts({"000000101;OK;10,00;", "000000102;DIF;20,00;1,00"}),
         texts({"101;5102;10,00;;;0,00;0,00;10,00;;000000101;5102;10,00;;;        0,00;       10,00;;",
                "102;5102;20,00;;;0,00;0,00;20,00;;000000102;5102;21,00;;;        0,00;       21,00;;<- DIF"}),
         {}},
        {"two sales with one number: the first recorded supplies the lookup; one row each",
         {{.cod = 7, .num = 109, .total = "3.00"}, {.cod = 8, .num = 109, .total = "6.00"}},
         {{.cod = 7, .valor = "3.00"}, {.cod = 8, .valor = "6.00"}},
         {doc(109, {Item("5102", "3.00")}, "3.00", "0.00", "3.00")},
         texts({"000000109;OK;3,00;"}),
         texts({"109;5102;3,00;;;0,00;0,00;3,00;;000000109;5102;3,00;;;        0,00;        3,00;;",
                "109;5102;6,00;;;0,00;0,00;6,00;;000000109;5102;3,00;;;        0,00;        3,00;;<- DIF"}),
         texts({"NFC-e em duplicidade no livro: 109"})},
        {"no protocol: not found by the lookup, not in the book",
         {{.cod = 1, .num = 104, .protocol = false, .total = "5.00"}},
         {{.cod = 1, .valor = "5.00"}},
         {doc(104, {Item("5102", "5.00")}, "5.00", "0.00", "5.00")},
         texts({"000000104;DIF;0,00;5,00"}),
         {},
         {}},
        {"cancelled and offline sales: found by the lookup, not in the book",
         {{.cod = 1, .num = 105, .cancelled = 1, .total = "7.00"},
          {.cod = 2, .num = 106, .offline = 1, .total = "8.00"}},
         {},
         {doc(105, {Item("5102", "7.00")}, "7.00", "0.00", "7.00"),
          doc(106, {Item("5102", "8.00")}, "8.00", "0.00", "8.00")},
         texts({"000000105;OK;7,00;", "000000106;OK;8,00;"}),
         {},
         {}},
        {"a sale without a number: said and left out of the book",
         {{.cod = 1, .num = std::nullopt, .total = "3.30"}, {.cod = 2, .num = 101, .total = "1.00"}},
         {{.cod = 1, .valor = "3.30"}, {.cod = 2, .valor = "1.00"}},
         {doc(101, {Item("5102", "1.00")}, "1.00", "0.00", "1.00")},
         texts({"000000101;OK;1,00;"}),
         texts({"101;5102;1,00;;;0,00;0,00;1,00;;000000101;5102;1,00;;;        0,00;        1,00;;"}),
         texts({"Venda sem número de NFC-e no livro, ignorada: cod_ven 1"})},
        {"no document for a sale; a number contained in a longer one is not its document",
         {{.cod = 1, .num = 123, .total = "2.00"}, {.cod = 2, .num = 1123, .total = "11.23"}},
         {{.cod = 1, .valor = "2.00"}, {.cod = 2, .valor = "11.23"}},
         {doc(1123, {Item("5102", "11.23")}, "11.23", "0.00", "11.23")},
         texts({"000001123;OK;11,23;"}),
         texts({"123;5102;2,00;;;0,00;0,00;2,00;;;;;;;0;;;",
                "1123;5102;11,23;;;0,00;0,00;11,23;;000001123;5102;11,23;;;        0,00;       11,23;;"}),
         texts({"XML não encontrado:  NFCe:123     Valor: 2,00"})},
        {"5101 and 5102 together, 5405 apart, another CFOP and a cancelled item",
         {{.cod = 1, .num = 110, .total = "23.00"}},
         {{.cod = 1, .cfop = "5101", .valor = "6.00"},
          {.cod = 1, .valor = "4.00"},
          {.cod = 1, .cfop = "5405", .valor = "12.00"},
          {.cod = 1, .cfop = "5933", .valor = "1.00"},
          {.cod = 1, .valor = "9.00", .cancelado = 1}},
         {doc(110, {Item("5101", "6.00"), Item("5102", "4.00"), Item("5405", "12.00"), Item("5933", "1.00")}, "23.00",
              "0.00", "23.00")},
         texts({"000000110;OK;23,00;"}),
         texts({"110;5102;10,00;5405;12,00;0,00;0,00;23,00;;000000110;5102;10,00;5405;12,00;        0,00;       "
                "23,00;;"}),
         {}},
        {"the document's discount against the item and apportioned discounts",
         {{.cod = 1, .num = 114, .total = "8.50"}, {.cod = 2, .num = 118, .total = "9.00"}},
         {{.cod = 1, .valor = "10.00", .desconto = "1.00", .rateio = "0.50"},
          {.cod = 2, .valor = "10.00", .desconto = "0.50", .rateio = "0.50"}},
         {doc(114, {Item("5102", "10.00", "1.50")}, "10.00", "1.50", "8.50"),
          doc(118, {Item("5102", "9.80", "0.80")}, "9.80", "0.80", "9.00")},
         texts({"000000114;OK;8,50;", "000000118;OK;9,00;"}),
         texts({"114;5102;8,50;;;1,00;0,50;8,50;;000000114;5102;8,50;;;        1,50;        8,50;;",
                "118;5102;9,00;;;0,50;0,50;9,00;;000000118;5102;9,00;;;        0,80;        9,00;0,20;<- DIF"}),
         {}},
    };
    for (const Case& c : cases) {
        testsupport::PosMonth month;
        for (const PosSale& s : c.sales)
            month.sale(s);
        for (const PosSaleItem& i : c.items)
            month.item(i);
        // A new page, folder and fake for each case, so no grid row or memo line of one case can
        // satisfy the next.
        FakeRun r(month, c.docs);
        r.run();
        // Differences are a result, not a failure: cases full of DIF marks must still complete,
        // and without any message box.
        EXPECT_TRUE(r.page.view.RunCompleted) << c.what;
        EXPECT_EQ(r.xmlMarks(), c.xml) << c.what;
        EXPECT_EQ(r.bookRows(), c.book) << c.what;
        const QStringList& memo = r.page.view.Memo1;
        // QStringList's indexOf compares whole entries, so this finds the heading line itself and
        // not a line that merely contains it. The search for the empty line then starts from
        // there, since an earlier blank line would give a wrong end.
        const qsizetype from = memo.indexOf(QStringLiteral("Comparado LIVRO DE SAÍDA  x  XML"));
        const qsizetype to = memo.indexOf(QString(), from);
        ASSERT_GE(from, 0) << c.what;
        ASSERT_GT(to, from) << c.what;
        // Strictly between the two lines: with the heading at 4 and the empty line at 6, one entry
        // is taken, the one at 5. When they are adjacent the length is 0 and the list is empty, as
        // most cases expect.
        EXPECT_EQ(memo.mid(from + 1, to - from - 1), c.log) << c.what;
        EXPECT_TRUE(r.f.messages().isEmpty()) << c.what;
    }
}

// The run reads each thing once (the folder's numbers at once), the period as dates whatever the
// regional date format, and connects again before the period total; then the one read only the
// reconciliation's walk makes (the folder's numbers all have their sale in the book: no lookup).
TEST(ReconcilePage, ReadsThePeriodAsDatesWhateverTheDateFormat) {
    for (const char* format : {"dd/MM/yyyy", "MM/dd/yyyy", "M/d/yy", "yyyy-MM-dd", "d.M.yyyy"}) {
        testsupport::PosMonth month;
        // The second sale, on 11 March, lies one day past the period and tells a right reading
        // from a wrong one. Both ends of the period have days that also pass for months: 01/03 to
        // 10/03 read month-first would run from 3 January to 3 October, take in that sale and give
        // 15,00 instead of 10,00.
        month.sale({.cod = 1, .num = 101, .aut = "2026-03-05 10:00:00", .total = "10.00"})
            .sale({.cod = 2, .num = 102, .aut = "2026-03-11 10:00:00", .total = "5.00"})
            .item({.cod = 1, .valor = "10.00"});
        FakeRun r(month, {doc(101, {Item("5102", "10.00")}, "10.00", "0.00", "10.00")});
        RegionalSettings settings = RegionalSettings::brazilianPortuguese();
        settings.shortDateFormat = QString::fromLatin1(format);
        // The settings are shared by the whole process. They change only after the folder was
        // scanned and go back right after the run; left in place, they would reach the next
        // format's scan and the tests that follow. Only the short date differs, so the captions
        // keep their decimal comma.
        regional::set(settings);
        r.run(QDate(2026, 3, 1), QDate(2026, 3, 10));
        regional::set(RegionalSettings::brazilianPortuguese());
        EXPECT_EQ(r.pos.calls(), texts({"connect frente:/caixa01.fdb", "totals 1", "book 2026-03-01 2026-03-10",
                                        "items 2026-03-01 2026-03-10", "disconnect", "connect frente:/caixa01.fdb",
                                        "total 2026-03-01 2026-03-10", "outside book 2026-03-01 2026-03-10"}))
            << format;
        EXPECT_EQ(r.page.view.LBContBD.Caption, QStringLiteral("1")) << format;
        EXPECT_EQ(r.page.view.LBToltalNFCe.Caption, QStringLiteral("10,00")) << format;
    }
}

// A failed connection ends the second half at once: the server's text reaches the user unchanged,
// the run does not count as completed, and the status bar still names the database that was tried.
TEST(ReconcilePage, UnreachableDatabaseStopsWithTheServersMessage) {
    testsupport::PosMonth month;
    FakeRun r(month, {doc(101, {Item("5102", "10.00")}, "10.00", "0.00", "10.00")});
    r.pos.connectError = QStringLiteral("I/O error during \"open\" operation for file \"/caixa01.fdb\"");
    r.run();
    EXPECT_EQ(r.f.messages(), QStringList{r.pos.connectError});
    EXPECT_EQ(r.f.host.Calls().back().icon, PageHost::Icon::Error);
    EXPECT_FALSE(r.page.view.RunCompleted);
    EXPECT_EQ(r.page.view.StatusPanel1, QStringLiteral("frente:/caixa01.fdb"));
    // The scanned document stays in the grid but has no mark, so a database that could not be read
    // is not mistaken for a sale that differs.
    EXPECT_EQ(r.page.view.StringGrid1.Cells(6, 1), QString());
    // A single entry: no second attempt, no read, and not the later connection for the period
    // total.
    EXPECT_EQ(r.pos.calls(), texts({"connect frente:/caixa01.fdb"}));
}

// "Sair" between two sales: the message box, no summary, and the period total still follows.
TEST(ReconcilePage, CancelBetweenTwoSales) {
    testsupport::PosMonth month;
    for (int i = 1; i <= 3; ++i)
        month.sale({.cod = i, .num = 100 + i, .total = "1.00"}).item({.cod = i, .valor = "1.00"});
    FakeRun r(month, {});
    // The status text serves as the hook for pressing the button at a known point. It arrives
    // while sale 102 is being handled, and that sale is still finished: the grid ends with rows
    // for 101 and 102, and 103 is never reached.
    r.f.host.onStatus = [&r](const QString& text) {
        if (text == QStringLiteral("Comparando Livro de Saída: 102"))
            r.page.Cancel();
    };
    r.run();
    EXPECT_EQ(r.f.messages(), QStringList{QStringLiteral("Processo cancelado pelo usuário!")});
    EXPECT_EQ(r.bookRows().size(), 2);
    // The count belongs to the summary that was skipped, so it stays at 0 although two rows were
    // written.
    EXPECT_EQ(r.page.view.LBContBD.Caption, QStringLiteral("0"));
    // Three sales of 1.00, not the two compared: this figure comes from its own read of the
    // period, not from adding up rows.
    EXPECT_EQ(r.page.view.Memo1.last(), QStringLiteral("Valor total da NFC-e.: 3,00"));
    EXPECT_TRUE(r.page.view.RunCompleted);
}

// The red difference pair shows the last run's state: shown after a run whose book differs from its
// documents, hidden again after one whose totals agree (here, a period without sales), and the
// figures come from the run's values, not from the grids.
TEST(ReconcilePage, TheDifferenceLabelsFollowTheLastRun) {
    testsupport::PosMonth month;
    month.sale({.cod = 1, .num = 101, .total = "10.00"}).item({.cod = 1, .valor = "10.00"});
    // The difference is the book less the documents: 10.00 - 12.00 gives -2,00. In April the
    // document of 12.00 is still in the scanned folder, but no sale is paired with it, so the
    // difference is 0,00.
    FakeRun r(month, {doc(101, {Item("5102", "12.00")}, "12.00", "0.00", "12.00")});
    struct Step {
        QDate from, to;
        bool shown;
        const char* difference;
    };
    // One page goes through all three steps. The third repeats the first to show that the labels
    // come back after having been hidden.
    for (const Step& step : {Step{QDate(2026, 3, 1), QDate(2026, 3, 31), true, "-2,00"},
                             Step{QDate(2026, 4, 1), QDate(2026, 4, 30), false, "0,00"},
                             Step{QDate(2026, 3, 1), QDate(2026, 3, 31), true, "-2,00"}}) {
        r.run(step.from, step.to);
        ASSERT_TRUE(r.page.view.RunCompleted);
        EXPECT_EQ(r.page.view.Label21.Visible, step.shown) << step.from.toString().toStdString();
        EXPECT_EQ(r.page.view.Label23.Visible, step.shown) << step.from.toString().toStdString();
        EXPECT_EQ(r.page.view.LBDifXMLxLivro.Caption, QString::fromLatin1(step.difference));
        EXPECT_EQ(r.page.result().totals.bookDiffers(), step.shown);
        EXPECT_EQ(runLabelNames(r.page.view.Label23.Visible).contains(QStringLiteral("Label23")), step.shown);
    }
}

// The back office read through its interface: the terminal list, the company on the status bar and
// the emitter check of "Comparar BD x XML", by the registration's digits.
TEST(ReconcilePage, TheBackOfficeThroughItsInterface) {
    testsupport::PosMonth month;
    month.sale({.cod = 1, .num = 101, .total = "10.00"}).item({.cod = 1, .valor = "10.00"});
    struct Case {
        const char* what;
        const char* registration;
        bool runs;
    };
    for (const Case& c : {Case{"the issuer's registration, written with its punctuation", "12.345.678/0001-90", true},
                          Case{"another company's", "98.765.432/0001-10", false}}) {
        PageFixture f;
        testsupport::FakePosBook pos(month);
        testsupport::FakeBackOffice office;
        office.terminals = {{QStringLiteral("CAIXA01"), QStringLiteral("frente:/caixa01.fdb")}};
        office.companyRow = db::CompanyRow{QStringLiteral("PADARIA"), QString::fromLatin1(c.registration)};
        Folder folder;
        folder.write(QStringLiteral("n-101.xml"), nfceXml(doc(101, {Item("5102", "10.00")}, "10.00", "0.00", "10.00")));
        NfcePage page(f.dm, f.host, pos, office);
        // With the back office left on, Show itself has to fill the terminal list, which FakeRun
        // does by hand. No period is set either, so the one Show chooses for this day must contain
        // the sale for the count of 1 below.
        page.Show(QDate(2026, 4, 10), {.storedPeriod = false});
        EXPECT_EQ(page.view.StatusPanel0, QStringLiteral("PADARIA")) << c.what;
        EXPECT_EQ(page.view.StatusPanel1, QStringLiteral("retaguarda:/keru.fdb")) << c.what;
        ASSERT_EQ(f.dm.DSTerminal.rows.size(), 1u) << c.what;
        page.setFolder(folder.path());
        page.Button3Click();
        EXPECT_EQ(page.view.RunCompleted, c.runs) << c.what;
        // The same reads are expected whether the run goes ahead or is refused, and the terminal
        // list is read only once.
        EXPECT_EQ(office.calls, texts({"terminals", "company", "company"})) << c.what;
        if (c.runs) {
            EXPECT_TRUE(f.messages().isEmpty()) << c.what;
            EXPECT_EQ(page.view.LBContBD.Caption, QStringLiteral("1")) << c.what;
        } else {
            // Must stop the test when it fails, because front() on an empty list is undefined.
            // Only the start of the message is fixed here.
            ASSERT_EQ(f.messages().size(), 1) << c.what;
            EXPECT_TRUE(f.messages().front().startsWith(QStringLiteral("Diferença XML Emitente x Empresa"))) << c.what;
        }
    }
}

// The book read on another thread, through another reader of the same database, while the page
// does other work: the same rows as read in turn, or the reader's error when taken.
TEST(BookPrefetch, ReadsTheBookThroughAnotherReaderAndHandsOverItsRowsOrItsError) {
    testsupport::PosMonth month;
    // Sale 2 is recorded before sale 1 under the same number, so the order of the rows is tested
    // as well as their content. Sale 3, on 1 April, falls outside the period.
    month.sale({.cod = 2, .num = 7, .aut = "2026-03-05 10:00:00", .total = "3.00"})
        .sale({.cod = 1, .num = 7, .aut = "2026-03-06 10:00:00", .total = "4.00"})
        .sale({.cod = 3, .num = 8, .aut = "2026-04-01 10:00:00", .total = "5.00"})
        .item({.cod = 1, .cfop = "5405", .valor = "4.00"})
        .item({.cod = 2, .valor = "3.00"});
    testsupport::FakePosBook pos(month);
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    {
        BookPrefetch prefetch(pos.another(), QStringLiteral("frente:/a.fdb"), from, to);
        // The prefetched book stands in only for the same database and exactly the same dates. A
        // period one day shorter is turned down even though the rows read would cover it.
        EXPECT_TRUE(prefetch.serves(QStringLiteral("frente:/a.fdb"), from, to));
        EXPECT_FALSE(prefetch.serves(QStringLiteral("frente:/b.fdb"), from, to));
        EXPECT_FALSE(prefetch.serves(QStringLiteral("frente:/a.fdb"), from, to.addDays(-1)));
        const BookPrefetch::Result r = prefetch.take();
        // The page's own reader connects only after the take, which leaves the other reader's
        // calls as the first four entries of the log checked below.
        pos.connect(QStringLiteral("frente:/a.fdb"));
        const std::vector<db::PosBookSale> book = pos.salesBook(from, to);
        ASSERT_EQ(r.book.size(), book.size());
        for (std::size_t i = 0; i < book.size(); ++i)
            EXPECT_EQ(r.book[i].codVen, book[i].codVen);
        EXPECT_EQ(r.groups.size(), pos.itemGroups(from, to).size());
        EXPECT_EQ(r.groups.of(1).size(), 1u);
    }
    EXPECT_EQ(pos.calls().mid(0, 4), texts({"other connect frente:/a.fdb", "other book 2026-03-01 2026-03-31",
                                            "other items 2026-03-01 2026-03-31", "other disconnect"}));

    // Set before the second reader is obtained, so its connection fails. Constructing the prefetch
    // must not throw; the error is kept and comes out of take(), on the caller's side.
    pos.connectError = QStringLiteral("unavailable database");
    BookPrefetch failing(pos.another(), QStringLiteral("frente:/a.fdb"), from, to);
    try {
        failing.take();
        ADD_FAILURE() << "no error";
    } catch (const db::FbError& e) {
        EXPECT_EQ(e.message(), pos.connectError);
    }
}

// After a run the page holds the walk from the folder's total to the period total: it passes the
// totals the labels show and leaves nothing unexplained.
TEST(ReconcilePage, TheRunsWalkPassesItsLabelsAndCloses) {
    testsupport::PosMonth month;
    // The walk in numbers: the documents add up to 38.50; less 3.00 offline and 6.00 cancelled
    // leaves 29.50. Adding 0.50 for document 102 and 4.00 for sale 104, which has no document,
    // gives the book's 34.00 (10.00 + 20.00 + 4.00). The 7.00 of sale 105, outside the book,
    // brings it to 41.00.
    month.sale({.cod = 1, .num = 101, .aut = "2026-03-05 10:00:00", .total = "10.00"})
        .item({.cod = 1, .valor = "10.00"})
        .sale({.cod = 2, .num = 102, .aut = "2026-03-05 11:00:00", .total = "20.00"})
        .item({.cod = 2, .valor = "20.00"})
        .sale({.cod = 3, .num = 104, .aut = "2026-03-06 10:00:00", .total = "4.00"})
        .item({.cod = 3, .valor = "4.00"})
        .sale({.cod = 4, .num = 105, .aut = "2026-03-07 10:00:00", .total = "7.00", .usu = 9})
        .sale({.cod = 5, .num = 103, .aut = "2026-03-05 12:00:00", .offline = 1, .total = "3.00"});
    FakeRun r(month, {doc(101, {Item("5102", "10.00")}, "10.00", "0.00", "10.00"),
                      doc(102, {Item("5102", "19.50")}, "19.50", "0.00", "19.50"),
                      doc(103, {Item("5102", "3.00")}, "3.00", "0.00", "3.00"),
                      doc(106, {Item("5102", "6.00")}, "6.00", "0.00", "6.00")});
    // Document 106 was cancelled: its registered cancellation event is in the folder.
    const QString key = keyOf(106);
    r.folder.write(QStringLiteral("cancelamento-106.xml"),
                   (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\" "
                                   "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\">"
                                   "<infEvento Id=\"ID110111%101\"><chNFe>%1</chNFe><tpEvento>110111</tpEvento>"
                                   "<nSeqEvento>1</nSeqEvento></infEvento></evento><retEvento versao=\"1.00\">"
                                   "<infEvento><cStat>135</cStat><chNFe>%1</chNFe><tpEvento>110111</tpEvento>"
                                   "</infEvento></retEvento></procEventoNFe>")
                        .arg(key))
                       .toUtf8());
    // The event file was written after FakeRun's scan, so the folder is read again; otherwise
    // document 106 would still count as valid.
    r.page.setFolder(r.folder.path());
    r.page.Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela com dados dos XMLs"));
    r.run();
    ASSERT_EQ(r.page.view.Bridges.size(), 1u);
    // A reference into the page's own vector: it must not be used once the page has been cleared
    // at the end of this test.
    const bridge::Bridge& b = r.page.view.Bridges.front();
    EXPECT_TRUE(b.closes());
    // A code the walk lacks gives "(none)", so the comparison fails with a readable text instead
    // of following a null pointer.
    const auto shown = [&](const char* code) {
        const bridge::Line* l = b.line(QString::fromLatin1(code));
        return l ? regional::formatPlain2(l->amount) : QStringLiteral("(none)");
    };
    EXPECT_EQ(shown("total-xml"), r.page.view.LBTotNFCe.Caption);
    EXPECT_EQ(shown("total-xml-livro"), r.page.view.Label18.Caption);
    EXPECT_EQ(shown("total-livro-saida"), r.page.view.Label15.Caption);
    EXPECT_EQ(shown("total-bd-geral"), r.page.view.LBToltalNFCe.Caption);
    EXPECT_EQ(shown("nfce-offline"), QStringLiteral("-3,00"));
    EXPECT_EQ(shown("nfce-cancelada"), QStringLiteral("-6,00"));
    ASSERT_EQ(b.line(QStringLiteral("nfce-cancelada"))->items.size(), 1u);
    EXPECT_EQ(b.line(QStringLiteral("nfce-cancelada"))->items.front().key, key);
    // Positive because the walk goes from the documents towards the database: the sale's 20.00
    // less the document's 19.50.
    EXPECT_EQ(shown("diferenca-de-valor"), QStringLiteral("0,50"));
    EXPECT_EQ(shown("venda-sem-nfce"), QStringLiteral("4,00"));
    EXPECT_EQ(shown("venda-fora-do-livro"), QStringLiteral("7,00"));
    EXPECT_EQ(b.terminal, QStringLiteral("CAIXA01"));

    // "Limpar" clears it.
    r.page.SpeedButton2Click();
    EXPECT_TRUE(r.page.view.Bridges.empty());
}
