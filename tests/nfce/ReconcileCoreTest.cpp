// The comparison core on typed values: a folder's documents as rows, a point-of-sale month held in
// memory (testsupport::FakePosBook), the rows, totals and log it gives, and their texts.
#include "tests/support/FakePosBook.h"

#include "nfce/Reconcile.h"
#include "nfce/RunText.h"
#include "util/Regional.h"

#include <gtest/gtest.h>

using namespace nfce;
using testsupport::PosSale;
using testsupport::PosSaleItem;

// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* os);

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid amount with a decimal
// point, whatever the regional settings are.
Amount money(const char* text) {
    return *Amount::parse(QString::fromLatin1(text));
}

// `vProd` is the value before the discount; row() subtracts `vDesc` to get the net.
struct Item {
    const char* cfop;
    const char* vProd;
    const char* vDesc = "0.00";
};

// A file of one document, as the folder scan gives it.
DocumentRow row(qint64 n, std::vector<Item> items, const char* vProd, const char* vDesc, const char* vNF) {
    DocumentRow d;
    // Marks the file as holding one document. A default DocumentRow without this stands for an
    // unreadable file in TotalsLogAndWhatWasRead.
    d.documents = 1;
    d.number = n;
    d.authorised = dt::fromQDate(QDate(2026, 3, 5));
    d.vProd = money(vProd);
    d.vDesc = money(vDesc);
    d.vNF = money(vNF);
    Amount n5102, n5405;
    for (const Item& i : items) {
        // Each item is rounded to cents before it is added, so the sums are built from rounded
        // nets: 10.00 - 1.50 gives 8.50.
        const Amount net = (money(i.vProd) - money(i.vDesc)).roundedTo2();
        const QString cfop = QString::fromLatin1(i.cfop);
        // 5101 is added to the 5102 sum, and a code outside these three adds to neither. Items of
        // 6.00 under 5101, 4.00 under 5102, 12.00 under 5405 and 1.00 under 5933 give 10.00 and
        // 12.00, while the document's total stays 23.00 as passed in.
        if (cfop == QLatin1String("5102") || cfop == QLatin1String("5101")) {
            d.has5102 = true;
            n5102 += net;
        } else if (cfop == QLatin1String("5405")) {
            d.has5405 = true;
            n5405 += net;
        }
    }
    // The flag is set as soon as an item has the code, but the net only when it is above zero; an
    // item discounted to nothing leaves the flag without an amount.
    if (n5102 > Amount())
        d.net5102 = n5102;
    if (n5405 > Amount())
        d.net5405 = n5405;
    // With one document in the file, the sum over its documents is that document's own total.
    d.sumVNF = d.vNF;
    return d;
}

// The literals hold accents such as "não", so they are read as UTF-8.
QStringList texts(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* t : list)
        out << QString::fromUtf8(t);
    return out;
}

// Keeps the fake book, the hooks and the result of one run together, so a test can look at each of
// them afterwards. Hooks must be set before go(), which runs the whole comparison at once.
struct CoreRun {
    explicit CoreRun(const testsupport::PosMonth& month) : pos(month) {}
    void go(std::vector<DocumentRow> documents) {
        result.documents = std::move(documents);
        // reconcile() is handed a book that is already connected. It disconnects after the
        // comparison and connects again by itself for the period total, as the recorded calls in
        // TotalsLogAndWhatWasRead show.
        pos.connect(QStringLiteral("frente:/caixa01.fdb"));
        reconcile(result, pos, {QDate(2026, 3, 1), QDate(2026, 3, 31), QStringLiteral("frente:/caixa01.fdb"), {}},
                  hooks);
    }
    QStringList bookTexts() const {
        QStringList rows;
        // A BookRow refers to its document by index, so bookCells() needs the whole result to fill
        // the document side.
        for (const BookRow& b : result.book)
            rows << bookCells(b, result).join(QLatin1Char(';'));
        return rows;
    }
    // Document-grid columns 1 and 6 to 8 of each document.
    QStringList documentMarks() const {
        QStringList rows;
        for (const DocumentRow& d : result.documents) {
            const QStringList c = documentCells(d);
            // These cells are the number, OK or DIF, the total of the sale found and the
            // difference, as in "000000102;DIF;20,00;1,00".
            rows << QStringList{c[1], c[6], c[7], c[8]}.join(QLatin1Char(';'));
        }
        return rows;
    }
    // The book comparison's lines between its heading and its closing empty line.
    QStringList bookLog() const {
        const QStringList lines = result.logLines();
        const qsizetype from = lines.indexOf(QStringLiteral("Comparado LIVRO DE SAÍDA  x  XML"));
        const qsizetype to = lines.indexOf(QString(), from);
        // A missing heading or closing line gives "?", which no expected log contains, so a broken
        // log can't pass for one without entries. With the heading at 2 and the empty line at 4,
        // mid(3, 1) returns the single line between them.
        return from < 0 || to < from ? QStringList{QStringLiteral("?")} : lines.mid(from + 1, to - from - 1);
    }

    testsupport::FakePosBook pos;
    ReconcileHooks hooks;
    RunResult result;
};

} // namespace

TEST(ReconcileCore, SameAsShownIsEqualityRoundedToCents) {
    EXPECT_TRUE(sameAsShown(money("10.004"), money("10.00")));
    EXPECT_TRUE(sameAsShown(money("10.005"), money("10.00"))); // half to even
    // 10.015 lies halfway and goes to the even cent, 10.02, so it differs from 10.01.
    EXPECT_FALSE(sameAsShown(money("10.015"), money("10.01")));
    // A small negative amount rounds to zero and must equal it, without a sign left over.
    EXPECT_TRUE(sameAsShown(money("-0.004"), Amount()));
    EXPECT_FALSE(sameAsShown(money("0.01"), Amount()));
}

TEST(ReconcileCore, EachCaseOnTypedValues) {
    // The expected texts use a decimal comma, so the format is set here and not taken from the
    // machine.
    regional::set(RegionalSettings::brazilianPortuguese());
    // The expected outcome for one row of the book. Rows are compared by position, so they must
    // stand in the order in which the book returns the sales.
    struct Sale {
        int document; // the document row of the sale; -1 none
        bool different;
        const char* itemsTotal;
    };
    // One scenario: what the point of sale and the folder hold, then what the run must give.
    // `lookups` has one entry per document and `book` one per sale that reaches the comparison, so
    // their lengths may differ.
    struct Case {
        const char* what;
        std::vector<PosSale> sales;
        std::vector<PosSaleItem> items;
        std::vector<DocumentRow> docs;
        std::vector<Lookup> lookups;
        std::vector<Sale> book;
        // Sale 123 has no document, so its 2.00 is left out and only the 11.23 of sale 1123
        // counts.
        const char* bookTotal;          // over the sales with their document
        // A document shared by two sales counts once for each: number 109 contributes 3.00 twice,
        // giving 6.00 against 9.00 of sales.
        const char* bookDocumentsTotal; // their documents' vNF
        // When the lookup finds no sale, the sale total shows 0,00 and the document's whole value
        // becomes the difference, as with number 104.
        QStringList xml;                // document-grid columns 1, 6, 7, 8
        // Eighteen cells per row: the sale's side, an empty separator, the document's side, the
        // discount difference and the mark. Without a document its side is blank except for a 0 in
        // the discount cell. Amounts at the end of the document's side are padded to twelve
        // characters, those of the sale are not.
        QStringList bookText;           // the comparison grid's rows
        QStringList log;
    };
    // Fields not named in a sale or item keep their defaults, so each case spells out only what it
    // is about. The lookup compares totals, the book also discounts: sale 118 agrees at 9.00 and
    // is OK in the document grid, yet its 0.50 + 0.50 against the document's 0.80 leaves 0,20 and
    // marks the row in the comparison grid.
    const Case cases[] = {
        {"equal figures",
         {{.cod = 1, .num = 101, .total = "10.00"}},
         {{.cod = 1, .valor = "10.00"}},
         {row(101, {{"5102", "10.00"}}, "10.00", "0.00", "10.00")},
         {Lookup::Equal},
         {{0, false, "10.00"}},
         "10.00",
         "10.00",
         texts({"000000101;OK;10,00;"}),
         texts({"101;5102;10,00;;;0,00;0,00;10,00;;000000101;5102;10,00;;;        0,00;       10,00;;"}),
         {}},
        {"a sale total unlike the document's, more decimals rounded alike",
         {{.cod = 1, .num = 101, .total = "10.004"}, {.cod = 2, .num = 102, .total = "20.00"}},
         {{.cod = 1, .valor = "10.004"}, {.cod = 2, .valor = "20.00"}},
         {row(101, {{"5102", "10.00"}}, "10.00", "0.00", "10.00"),
          row(102, {{"5102", "21.00"}}, "21.00", "0.00", "21.00")},
         {Lookup::Equal, Lookup::Different},
         {{0, false, "10.00"}, {1, true, "20.00"}},
         "30.00",
         "31.00",
         texts({"000000101;OK;10,00;", "000000102;DIF;20,00;1,00"}),
         texts({"101;5102;10,00;;;0,00;0,00;10,00;;000000101;5102;10,00;;;        0,00;       10,00;;",
                "102;5102;20,00;;;0,00;0,00;20,00;;000000102;5102;21,00;;;        0,00;       21,00;;<- DIF"}),
         {}},
        {"two sales with one number: the first recorded supplies the lookup; one row each",
         {{.cod = 7, .num = 109, .total = "3.00"}, {.cod = 8, .num = 109, .total = "6.00"}},
         {{.cod = 7, .valor = "3.00"}, {.cod = 8, .valor = "6.00"}},
         {row(109, {{"5102", "3.00"}}, "3.00", "0.00", "3.00")},
         {Lookup::Equal},
         {{0, false, "3.00"}, {0, true, "6.00"}},
         "9.00",
         "6.00",
         texts({"000000109;OK;3,00;"}),
         texts({"109;5102;3,00;;;0,00;0,00;3,00;;000000109;5102;3,00;;;        0,00;        3,00;;",
                "109;5102;6,00;;;0,00;0,00;6,00;;000000109;5102;3,00;;;        0,00;        3,00;;<- DIF"}),
         texts({"NFC-e em duplicidade no livro: 109"})},
        {"no protocol: not found by the lookup, not in the book",
         {{.cod = 1, .num = 104, .protocol = false, .total = "5.00"}},
         {{.cod = 1, .valor = "5.00"}},
         {row(104, {{"5102", "5.00"}}, "5.00", "0.00", "5.00")},
         {Lookup::Different},
         {},
         "0",
         "0",
         texts({"000000104;DIF;0,00;5,00"}),
         {},
         {}},
        {"cancelled and offline sales: found by the lookup, not in the book",
         {{.cod = 1, .num = 105, .cancelled = 1, .total = "7.00"},
          {.cod = 2, .num = 106, .offline = 1, .total = "8.00"}},
         {},
         {row(105, {{"5102", "7.00"}}, "7.00", "0.00", "7.00"), row(106, {{"5102", "8.00"}}, "8.00", "0.00", "8.00")},
         {Lookup::Equal, Lookup::Equal},
         {},
         "0",
         "0",
         texts({"000000105;OK;7,00;", "000000106;OK;8,00;"}),
         {},
         {}},
        {"a sale without a number: said and left out of the book",
         {{.cod = 1, .num = std::nullopt, .total = "3.30"}, {.cod = 2, .num = 101, .total = "1.00"}},
         {{.cod = 1, .valor = "3.30"}, {.cod = 2, .valor = "1.00"}},
         {row(101, {{"5102", "1.00"}}, "1.00", "0.00", "1.00")},
         {Lookup::Equal},
         {{0, false, "1.00"}},
         "1.00",
         "1.00",
         texts({"000000101;OK;1,00;"}),
         texts({"101;5102;1,00;;;0,00;0,00;1,00;;000000101;5102;1,00;;;        0,00;        1,00;;"}),
         texts({"Venda sem número de NFC-e no livro, ignorada: cod_ven 1"})},
        {"no document for a sale; a number contained in a longer one is not its document",
         {{.cod = 1, .num = 123, .total = "2.00"}, {.cod = 2, .num = 1123, .total = "11.23"}},
         {{.cod = 1, .valor = "2.00"}, {.cod = 2, .valor = "11.23"}},
         {row(1123, {{"5102", "11.23"}}, "11.23", "0.00", "11.23")},
         {Lookup::Equal},
         {{-1, false, "2.00"}, {0, false, "11.23"}},
         "11.23",
         "11.23",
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
         {row(110, {{"5101", "6.00"}, {"5102", "4.00"}, {"5405", "12.00"}, {"5933", "1.00"}}, "23.00", "0.00",
              "23.00")},
         {Lookup::Equal},
         {{0, false, "23.00"}},
         "23.00",
         "23.00",
         texts({"000000110;OK;23,00;"}),
         texts({"110;5102;10,00;5405;12,00;0,00;0,00;23,00;;000000110;5102;10,00;5405;12,00;        0,00;       "
                "23,00;;"}),
         {}},
        {"the document's discount against the item and apportioned discounts",
         {{.cod = 1, .num = 114, .total = "8.50"}, {.cod = 2, .num = 118, .total = "9.00"}},
         {{.cod = 1, .valor = "10.00", .desconto = "1.00", .rateio = "0.50"},
          {.cod = 2, .valor = "10.00", .desconto = "0.50", .rateio = "0.50"}},
         {row(114, {{"5102", "10.00", "1.50"}}, "10.00", "1.50", "8.50"),
          row(118, {{"5102", "9.80", "0.80"}}, "9.80", "0.80", "9.00")},
         {Lookup::Equal, Lookup::Equal},
         {{0, false, "8.50"}, {1, true, "9.00"}},
         "17.50",
         "17.50",
         texts({"000000114;OK;8,50;", "000000118;OK;9,00;"}),
         texts({"114;5102;8,50;;;1,00;0,50;8,50;;000000114;5102;8,50;;;        1,50;        8,50;;",
                "118;5102;9,00;;;0,50;0,50;9,00;;000000118;5102;9,00;;;        0,80;        9,00;0,20;<- DIF"}),
         {}},
    };
    for (const Case& c : cases) {
        // A new month and a new run for each case, so no sale, total or log line carries over to
        // the next.
        testsupport::PosMonth month;
        for (const PosSale& s : c.sales)
            month.sale(s);
        for (const PosSaleItem& i : c.items)
            month.item(i);
        CoreRun r(month);
        r.go(c.docs);
        const RunResult& res = r.result;
        // The stages are completed even when no sale enters the book, as in the cases with an
        // empty `book`.
        EXPECT_TRUE(res.stages.lookedUp && res.stages.bookCompared && res.stages.periodRead) << c.what;
        // Stops the test on a size mismatch, since the loop below indexes both lists by the same
        // position. The same holds for the book further down.
        ASSERT_EQ(res.documents.size(), c.lookups.size()) << c.what;
        for (std::size_t i = 0; i < c.lookups.size(); ++i)
            EXPECT_EQ(res.documents[i].lookup, c.lookups[i]) << c.what << " document " << i;
        ASSERT_EQ(res.book.size(), c.book.size()) << c.what;
        for (std::size_t i = 0; i < c.book.size(); ++i) {
            EXPECT_EQ(res.book[i].document, c.book[i].document) << c.what << " sale " << i;
            EXPECT_EQ(res.book[i].different, c.book[i].different) << c.what << " sale " << i;
            // The items' total is net of both discounts, skips cancelled items and is rounded to
            // cents: 10.00 - 1.00 - 0.50 gives 8.50, and 10.004 gives 10.00.
            EXPECT_EQ(res.book[i].itemsTotal, money(c.book[i].itemsTotal)) << c.what << " sale " << i;
        }
        // Counts the rows of the book, so a sale without a document is included here although
        // bookTotal leaves it out.
        EXPECT_EQ(res.totals.bookSales, static_cast<qint64>(c.book.size())) << c.what;
        EXPECT_EQ(res.totals.bookTotal, money(c.bookTotal)) << c.what;
        EXPECT_EQ(res.totals.bookDocumentsTotal, money(c.bookDocumentsTotal)) << c.what;
        EXPECT_EQ(r.documentMarks(), c.xml) << c.what;
        EXPECT_EQ(r.bookTexts(), c.bookText) << c.what;
        EXPECT_EQ(r.bookLog(), c.log) << c.what;
    }
}

TEST(ReconcileCore, TotalsLogAndWhatWasRead) {
    regional::set(RegionalSettings::brazilianPortuguese());
    testsupport::PosMonth month;
    // Sale totals ignore the discounts given on the items here, so the sums taken from sales and
    // those taken from items come out different and can't be confused.
    month.sale({.cod = 1, .num = 101, .total = "10.00"})
        .sale({.cod = 2, .num = 102, .total = "20.00"})
        .sale({.cod = 3, .num = 103, .total = "4.00"})
        .item({.cod = 1, .valor = "10.00", .desconto = "0.25"})
        .item({.cod = 2, .cfop = "5405", .valor = "20.00", .rateio = "0.10"})
        .item({.cod = 3, .valor = "4.00"});
    CoreRun r(month);
    DocumentRow unreadable; // a file without a document: neither looked up nor matched
    r.go({row(101, {{"5102", "10.00"}}, "10.00", "0.00", "10.00"), unreadable,
          row(102, {{"5405", "20.00"}}, "20.00", "0.00", "20.50")});
    const RunResult& res = r.result;
    EXPECT_EQ(res.documents[1].lookup, Lookup::None);
    EXPECT_EQ(res.documents[2].lookup, Lookup::Different);
    EXPECT_EQ(res.documents[2].saleTotal, money("20.00"));
    // The lookup difference is document less sale: 20.50 - 20.00.
    EXPECT_EQ(res.documents[2].lookupDifference(), money("0.50"));
    // The sales found for the two readable documents, 10.00 + 20.00. Sale 103 has no document and
    // is not looked up.
    EXPECT_EQ(res.totals.lookupTotal, money("30.00"));
    EXPECT_TRUE(res.totals.lookupDifferences);
    // The unreadable file keeps its place at index 1, so number 102 is still found at 2. Dropping
    // such rows would shift every later index.
    EXPECT_EQ(res.book[1].document, 2);
    EXPECT_EQ(res.book[2].document, -1);
    EXPECT_EQ(res.totals.itemDiscounts, money("0.25"));
    EXPECT_EQ(res.totals.apportionedDiscounts, money("0.10"));
    // From the items of the two sales with a document: 10.00 - 0.25 = 9.75 and 20.00 - 0.10 =
    // 19.90.
    EXPECT_EQ(res.totals.bookTotal, money("29.65"));
    EXPECT_EQ(res.totals.bookDocumentsTotal, money("30.50"));
    EXPECT_TRUE(res.totals.bookDiffers());
    // Taken from the sale totals of the whole period, 10.00 + 20.00 + 4.00, so sale 103 counts
    // here and the discounts do not.
    EXPECT_EQ(res.totals.periodTotal, money("34.00"));
    EXPECT_EQ(res.totals.terminalsRead, 1);
    // The summary subtracts the other way round from the lookup line: book less documents, 29.65 -
    // 30.50 = -0,85. The empty line before it closes the list of single sales, and bookLog()
    // relies on it.
    EXPECT_EQ(res.logLines(),
              texts({"NFC-e com diferença: 000000102  XML: 20,50  BD: 20,00  Dif0,50",
                     "_____________________________________________________________",
                     "Comparado LIVRO DE SAÍDA  x  XML", "XML não encontrado:  NFCe:103     Valor: 4,00", "",
                     "NFC-e com diferença:  XML: 30,50  BD: 29,65  Dif: -0,85",
                     "Encontrado..........: 1 terminal NFC-e", "Valor total da NFC-e.: 34,00"}));
    EXPECT_EQ(res.log[0].kind, LogEntry::Kind::LookupDifference);
    // Entries point to rows by index and not by number: 2 is the third file here, and the sale of
    // 2 below is the third one, number 103.
    EXPECT_EQ(res.log[0].document, 2);
    EXPECT_EQ(res.log[3].kind, LogEntry::Kind::SaleWithoutDocument);
    EXPECT_EQ(res.log[3].sale, 2);
    // The order of calls is part of the expectation. The first connect comes from go(). One call
    // fetches the totals for both readable documents, and one call each reads the sales and the
    // items of the period, so the number of queries does not grow with the number of sales.
    EXPECT_EQ(r.pos.calls(), texts({"connect frente:/caixa01.fdb", "totals 2", "book 2026-03-01 2026-03-31",
                                    "items 2026-03-01 2026-03-31", "disconnect", "connect frente:/caixa01.fdb",
                                    "total 2026-03-01 2026-03-31"}));
}

TEST(ReconcileCore, ACancelStopsTheBookWithoutItsSummary) {
    testsupport::PosMonth month;
    month.sale({.cod = 1, .num = 101, .total = "10.00"}).sale({.cod = 2, .num = 102, .total = "20.00"});
    CoreRun r(month);
    int asked = 0;
    bool told = false;
    // The first question is answered no and the second yes, so the run stops after one of the two
    // sales has its row.
    r.hooks.cancelRequested = [&] { return ++asked > 1; };
    r.hooks.cancelled = [&] { told = true; };
    // No items are given, so the document has neither sum by code; the cancel does not depend on
    // them.
    r.go({row(101, {}, "10.00", "0.00", "10.00")});
    EXPECT_TRUE(told);
    EXPECT_TRUE(r.result.stages.cancelled);
    EXPECT_FALSE(r.result.stages.bookCompared);
    EXPECT_EQ(r.result.book.size(), 1u);
    EXPECT_TRUE(r.result.stages.periodRead); // the period total is still read
    // The empty line is written ahead of the summary, so its absence shows that the comparison
    // ended without one.
    EXPECT_FALSE(r.result.logLines().contains(QString()));
}
