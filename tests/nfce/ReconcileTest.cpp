// "Comparar BD x XML" against the test Firebird server: a month of sales, the documents of all but
// one of them, and the run checked cell by cell.
#include "tests/nfce/PosFixture.h"

#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Regional.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace nfcetest;

namespace {

// Declared ahead of kLog, which copies it: objects at namespace scope in one source file are
// initialized in the order of their definitions, so moving this below the list would put an
// unconstructed string into it.
const QString kUnderscores = QString(61, QLatin1Char('_'));

// Opens the settings file anew on each call, so it sees what the run, or the command-line child
// process, has just stored under [NFE]. The tests take an empty result to mean that the run
// stopped before storing the period.
QString confValue(const char* key) {
    return IniFile(paths::confIni()).ReadString(QStringLiteral("NFE"), QString::fromLatin1(key));
}

// XML-grid columns 1, 4 and 6 to 8 of each document row, in grid order.
const char* const kXmlRows[] = {
    "000001123;       11,23;OK;11,23;",   "000000123;        2,00;OK;2,00;",
    "000001001;       10,00;OK;10,00;",   "000001002;       21,00;DIF;20,00;1,00",
    "000001003;       10,00;OK;10,00;",   "000001004;        5,00;DIF;0,00;5,00",
    "000001005;        7,00;OK;7,00;",    "000001006;        8,00;OK;8,00;",
    "000001007;        9,00;OK;9,00;",    "000001008;        4,00;OK;4,00;",
    "000001009;        3,00;OK;3,00;",    "000001010;       10,00;OK;10,00;",
    "000001011;       12,00;OK;12,00;",   "000001012;        8,00;OK;8,00;",
    "000001013;        5,00;OK;5,00;",    "000001014;        8,50;OK;8,50;",
    "000001016;     1500,00;OK;1500,00;", "000001017;        1,00;OK;1,00;",
    "000001018;        9,00;OK;9,00;",
};

// The comparison grid, row by row (18 cells joined by ";").
const char* const kBookRows[] = {
    "123;5102;2,00;;;0,00;0,00;2,00;;000000123;5102;2,00;;;        0,00;        2,00;;",
    "1001;5102;10,00;;;0,00;0,00;10,00;;000001001;5102;10,00;;;        0,00;       10,00;;",
    "1002;5102;20,00;;;0,00;0,00;20,00;;000001002;5102;21,00;;;        0,00;       21,00;;<- DIF",
    "1003;5102;10,00;;;0,00;0,00;10,00;;000001003;5102;10,00;;;        0,00;       10,00;;",
    "1009;5102;3,00;;;0,00;0,00;3,00;;000001009;5102;3,00;;;        0,00;        3,00;;",
    "1009;5102;6,00;;;0,00;0,00;6,00;;000001009;5102;3,00;;;        0,00;        3,00;;<- DIF",
    "1010;5102;10,00;;;0,00;0,00;10,00;;000001010;5102;10,00;;;        0,00;       10,00;;",
    "1011;;;5405;12,00;0,00;0,00;12,00;;000001011;;;5405;12,00;        0,00;       12,00;;",
    "1012;5102;5,00;;;0,00;0,00;8,00;;000001012;5102;5,00;;;        0,00;        8,00;;",
    "1013;5102;5,00;;;0,00;0,00;5,00;;000001013;5102;5,00;;;        0,00;        5,00;;",
    "1014;5102;8,50;;;1,00;0,50;8,50;;000001014;5102;8,50;;;        1,50;        8,50;;",
    "1015;5102;6,00;;;0,00;0,00;6,00;;;;;;;0;;;",
    "1015;5102;2,00;;;0,00;0,00;2,00;;;;;;;0;;;",
    "1016;5102;1500,00;;;0,00;0,00;1500,00;;000001016;5102;1500,00;;;        0,00;     1500,00;;",
    "1018;5102;9,00;;;0,50;0,50;9,00;;000001018;5102;9,00;;;        0,80;        9,00;0,20;<- DIF",
    "1123;5102;11,23;;;0,00;0,00;11,23;;000001123;5102;11,23;;;        0,00;       11,23;;",
};
// Taken from the table, 16 now, so a sale added there moves the row counts expected below along
// with it. The rows for 1009 and 1015 count twice because two sales share each number.
constexpr int kBookSales = static_cast<int>(std::size(kBookRows));

// The whole log of a complete run, in order. The two sides of the total line follow from
// kBookRows: the rows that have a document add up to 1614,73 in column 7 and 1612,73 in column 15.
// The gap of 2,00 is +3,00 from the second sale 1009 (6,00 against 3,00) less 1,00 from sale 1002
// (20,00 against 21,00).
const QStringList kLog = {
    QStringLiteral("NFC-e com diferença: 000001002  XML: 21,00  BD: 20,00  Dif1,00"),
    QStringLiteral("NFC-e com diferença: 000001004  XML: 5,00  BD: 0,00  Dif5,00"),
    kUnderscores,
    QStringLiteral("Comparado LIVRO DE SAÍDA  x  XML"),
    QStringLiteral("NFC-e em duplicidade no livro: 1009"),
    QStringLiteral("XML não encontrado:  NFCe:1015     Valor: 6,00"),
    QStringLiteral("NFC-e em duplicidade no livro: 1015"),
    QStringLiteral("XML não encontrado:  NFCe:1015     Valor: 2,00"),
    QString(),
    QStringLiteral("NFC-e com diferença:  XML: 1612,73  BD: 1614,73  Dif: 2,00"),
    QStringLiteral("Encontrado..........: 1 terminal NFC-e"),
    QStringLiteral("Valor total da NFC-e.: 1635,73"),
};

// Cells of one row of the comparison grid joined by ";".
QString bookCells(const NfcePage& page, int r, std::initializer_list<int> columns) {
    // Empty cells are kept as empty fields, so the number of ";" in an expected text is one less
    // than the number of columns asked for.
    QStringList cells;
    for (int c : columns)
        cells << page.view.StringGrid2.Cells(c, r);
    return cells.join(QLatin1Char(';'));
}

// Every message of a run that stopped shows the error icon.
void expectErrorIcons(const HeadlessHost& host) {
    // With no message recorded the loop checks nothing, so the callers first compare the message
    // text or count and only then call this.
    for (const auto& call : host.Calls())
        if (call.kind == HeadlessHost::Kind::Message) {
            EXPECT_EQ(call.icon, PageHost::Icon::Error) << call.text.toStdString();
        }
}

// A full run on the fixture month.
std::unique_ptr<ReconcileFixture> fullRun() {
    // Callers put VEXILO_REQUIRE_FB_SERVER() before this call, since building the fixture already
    // needs the test server. The tests that use this helper only read the finished page; those
    // that alter the input or hook the host before the click build their own fixture.
    auto fx = std::make_unique<ReconcileFixture>();
    fx->writeDocuments();
    fx->prepare();
    fx->f->page.Button3Click();
    return fx;
}

// Columns 1, 4, 6, 7 and 8 are number, document value, verdict, database value and difference.
// Sale 1002 gives "000001002;       21,00;DIF;20,00;1,00": 21,00 less 20,00 leaves 1,00, while an
// OK row has an empty last field. The padding in front of the document value is part of the
// expected text.
QString xmlColumns(const NfcePage& page, int r) {
    QStringList cells;
    for (int c : {1, 4, 6, 7, 8})
        cells << page.view.StringGrid1.Cells(c, r);
    return cells.join(QLatin1Char(';'));
}

// Shared by the plain run and the run under the restricted user, so both must end in exactly the
// same state. It must stay a void function because it uses ASSERT_ macros; a failed one leaves
// this helper only, and the calling test goes on.
void expectFullRun(ReconcileFixture& fx) {
    NfcePage& page = fx.f->page;
    EXPECT_TRUE(page.view.RunCompleted);
    EXPECT_FALSE(page.view.Running);

    // Header, 19 documents and one empty row at the end make 21. This has to be an ASSERT, as the
    // loop below reads rows up to 19.
    ASSERT_EQ(page.view.StringGrid1.RowCount(), 21);
    for (int r = 1; r <= 19; ++r)
        EXPECT_EQ(xmlColumns(page, r), QString::fromUtf8(kXmlRows[r - 1])) << "XML row " << r;
    // Twelve separators stand for 13 empty cells, the full width of the XML grid.
    EXPECT_EQ(fx.f->xmlRow(20), QString(12, QLatin1Char(';')));

    // The same layout as the XML grid: header, 16 sales and an empty closing row make 18.
    ASSERT_EQ(page.view.StringGrid2.RowCount(), kBookSales + 2);
    for (int r = 1; r <= kBookSales; ++r)
        EXPECT_EQ(fx.f->bookRow(r), QString::fromUtf8(kBookRows[r - 1])) << "book row " << r;
    EXPECT_EQ(fx.f->bookRow(kBookSales + 1), QString(17, QLatin1Char(';')));

    // Compares text and order together, so an extra, missing or moved log line fails here.
    EXPECT_EQ(page.view.Memo1, kLog);

    // The figures can be recomputed from the two tables. LBTotNFCe adds the document values,
    // 1643,73, and LBTotalNFCeBD the database values: 1,00 less for 1002 and 5,00 less for 1004
    // give 1637,73. LBContDif is 16 sales less 19 documents. Lbdesc is the documents' discounts,
    // 1,50 + 0,80. LBTot_5102 equals 1643,73 less the 12,00 under 5405 and the 3,00 of 1012
    // outside both buckets; it is the one value here written with a thousands separator.
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"LBContXML", "19"},
        {"LBContBD", "16"},
        {"LBContDif", "-3"},
        {"LBTotNFCe", "1643,73"},
        {"LBTotalLivroSaida", "1614,73"},
        {"LBDifXMLxLivro", "2,00"},
        {"LBTotalNFCeBD", "1637,73"},
        {"Lbdesc", "2,30"},
        {"LBTot_5102", "1.628,73"},
        {"LBTot_5405", "12,00"},
        {"Label3", "1,50"},
        {"Label22", "1,00"},
        {"LBNomeTerminal", "CAIXA01"},
        {"Label15", "1614,73"},
        {"Label18", "1612,73"},
        {"Label23", "2,00"},
        {"LBQtde", "1"},
        {"LBToltalNFCe", "1635,73"},
    };
    // The labels are found by the name the page gives them, so the names in the list must match
    // those strings exactly, including spellings such as LBToltalNFCe.
    for (const auto& [name, value] : labels)
        for (const auto& [labelName, label] : page.view.Labels())
            if (labelName == QLatin1String(name)) {
                EXPECT_EQ(label->Caption, QString::fromUtf8(value)) << name;
            }
    EXPECT_TRUE(page.view.Label21.Visible);
    EXPECT_TRUE(page.view.Label23.Visible);
    EXPECT_EQ(page.view.StatusPanel0, QStringLiteral("PADARIA SAO JOAO LTDA"));
    EXPECT_EQ(page.view.StatusPanel1, fx.pos->connectionName());
    // The stored period is part of a completed run; the tests of runs that stop early use the same
    // key to tell how far the run got.
    EXPECT_EQ(confValue("DATA_INI"), QStringLiteral("01/03/2026"));
    EXPECT_EQ(confValue("DATA_FIN"), QStringLiteral("31/03/2026"));
}

} // namespace

// The click is made here and not through fullRun() so that the messages can be checked before the
// grids: a run that stopped then fails with its own text instead of only a long list of differing
// cells.
TEST(Reconcile, FullRunCellByCell) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    fx.prepare();
    fx.f->page.Button3Click();
    EXPECT_TRUE(fx.f->messages().isEmpty()) << fx.f->messages().join(QLatin1Char('\n')).toStdString();
    expectFullRun(fx);
}

// The book's figures against the document's: a row is marked only where they truly differ.
TEST(Reconcile, OnlyTrueDifferencesAreMarked) {
    VEXILO_REQUIRE_FB_SERVER();
    const auto fx = fullRun();
    const NfcePage& page = fx->f->page;
    // Rows count from 1 below the header, so row 11 is kBookRows[10]. The expected text is column
    // 16, the discount difference, and column 17, the mark, joined by ";".
    struct Case {
        const char* what;
        int row;
        const char* number;
        const char* cells16and17;
    };
    // Two cases must stay unmarked and two must be marked. For 1014, 1,00 + 0,50 equals the
    // document's 1,50. For 1018, 0,50 + 0,50 - 0,80 leaves 0,20 although both totals are 9,00. For
    // 1002 the totals differ, 20,00 against 21,00, but column 16 stays empty because it holds
    // discount differences only.
    const Case cases[] = {
        {"item discount plus apportioned discount equal to the document's discount", 11, "1014", ";"},
        {"an item under another CFOP counted in the sale's total as in the document's", 9, "1012", ";"},
        {"a discount unlike the document's while the totals agree: (5) + (6) - (14)", 15, "1018", "0,20;<- DIF"},
        {"a total unlike the document's while the discounts agree", 3, "1002", ";<- DIF"},
    };
    for (const Case& c : cases) {
        // The number is checked first, so a change in the row order shows up as such and not as a
        // puzzling difference in the marks.
        EXPECT_EQ(page.view.StringGrid2.Cells(0, c.row), QString::fromLatin1(c.number)) << c.what;
        EXPECT_EQ(bookCells(page, c.row, {16, 17}), QString::fromUtf8(c.cells16and17)) << c.what;
    }
    // "Desc" and "Rat. Desc" stay apart in the grid and in the totals under them.
    EXPECT_EQ(bookCells(page, 15, {5, 6, 14}), QStringLiteral("0,50;0,50;        0,80"));
    EXPECT_EQ(page.view.Label3.Caption, QStringLiteral("1,50"));
    EXPECT_EQ(page.view.Label22.Caption, QStringLiteral("1,00"));
    // "Tot Produto" covers every item; columns 1 to 4 still show the buckets only.
    EXPECT_EQ(bookCells(page, 9, {1, 2, 3, 4, 7}), QStringLiteral("5102;5,00;;;8,00"));
}

TEST(Reconcile, TwoSalesWithOneNumberGiveOneRowOfOneSaleEach) {
    VEXILO_REQUIRE_FB_SERVER();
    const auto fx = fullRun();
    const NfcePage& page = fx->f->page;
    // Sales 1009 of 3,00 and 6,00, each with its own item, both set against the one document.
    EXPECT_EQ(bookCells(page, 5, {0, 2, 7, 15, 17}), QStringLiteral("1009;3,00;3,00;        3,00;"));
    EXPECT_EQ(bookCells(page, 6, {0, 2, 7, 15, 17}), QStringLiteral("1009;6,00;6,00;        3,00;<- DIF"));
    // The count is of sales, not of distinct numbers: the 16 rows carry 14 different numbers.
    EXPECT_EQ(page.view.LBContBD.Caption, QStringLiteral("16")) << "every sale of the book counted once";
    // The book total holds each sale once: 3,00 + 6,00 for the number 1009.
    Amount bookTotal;
    // Column 9 holds the document's number and is empty where none was found. Skipping those rows
    // leaves out the two sales 1015, so the 1622,73 of column 7 drops by 6,00 + 2,00 to the
    // 1614,73 of the label. Every row that remains must have a parsable amount in column 7, since
    // the result is dereferenced directly.
    for (int r = 1; r <= kBookSales; ++r)
        if (!page.view.StringGrid2.Cells(9, r).isEmpty())
            bookTotal += *regional::parseAmount(page.view.StringGrid2.Cells(7, r));
    EXPECT_EQ(regional::formatPlain2(bookTotal), page.view.LBTotalLivroSaida.Caption);
    EXPECT_EQ(page.view.LBTotalLivroSaida.Caption, QStringLiteral("1614,73"));

    // The log says so when the second sale's row is reached, before that row's search.
    const QStringList& log = page.view.Memo1;
    // Two sales give one line: the first sale of a number is not reported, only the one that
    // repeats it.
    EXPECT_EQ(log.count(QStringLiteral("NFC-e em duplicidade no livro: 1009")), 1);
    const qsizetype first1015 = log.indexOf(QStringLiteral("XML não encontrado:  NFCe:1015     Valor: 6,00"));
    const qsizetype repeated1015 = log.indexOf(QStringLiteral("NFC-e em duplicidade no livro: 1015"));
    const qsizetype second1015 = log.indexOf(QStringLiteral("XML não encontrado:  NFCe:1015     Valor: 2,00"));
    EXPECT_GE(first1015, 0);
    // The three positions must be neighbours: missing document of the first sale, notice of the
    // repeated number, missing document of the second. Since first1015 is at least 0, a missing
    // line (-1) fails these equalities too.
    EXPECT_EQ(repeated1015, first1015 + 1);
    EXPECT_EQ(second1015, repeated1015 + 1);
}

TEST(Reconcile, TheScanOfTheRunEndsWithTheFocusOnDTi) {
    VEXILO_REQUIRE_FB_SERVER();
    const auto fx = fullRun();
    // Kinds and texts are kept in two parallel lists in call order, so one index means the same
    // host call in both and positions can be compared as moments in the run.
    std::vector<HeadlessHost::Kind> kinds;
    std::vector<QString> texts;
    for (const auto& c : fx->f->host.Calls()) {
        kinds.push_back(c.kind);
        texts.push_back(c.text);
    }
    // Gives the first matching call, or -1 when there is none. The cast makes both returns int,
    // which a lambda without a declared return type needs.
    const auto at = [&](HeadlessHost::Kind kind, const QString& text) {
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == kind && texts[i] == text)
                return static_cast<int>(i);
        return -1;
    };
    const int scan = at(HeadlessHost::Kind::Status, QStringLiteral("Aguarde, alimentando tabela com dados dos XMLs"));
    const int focus = at(HeadlessHost::Kind::Focus, QStringLiteral("DTi"));
    const int compare = at(HeadlessHost::Kind::Status, QStringLiteral("Aguarde, comparando com banco de dados"));
    // Only the scan needs a check of its own: the focus must come after it and the comparison
    // after the focus, so a -1 for either of those fails the next two lines.
    ASSERT_GE(scan, 0);
    EXPECT_GT(focus, scan);
    EXPECT_LT(focus, compare);
    // The text is left out of this count, so a focus call to any other control would fail it as
    // well.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), HeadlessHost::Kind::Focus), 1);
}

TEST(Reconcile, SecondRunGivesTheSameResult) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    fx.prepare();
    fx.f->page.Button3Click();
    fx.f->page.Button3Click();
    // The comparison grid is cleared (more than three rows) but keeps its row count, and grows again.
    EXPECT_EQ(fx.f->page.view.StringGrid2.RowCount(), 2 * kBookSales + 2);
    EXPECT_EQ(fx.f->bookRow(1), QString::fromUtf8(kBookRows[0]));
    // Equality with a single kLog shows that the log was emptied at the start of the second run
    // rather than continued.
    EXPECT_EQ(fx.f->page.view.Memo1, kLog);
}

TEST(Reconcile, UserWithOnlySelectRightsRunsTheSame) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    // The process id keeps test processes running side by side on one server from altering or
    // dropping each other's user.
    const QString user = QStringLiteral("VEXILO_RO_%1").arg(QCoreApplication::applicationPid());
    fx.pos->exec(QStringLiteral("create or alter user %1 password 'somente1'").arg(user));
    // Drops the user when the test ends, also when an assertion leaves it early. The object is
    // declared after fx and so is destroyed before it, while the database it refers to still
    // exists.
    struct DropUser {
        testsupport::FbTestDatabase& db;
        QString user;
        ~DropUser() {
            try {
                db.exec(QStringLiteral("drop user %1").arg(user));
            } catch (...) {
                // A destructor must not throw; a user left behind carries the process id only.
            }
        }
    } dropUser{*fx.pos, user};
    // Select on these four tables is the only right granted on the tables, so a run that starts to
    // write to one of them, or to read another table, fails here.
    for (const char* table : {"vendas", "itens_venda", "cliente", "usuario"})
        fx.pos->exec(QStringLiteral("grant select on %1 to %2").arg(QString::fromLatin1(table), user));
    // The credentials have to be replaced before the click, as the run connects with what
    // DB_FRENTE holds at that time.
    fx.f->dm.DB_FRENTE.setUserName(user);
    fx.f->dm.DB_FRENTE.setPassword(QStringLiteral("somente1"));
    fx.writeDocuments();
    fx.prepare();
    fx.f->page.Button3Click();
    EXPECT_TRUE(fx.f->messages().isEmpty()) << fx.f->messages().join(QLatin1Char('\n')).toStdString();
    expectFullRun(fx);
}

TEST(Reconcile, CancelBetweenTwoSales) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    fx.prepare();
    // "&Sair" clicked while the second sale is shown.
    fx.f->host.onStatus = [&fx](const QString& text) {
        if (text == QStringLiteral("Comparando Livro de Saída: 1001"))
            fx.f->page.Cancel();
    };
    fx.f->page.Button3Click();
    const auto& calls = fx.f->host.Calls();
    std::vector<HeadlessHost::Call> boxes;
    for (const auto& c : calls)
        if (c.kind == HeadlessHost::Kind::Box)
            boxes.push_back(c);
    // Cancelling is reported by one box with a caption of its own, not by the plain messages that
    // the stopped runs below produce.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Processo cancelado pelo usuário!"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("::: Cancelado pelo usuário :::"));
    EXPECT_EQ(boxes[0].icon, PageHost::Icon::Error);
    EXPECT_EQ(fx.f->bookRow(1), QString::fromUtf8(kBookRows[0]));
    EXPECT_EQ(fx.f->bookRow(2), QString::fromUtf8(kBookRows[1]));
    EXPECT_EQ(fx.f->bookRow(3), QString(17, QLatin1Char(';')));
    // No summary; the period total still follows.
    EXPECT_EQ(fx.f->page.view.LBContBD.Caption, QStringLiteral("0"));
    EXPECT_EQ(fx.f->page.view.Label15.Caption, QStringLiteral("0,00"));
    EXPECT_EQ(fx.f->page.view.Memo1.last(), QStringLiteral("Valor total da NFC-e.: 1635,73"));
    // Six lines against the twelve of a full run, with the period total still the last of them.
    EXPECT_EQ(fx.f->page.view.Memo1.size(), 6);
}

TEST(Reconcile, GridNeverLoadedStopsTheRun) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.prepare();
    // No documents were written and the folder is emptied after prepare(), so the click finds an
    // XML grid without any document.
    fx.f->page.setFolder(QString());
    fx.f->page.Button3Click();
    EXPECT_EQ(fx.f->messages(), QStringList{QStringLiteral("XML não carregado no GRID, VERIFIQUE!")});
    expectErrorIcons(fx.f->host);
    EXPECT_FALSE(fx.f->page.view.RunCompleted);
    // This check comes before the period is stored, unlike the date checks in
    // BadPeriodStopsAfterStoringIt.
    EXPECT_TRUE(confValue("DATA_INI").isEmpty());
}

TEST(Reconcile, EmitterOfAnotherCompanyStopsTheRun) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx(QStringLiteral("98.765.432/0001-10"));
    fx.writeDocuments();
    fx.prepare();
    fx.f->page.Button3Click();
    // Both names in the message are the same, so the mismatch cannot come from the company name;
    // the number passed to the fixture is what sets this test apart from a full run.
    EXPECT_EQ(fx.f->messages(),
              QStringList{QStringLiteral("Diferença XML Emitente x Empresa \r\rEmitente XML.: "
                                         "PADARIA SAO JOAO LTDA\rEmpresa KERU.: PADARIA SAO JOAO LTDA")});
    expectErrorIcons(fx.f->host);
    EXPECT_FALSE(fx.f->page.view.RunCompleted);
    EXPECT_TRUE(confValue("DATA_INI").isEmpty());
}

TEST(Reconcile, BadPeriodStopsAfterStoringIt) {
    VEXILO_REQUIRE_FB_SERVER();
    // Each pass spoils one date and leaves the other valid, so each of the two messages is reached
    // by its own cause. The fixture is built inside the loop so that messages of the first pass
    // cannot show up in the second.
    for (const bool badStart : {true, false}) {
        ReconcileFixture fx;
        fx.writeDocuments();
        fx.prepare();
        (badStart ? fx.f->page.input.DTi : fx.f->page.input.DTf) = QDate();
        fx.f->page.Button3Click();
        EXPECT_EQ(fx.f->messages(), QStringList{badStart ? QStringLiteral("Data inicial inválida")
                                                         : QStringLiteral("Data final inválida")});
        expectErrorIcons(fx.f->host);
        EXPECT_FALSE(fx.f->page.view.RunCompleted);
        // The period is stored before it is validated, so the key is filled even when the start
        // date itself is the invalid one. The empty log shows that the run stopped before
        // comparing.
        EXPECT_FALSE(confValue("DATA_INI").isEmpty());
        EXPECT_TRUE(fx.f->page.view.Memo1.isEmpty());
    }
}

TEST(Reconcile, UnreachableDatabaseShowsTheServersMessage) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    fx.prepare();
    // Changed after prepare(), so the run must take the address from the terminal's row at the
    // click. The host is the real test server and only the path is wrong, which makes the server
    // itself answer with the error.
    fx.f->dm.DSTerminal.rows[0].ENDERECO = testsupport::fbHost() + QStringLiteral(":/no/such/frente.fdb");
    fx.f->page.Button3Click();
    // The wording belongs to the database server, so only the presence of one non-empty message is
    // checked. The ASSERT guards the access to element 0.
    ASSERT_EQ(fx.f->messages().size(), 1);
    EXPECT_FALSE(fx.f->messages()[0].isEmpty());
    expectErrorIcons(fx.f->host);
    // The failure must arrive as an ordinary message; nothing may go through the host's separate
    // Error kind.
    EXPECT_TRUE(fx.f->host.Texts(HeadlessHost::Kind::Error).empty());
    EXPECT_FALSE(fx.f->page.view.RunCompleted);
    // The address appears in the status bar even though connecting failed, while the verdict
    // column of the first document stays empty because no comparison took place.
    EXPECT_EQ(fx.f->page.view.StatusPanel1, fx.f->dm.DSTerminal.rows[0].ENDERECO);
    EXPECT_EQ(fx.f->page.view.StringGrid1.Cells(6, 1), QString());
}

TEST(CliReconcile, PrintsTheLogAndTheLabelsAndWritesBothGrids) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    // The child process has no access to the fixture's objects, so it must find the back-office
    // database through the settings file. This has to be written before the process starts.
    IniFile(paths::confIni())
        .WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), fx.backOffice->connectionName());
    QTemporaryDir out;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the child at the fixture's home, where it reads the settings just written. The UTF-8
    // locale below matters because the output is decoded as UTF-8 and contains accented text.
    env.insert(QStringLiteral("VEXILO_HOME"), fx.f->home());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEXILO_CLI),
            {QStringLiteral("reconcile"), QStringLiteral("--terminal"), QStringLiteral("CAIXA01"),
             QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
             QStringLiteral("31/03/2026"), QStringLiteral("--folder"), fx.folder.path(), QStringLiteral("--out"),
             out.path()});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The output ends with a line feed, so the split yields an empty last element. takeLast() both
    // checks and removes it; the loop below relies on the last remaining element being a real
    // line.
    ASSERT_EQ(lines.takeLast(), QString());
    // After the labels, the walk from the folder's total to the period total, which closes.
    QStringList walk;
    while (!lines.isEmpty() && lines.last().startsWith(QLatin1String("Conciliacao;")))
        walk.prepend(lines.takeLast());
    ASSERT_FALSE(walk.isEmpty());
    EXPECT_EQ(walk.first(),
              QStringLiteral("Conciliacao;CAIXA01;total-xml;Total NFCe xml (documentos da pasta);19;1643,73"));
    // Fields count from 0 in section(), so 5 is the amount after the prefix, terminal, key,
    // description and count. value(0) gives an empty string when no line matches, which fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(walk.filter(QStringLiteral(";total-bd-geral;Total BD Geral NFCe;")).value(0).section(QLatin1Char(';'), 5),
              QStringLiteral("1635,73"));
    EXPECT_EQ(walk.last(), QStringLiteral("Conciliacao;CAIXA01;nao-explicado;Não explicado;0;0,00"))
        << walk.join(QLatin1Char('\n')).toStdString();
    // The command line prints the same log as the window, followed by the labels as name=value in
    // the order of the list in expectFullRun.
    QStringList expected = kLog;
    expected << QStringLiteral("LBContXML=19") << QStringLiteral("LBContBD=16") << QStringLiteral("LBContDif=-3")
             << QStringLiteral("LBTotNFCe=1643,73") << QStringLiteral("LBTotalLivroSaida=1614,73")
             << QStringLiteral("LBDifXMLxLivro=2,00") << QStringLiteral("LBTotalNFCeBD=1637,73")
             << QStringLiteral("Lbdesc=2,30") << QStringLiteral("LBTot_5102=1.628,73")
             << QStringLiteral("LBTot_5405=12,00") << QStringLiteral("Label3=1,50") << QStringLiteral("Label22=1,00")
             << QStringLiteral("LBNomeTerminal=CAIXA01") << QStringLiteral("Label15=1614,73")
             << QStringLiteral("Label18=1612,73") << QStringLiteral("Label23=2,00") << QStringLiteral("LBQtde=1")
             << QStringLiteral("LBToltalNFCe=1635,73");
    EXPECT_EQ(lines, expected);

    // Both grid files as the program's own CSV files: UTF-8 with a byte-order mark, ";", CR LF.
    QFile book(QDir(out.path()).filePath(QStringLiteral("comparison-grid.csv")));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    const QByteArray bookBytes = book.readAll();
    // The mark is asserted first because mid(3) below cuts off its three bytes without looking at
    // them.
    ASSERT_TRUE(bookBytes.startsWith("\xEF\xBB\xBF"));
    const QStringList bookLines = QString::fromUtf8(bookBytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(bookLines.size(), kBookSales + 3); // header, the sales, the empty row, the end of the last line
    EXPECT_EQ(bookLines[0],
              QStringLiteral("NFCe BD;5102;Vr 5102;5405;Vr 5405;Desc;Rat. Desc;Tot Produto;;NFCe XML;5102;"
                             "Vr 5102;5405;vr 5405;Desc;Tot Produto;;DIF"));
    EXPECT_EQ(bookLines[11], QString::fromUtf8(kBookRows[10]));
    QFile xml(QDir(out.path()).filePath(QStringLiteral("xml-grid.csv")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray xmlBytes = xml.readAll();
    ASSERT_TRUE(xmlBytes.startsWith("\xEF\xBB\xBF"));
    const QStringList xmlLines = QString::fromUtf8(xmlBytes.mid(3)).split(QStringLiteral("\r\n"));
    // The 21 grid rows, including the header and the empty last one, plus the empty piece after
    // the final CR LF.
    ASSERT_EQ(xmlLines.size(), 22);
    EXPECT_EQ(xmlLines[0], QStringLiteral("Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML;Chave;Conf.;Vr BD;Vr Dif;"
                                          "     5102;vr 5102;5405;vr 5405"));
    EXPECT_EQ(confValue("DATA_FIN"), QStringLiteral("31/03/2026"));
}

#ifndef Q_OS_WIN
// Another user planted a link at a grid file's name in the output folder: the write is refused
// with the reason, and the file the link points to is not touched.
TEST(CliReconcile, ALinkPlantedAtAGridFilesNameIsRefused) {
    VEXILO_REQUIRE_FB_SERVER();
    ReconcileFixture fx;
    fx.writeDocuments();
    IniFile(paths::confIni())
        .WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), fx.backOffice->connectionName());
    // Each grid file is tried on its own with a fresh output folder, so a refusal for one name
    // cannot stand in for the other.
    for (const QString& name : {QStringLiteral("xml-grid.csv"), QStringLiteral("comparison-grid.csv")}) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir out, other;
        const QString target = other.filePath(QStringLiteral("root-only"));
        {
            // The inner block closes the file before the link is made, so its content is on disk
            // when the child runs and can be compared afterwards.
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("secret");
        }
        ASSERT_TRUE(QFile::link(target, QDir(out.path()).filePath(name)));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEXILO_HOME"), fx.f->home());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VEXILO_CLI),
                {QStringLiteral("reconcile"), QStringLiteral("--terminal"), QStringLiteral("CAIXA01"),
                 QStringLiteral("--from"), QStringLiteral("01/03/2026"), QStringLiteral("--to"),
                 QStringLiteral("31/03/2026"), QStringLiteral("--folder"), fx.folder.path(), QStringLiteral("--out"),
                 out.path()});
        ASSERT_TRUE(p.waitForFinished(120000));
        // Reading standard error empties the buffer, so the text is kept in a variable for the
        // three checks that use it.
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(name)) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("link simbólico"))) << err.toStdString();
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("secret"));
    }
}
#endif

// Needs no database server, and so has no VEXILO_REQUIRE_FB_SERVER(): the home folder is empty and
// the program stops at the missing Conf.ini.
TEST(CliReconcile, StartUpFailureGivesErro001) {
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXILO_HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEXILO_CLI),
            {QStringLiteral("reconcile"), QStringLiteral("--terminal"), QStringLiteral("X"), QStringLiteral("--from"),
             QStringLiteral("01/03/2026"), QStringLiteral("--to"), QStringLiteral("31/03/2026")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    // The cause the window shows below the message: here, the missing settings file.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              QStringLiteral("::: ERRO 001 ::: Não foi possível conectar no Banco!\nO arquivo de configurações ") +
                  QDir(home.path()).filePath(QStringLiteral("Conf.ini")) +
                  QStringLiteral(" não existe: crie-o com o caminho do banco da retaguarda em Caminho_Dados, na "
                                 "seção [DADOS].\n"));
    // The error goes to standard error alone, so a script that reads the result lines gets nothing
    // it could take for one.
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}
