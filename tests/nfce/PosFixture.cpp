/*
 * Builds a back-office and a point-of-sale database from SQL scripts, plus a folder of documents
 * to reconcile with them. kSales and kItems hold the sales and are turned into insert statements,
 * while writeDocuments() holds the document side; the two are tied only by the sale's number, so a
 * changed amount must be checked in both. The constructor creates both databases and opens the
 * page's back-office connection. A test then calls prepare() to show the page and set its folder
 * and period, and writeDocuments() to fill that folder.
 */
#include "tests/nfce/PosFixture.h"

#include "db/DataModule.h"
#include "db/Schemas.h"

namespace nfcetest {

// The schema comes first because the inserts need its tables. Both arguments are appended as they
// are, so `terminals` must end with a semicolon or it would run into `empresa`.
QString backOfficeScript(const QString& terminals, const QString& empresa) {
    return db::schemas::backOffice() + terminals + empresa;
}

namespace {

// `cod` identifies the sale and links its items; `num` may repeat, as 1009 and 1015 do. The total
// is kept as text so that 10.004 reaches the database with its third decimal.
struct Sale {
    int cod, num;
    const char* aut;
    bool protocol;
    int offline, cancelled;
    const char* total;
    int cli, usu;
};

// One sale per case of the reconciliation.
const Sale kSales[] = {
    {1, 1001, "2026-03-01 00:10:00", true, 0, 0, "10.00", 1, 1},  // equal totals
    {2, 1002, "2026-03-02 10:00:00", true, 0, 0, "20.00", 1, 1},  // different totals
    {3, 1003, "2026-03-03 10:00:00", true, 0, 0, "10.004", 1, 1}, // more decimals, equal when rounded
    {4, 1004, "2026-03-04 10:00:00", false, 0, 0, "5.00", 1, 1},  // no protocol
    {5, 1005, "2026-03-05 10:00:00", true, 0, 1, "7.00", 1, 1},   // cancelled
    {6, 1006, "2026-03-06 10:00:00", true, 1, 0, "8.00", 1, 1},   // offline
    {7, 1007, "2026-03-07 10:00:00", true, 0, 0, "9.00", 99, 1},  // no customer row
    {8, 1008, "2026-03-08 10:00:00", true, 0, 0, "4.00", 1, 99},  // no user row
    {9, 1009, "2026-03-09 10:00:00", true, 0, 0, "3.00", 1, 1},   // two sales with one number
    {10, 1009, "2026-03-09 11:00:00", true, 0, 0, "6.00", 1, 1},
    {11, 1010, "2026-03-10 10:00:00", true, 0, 0, "10.00", 1, 1}, // items under 5101 and 5102
    {12, 1011, "2026-03-11 10:00:00", true, 0, 0, "12.00", 1, 1}, // 5405
    {13, 1012, "2026-03-12 10:00:00", true, 0, 0, "8.00", 1, 1},  // an item under another CFOP
    {14, 1013, "2026-03-13 10:00:00", true, 0, 0, "5.00", 1, 1},  // a cancelled item
    {15, 1014, "2026-03-14 10:00:00", true, 0, 0, "8.50", 1, 1},  // item and apportioned discount, as the document
    {16, 1015, "2026-03-15 10:00:00", true, 0, 0, "6.00", 1, 1},  // no document
    {22, 1015, "2026-03-15 11:00:00", true, 0, 0, "2.00", 1, 1},  // the same number again, no document
    {17, 123, "2026-03-16 10:00:00", true, 0, 0, "2.00", 1, 1},   // number contained in 1123
    {18, 1123, "2026-03-17 10:00:00", true, 0, 0, "11.23", 1, 1},
    {19, 1016, "2026-03-31 23:30:00", true, 0, 0, "1500.00", 1, 1}, // bucket of 1 000 or more; last day
    {20, 1017, "2026-04-01 08:00:00", true, 0, 0, "1.00", 1, 1},    // outside the period
    {21, 1018, "2026-03-18 10:00:00", true, 0, 0, "9.00", 1, 1},    // discount unlike the document's
};

// `cod` is the sale's code, not the item's own; pointOfSaleScript() numbers the items itself.
// Several rows may share one sale.
struct SaleItem {
    int cod;
    const char* cfop;
    const char* quant;
    const char* valor;
    const char* desconto;
    const char* rateio;
    int cancelado;
};

// Each sale's total equals the sum of quant x valor less both discounts over its items that are
// not cancelled. Sale 1 is 2 x 5.00 = 10.00, sale 15 is 10.00 - 1.00 - 0.50 = 8.50, and sale 14
// stays at 5.00 because its item of 2.00 is cancelled. Keep this when changing a row, or a sale
// will show a difference that its case does not intend.
const SaleItem kItems[] = {
    {1, "5102", "2", "5.00", "0", "0", 0},   {2, "5102", "1", "20.00", "0", "0", 0},
    {3, "5102", "1", "10.004", "0", "0", 0}, {4, "5102", "1", "5.00", "0", "0", 0},
    {5, "5102", "1", "7.00", "0", "0", 0},   {6, "5102", "1", "8.00", "0", "0", 0},
    {7, "5102", "1", "9.00", "0", "0", 0},   {8, "5102", "1", "4.00", "0", "0", 0},
    {9, "5102", "1", "3.00", "0", "0", 0},   {10, "5102", "1", "6.00", "0", "0", 0},
    {11, "5101", "1", "6.00", "0", "0", 0},  {11, "5102", "1", "4.00", "0", "0", 0},
    {12, "5405", "1", "12.00", "0", "0", 0}, {13, "5102", "1", "5.00", "0", "0", 0},
    {13, "5949", "1", "3.00", "0", "0", 0},  {14, "5102", "1", "5.00", "0", "0", 0},
    {14, "5102", "1", "2.00", "0", "0", 1},  {15, "5102", "1", "10.00", "1.00", "0.50", 0},
    {16, "5102", "1", "6.00", "0", "0", 0},  {17, "5102", "1", "2.00", "0", "0", 0},
    {18, "5102", "1", "11.23", "0", "0", 0}, {19, "5102", "1", "1500.00", "0", "0", 0},
    {20, "5102", "1", "1.00", "0", "0", 0},  {21, "5102", "1", "10.00", "0.50", "0.50", 0},
    {22, "5102", "1", "2.00", "0", "0", 0},
};

} // namespace

// Only customer 1 and user 1 get a row. Sales 7 and 8 refer to 99, which has none, so the tables
// must accept such a reference.
QString pointOfSaleScript() {
    QString s =
        db::schemas::pointOfSale() + QStringLiteral("insert into cliente (cod_cli, nome_cli) values (1, 'CONSUMIDOR');"
                                                    "insert into usuario (cod_usu, nome_usu) values (1, 'CAIXA');");
    // The protocol brings its own quotes because null has to stand without them. `cancelled` fills
    // two columns, one as a number and one as S or N. Sales that share a number also share the key
    // from keyOf().
    for (const Sale& v : kSales)
        s +=
            QStringLiteral("insert into vendas (cod_ven, nfce_num, NFCE_DATA_AUT, NFCE_PROTOCOLO, chave_nfce, offline, "
                           "cancelada_ven, nfce_cancelada, total_ven, cod_cli, cod_usu) "
                           "values (%1, %2, '%3', %4, '%5', %6, %7, '%8', %9, %10, %11);")
                .arg(v.cod)
                .arg(v.num)
                .arg(QString::fromLatin1(v.aut))
                .arg(v.protocol ? QStringLiteral("'135260000000001'") : QStringLiteral("null"))
                .arg(keyOf(v.num))
                .arg(v.offline)
                .arg(v.cancelled)
                .arg(v.cancelled ? QStringLiteral("S") : QStringLiteral("N"))
                .arg(QString::fromLatin1(v.total))
                .arg(v.cli)
                .arg(v.usu);
    // Chained arg() calls replace the lowest marker left, so %8 is filled last although it stands
    // first in the values. The call with five arguments covers %2 to %6; a new column must keep
    // markers and calls in step.
    int codItem = 0;
    for (const SaleItem& i : kItems)
        s += QStringLiteral("insert into itens_venda (cod_item, cod_ven, CFOP_VENDAS_CF_EST_V, quant, valor, desconto, "
                            "RATEIO_VALORDESC, cancelado) values (%8, %1, '%2', %3, %4, %5, %6, %7);")
                 .arg(i.cod)
                 .arg(QString::fromLatin1(i.cfop), QString::fromLatin1(i.quant), QString::fromLatin1(i.valor),
                      QString::fromLatin1(i.desconto), QString::fromLatin1(i.rateio))
                 .arg(i.cancelado)
                 .arg(++codItem);
    return s;
}

// The point-of-sale database has to exist first, since its connection name is written into the
// TERMINAL row through which the back office refers to it.
ReconcileFixture::ReconcileFixture(const QString& cpfCgc) {
    pos = std::make_unique<testsupport::FbTestDatabase>(QStringLiteral("frente"), pointOfSaleScript());
    backOffice = std::make_unique<testsupport::FbTestDatabase>(
        QStringLiteral("retaguarda"),
        backOfficeScript(
            QStringLiteral(
                "insert into TERMINAL (TERMINAL, ENDERECO, DESATIVAR, NREG) values ('CAIXA01', '%1', 'NAO', 1);")
                .arg(pos->connectionName()),
            QStringLiteral("insert into EMPRESA (CODIGO, NOME, CPF_CGC) values (1, 'PADARIA SAO JOAO LTDA', '%1');")
                .arg(cpfCgc)));
    // The page is made once both databases stand, and its back-office connection is configured
    // before it is opened.
    f = std::make_unique<PageFixture>();
    backOffice->configure(f->dm.IbConexaoNFe);
    f->dm.IbConexaoNFe.open();
}

ReconcileFixture::~ReconcileFixture() {
    // Resetting the page here closes its connections before the databases go, whatever order the
    // members are declared in.
    f.reset();
}

void ReconcileFixture::writeDocuments() {
    struct D {
        const char* file;
        int n;
        std::vector<Item> items;
        const char *vProd, *vDesc, *vNF;
    };
    // Number 1002 is 21.00 against a sale of 20.00, and 1014 has the discount 1.50 that its sale
    // splits into 1.00 and 0.50. The prefix "a-" puts 1123 before 123 in name order, so a search
    // that accepted a contained number would meet the wrong file first.
    const D docs[] = {
        {"a-000001123.xml", 1123, {Item("5102", "11.23")}, "11.23", "0.00", "11.23"},
        {"n-000000123.xml", 123, {Item("5102", "2.00")}, "2.00", "0.00", "2.00"},
        {"n-000001001.xml", 1001, {Item("5102", "10.00")}, "10.00", "0.00", "10.00"},
        {"n-000001002.xml", 1002, {Item("5102", "21.00")}, "21.00", "0.00", "21.00"},
        {"n-000001003.xml", 1003, {Item("5102", "10.00")}, "10.00", "0.00", "10.00"},
        {"n-000001004.xml", 1004, {Item("5102", "5.00")}, "5.00", "0.00", "5.00"},
        {"n-000001005.xml", 1005, {Item("5102", "7.00")}, "7.00", "0.00", "7.00"},
        {"n-000001006.xml", 1006, {Item("5102", "8.00")}, "8.00", "0.00", "8.00"},
        {"n-000001007.xml", 1007, {Item("5102", "9.00")}, "9.00", "0.00", "9.00"},
        {"n-000001008.xml", 1008, {Item("5102", "4.00")}, "4.00", "0.00", "4.00"},
        {"n-000001009.xml", 1009, {Item("5102", "3.00")}, "3.00", "0.00", "3.00"},
        {"n-000001010.xml", 1010, {Item("5101", "6.00"), Item("5102", "4.00")}, "10.00", "0.00", "10.00"},
        {"n-000001011.xml", 1011, {Item("5405", "12.00")}, "12.00", "0.00", "12.00"},
        {"n-000001012.xml", 1012, {Item("5102", "5.00"), Item("5949", "3.00")}, "8.00", "0.00", "8.00"},
        {"n-000001013.xml", 1013, {Item("5102", "5.00")}, "5.00", "0.00", "5.00"},
        {"n-000001014.xml", 1014, {Item("5102", "10.00", "1.50")}, "10.00", "1.50", "8.50"},
        {"n-000001016.xml", 1016, {Item("5102", "1500.00")}, "1500.00", "0.00", "1500.00"},
        {"n-000001017.xml", 1017, {Item("5102", "1.00")}, "1.00", "0.00", "1.00"},
        // The same net total as sale 1018, from another price and a discount of 0,80 against 1,00.
        {"n-000001018.xml", 1018, {Item("5102", "9.80", "0.80")}, "9.80", "0.80", "9.00"},
    };
    // Only number, items and totals are set; the other fields keep the defaults of Doc and do not
    // follow the sale.
    for (const D& d : docs) {
        Doc doc;
        doc.nNF = d.n;
        doc.items = d.items;
        doc.vProd = QString::fromLatin1(d.vProd);
        doc.vDesc = QString::fromLatin1(d.vDesc);
        doc.vNF = QString::fromLatin1(d.vNF);
        folder.write(QString::fromLatin1(d.file), nfceXml(doc));
    }
}

// Show() gets a fixed day, so the result does not depend on when the test runs. The period is set
// after it, so these dates stand whatever Show() put there. The default period takes in sale 1016
// of 31 March at 23:30 and leaves out 1017 of 1 April, so the last day has to count in full.
void ReconcileFixture::prepare(const QDate& from, const QDate& to) {
    NfcePage& page = f->page;
    page.Show(QDate(2026, 4, 10));
    page.setFolder(folder.path());
    page.input.DTi = from;
    page.input.DTf = to;
}

} // namespace nfcetest
