// The point-of-sale reads of a reconciliation: the set-based statements of FbPosBook against the
// per-sale statements of the reconciliation, on a month that holds every case, on the test server.
#include "tests/support/FbTestDatabase.h"

#include "db/FbPosBook.h"
#include "db/PosStatements.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <map>

using testsupport::FbTestDatabase;

// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One sale of the test month.
struct Sale {
    int cod;
    const char* num; // SQL literal: a number or null
    const char* aut; // NFCE_DATA_AUT
    bool protocol;
    bool key; // chave_nfce
    int offline, cancelled;
    const char* nfceCancelled;
    const char* total; // SQL literal
    int cli, usu;
};

// Every case of the reconciliation, with the sales stored in cod_ven order as the point of sale
// records them. Period: March 2026.
const Sale kSales[] = {
    {1, "1", "2026-03-01 00:00:00", true, true, 0, 0, "N", "10.00", 1, 1},  // first instant of the period
    {2, "2", "2026-03-02 10:00:00", true, true, 0, 0, "N", "20.004", 1, 1}, // more decimals
    {3, "3", "2026-03-02 11:00:00", true, true, 0, 0, "N", "7.50", 2, 2},
    {4, "4", "2026-03-03 10:00:00", false, true, 0, 0, "N", "5.00", 1, 1},     // no protocol
    {5, "5", "2026-03-04 10:00:00", true, true, 0, 1, "N", "7.00", 1, 1},      // cancelled sale
    {6, "6", "2026-03-04 11:00:00", true, true, 0, 0, "S", "7.00", 1, 1},      // cancelled NFC-e
    {7, "7", "2026-03-05 10:00:00", true, true, 1, 0, "N", "8.00", 1, 1},      // offline
    {8, "8", "2026-03-06 10:00:00", true, true, 0, 0, "N", "9.00", 99, 1},     // no customer row
    {9, "9", "2026-03-07 10:00:00", true, true, 0, 0, "N", "4.00", 1, 99},     // no user row
    {10, "10", "2026-03-08 10:00:00", true, true, 0, 0, "N", "3.00", 1, 1},    // two valid sales, one number
    {11, "11", "2026-03-08 11:00:00", true, false, 0, 0, "N", "6.00", 1, 1},   // no access key
    {12, "12", "2026-03-09 10:00:00", true, true, 0, 0, "N", "null", 1, 1},    // null total
    {13, "13", "2026-03-10 10:00:00", true, true, 0, 0, "N", "12.00", 1, 1},   // no items
    {14, "14", "2026-02-27 10:00:00", true, true, 0, 0, "N", "2.00", 1, 1},    // before the period
    {15, "15", "2026-03-31 23:59:59", true, true, 0, 0, "N", "15.00", 1, 1},   // last instant
    {16, "16", "2026-04-01 00:00:00", true, true, 0, 0, "N", "16.00", 1, 1},   // after the period
    {17, "20", "2026-03-11 10:00:00", true, true, 0, 1, "N", "5.00", 1, 1},    // cancelled, its number reused
    {18, "21", "2026-03-12 10:00:00", false, true, 0, 0, "N", "1.00", 1, 1},   // no protocol, number reused
    {19, nullptr, "2026-03-12 11:00:00", true, true, 0, 0, "N", "3.30", 1, 1}, // valid, without a number
    {20, "17", "2026-03-13 10:00:00", true, true, 0, 0, "N", "17.00", 1, 1},
    {21, "5000", "2026-03-14 10:00:00", true, true, 0, 0, "N", "50.00", 1, 1},      // far from the others
    {22, "900000000", "2026-03-15 10:00:00", true, true, 0, 0, "N", "90.00", 1, 1}, // nine digits
    {23, "18", "2026-03-16 10:00:00", true, true, 0, 0, "N", "18.00", 1, 1},
    {110, "10", "2026-03-20 10:00:00", true, true, 0, 0, "N", "4.00", 1, 1},  // number 10 again
    {112, "14", "2026-03-21 10:00:00", true, true, 0, 0, "N", "2.50", 1, 1},  // 14 again, in the period
    {117, "20", "2026-03-22 10:00:00", true, true, 0, 0, "N", "6.00", 1, 1},  // 20 again, valid
    {118, "21", "2026-03-22 11:00:00", true, true, 0, 0, "N", "1.50", 1, 1},  // 21 again, with a protocol
    {119, "18", "2026-03-23 10:00:00", true, true, 0, 0, "N", "18.50", 2, 1}, // 18 a third time below
    {120, "18", "2026-03-24 10:00:00", true, true, 1, 0, "N", "18.70", 1, 1}, // offline
};

struct SaleItem {
    int cod;
    const char* cfop; // SQL literal
    const char *quant, *valor, *desconto, *rateio;
    int cancelado;
};

const SaleItem kItems[] = {
    {1, "'5102'", "2", "5.00", "0", "0", 0},         {2, "'5102'", "1", "10.004", "0", "0", 0},
    {2, "'5405'", "3", "3.3333", "0.01", "0.02", 0}, // 9.9999 cut to 9.99
    {3, "'5101'", "1", "4.00", "0.50", "0", 0},      {3, "'5102'", "1", "4.00", "0", "0.25", 0},
    {3, "'5933'", "1", "0.25", "0", "0", 0}, // another CFOP
    {3, "null", "1", "0.25", "0", "0", 0},   // no CFOP
    {4, "'5102'", "1", "5.00", "0", "0", 0},         {5, "'5102'", "1", "7.00", "0", "0", 0},
    {6, "'5102'", "1", "7.00", "0", "0", 0},         {7, "'5102'", "1", "8.00", "0", "0", 0},
    {8, "'5102'", "1", "9.00", "0", "0", 0},         {9, "'5102'", "1", "4.00", "0", "0", 0},
    {10, "'5102'", "1", "3.00", "0", "0", 0},        {10, "'5102'", "1", "9.00", "0", "0", 1}, // cancelled item
    {11, "'5102'", "1", "6.00", "0", "0", 0},        {12, "'5405'", "2", "1.25", "0", "0", 0},
    {14, "'5102'", "1", "2.00", "0", "0", 0},        {15, "'5102'", "1", "15.00", "0", "0", 0},
    {16, "'5102'", "1", "16.00", "0", "0", 0},       {17, "'5102'", "1", "5.00", "0", "0", 0},
    {18, "'5102'", "1", "1.00", "0", "0", 0},        {19, "'5102'", "1", "3.30", "0", "0", 0},
    {20, "'5102'", "1", "17.00", "0", "0", 0},       {21, "'5102'", "1", "50.00", "0", "0", 0},
    {22, "'5405'", "1", "90.00", "0", "0", 0},       {23, "'5102'", "1", "18.00", "0", "0", 0},
    {110, "'5405'", "1", "4.00", "0", "0", 0},       {112, "'5102'", "1", "2.50", "0", "0", 0},
    {117, "'5102'", "1", "6.00", "0", "0", 0},       {118, "'5102'", "1", "1.50", "0", "0", 0},
    {119, "'5102'", "1", "18.50", "0", "0", 0},      {120, "'5102'", "1", "18.70", "0", "0", 0},
};

// The point-of-sale tables as the terminals' databases hold them (with their indexes), and the month.
QString monthScript() {
    QString s = QStringLiteral(
        "create table vendas (cod_ven integer not null primary key, nfce_num integer, NFCE_DATA_AUT timestamp, "
        "NFCE_PROTOCOLO varchar(20), chave_nfce varchar(44), offline smallint, cancelada_ven smallint, "
        "nfce_cancelada char(1), total_ven numeric(15,4), cod_cli integer, cod_usu integer);"
        "create table itens_venda (cod_ven integer, CFOP_VENDAS_CF_EST_V varchar(4), quant numeric(15,4), "
        "valor numeric(15,4), desconto numeric(15,4), RATEIO_VALORDESC numeric(15,4), cancelado smallint);"
        "create table cliente (COD_cli integer, nome_cli varchar(60));"
        "create table usuario (cod_usu integer, nome_usu varchar(30));"
        "insert into cliente values (1, 'CONSUMIDOR');"
        "insert into cliente values (2, 'JOSÉ');"
        "insert into usuario values (1, 'CAIXA');"
        "insert into usuario values (2, 'GERENTE');");
    for (const Sale& v : kSales)
        s += QStringLiteral("insert into vendas values (%1, %2, '%3', %4, %5, %6, %7, '%8', %9, %10, %11);")
                 .arg(v.cod)
                 .arg(v.num ? QString::fromLatin1(v.num) : QStringLiteral("null"))
                 .arg(QString::fromLatin1(v.aut))
                 .arg(v.protocol ? QStringLiteral("'135260000000001'") : QStringLiteral("null"))
                 .arg(v.key ? QStringLiteral("'3526031234567800019065001000000001100000001'") : QStringLiteral("null"))
                 .arg(v.offline)
                 .arg(v.cancelled)
                 .arg(QString::fromLatin1(v.nfceCancelled), QString::fromLatin1(v.total))
                 .arg(v.cli)
                 .arg(v.usu);
    for (const SaleItem& i : kItems)
        s += QStringLiteral("insert into itens_venda values (%1, %2, %3, %4, %5, %6, %7);")
                 .arg(i.cod)
                 .arg(QString::fromLatin1(i.cfop), QString::fromLatin1(i.quant), QString::fromLatin1(i.valor),
                      QString::fromLatin1(i.desconto), QString::fromLatin1(i.rateio))
                 .arg(i.cancelado);
    s += QStringLiteral("create index ix_vendas_nfce_num on vendas (nfce_num);"
                        "create index ix_itens_venda_cod_ven on itens_venda (cod_ven);");
    return s;
}

// The folder's numbers as the XML grid writes them: nine digits, zero-filled.
const char* const kFolderNumbers[] =
    {
        "000000001", "000000002", "000000003", "000000004", "000000005", "000000006", "000000007",
        "000000008", "000000009", "000000010", "000000011", "000000012", "000000013", "000000014",
        "000000015", "000000016", "000000017", "000000018", "000000019", "000000020", "000000021",
        "000000022", "000005000", "000006000", "900000000", "000000010", // a number twice in the folder
};

// Runs a statement given as text (the reconciliation's per-sale statements, values joined in) and
// hands each row to `row`.
template <class Row> void eachRow(db::FbConnection& c, db::FbTransaction& t, const QString& sql, Row row) {
    db::FbQuery q(c, t);
    q.setSQL(sql);
    q.open();
    for (; !q.eof(); q.next())
        row(q);
}

QString amountText(Amount a) {
    return a.toPlainString(4);
}

// An item group as text, for comparisons that print what differs.
QString groupText(const QString& cfop, Amount total, Amount desconto, Amount rateio) {
    return QStringLiteral("%1 %2 %3 %4").arg(cfop, amountText(total), amountText(desconto), amountText(rateio));
}

// The book statement as the sales book comparison sends it, period joined in day.month.year.
QString perRowBook(const QString& from, const QString& to) {
    return QStringLiteral("select c.nfce_num, c.NFCE_DATA_AUT, cl.nome_cli, (total_ven)vTotal, u.nome_usu from vendas "
                          "c inner join cliente cl on cl.COD_cli=c.cod_cli inner join usuario u on "
                          "u.cod_usu=c.cod_usu where c.chave_nfce is not null and offline=0 and c.chave_nfce is not "
                          "null and cancelada_ven = 0 and nfce_cancelada= 'N' and CAST(NFCE_DATA_AUT AS DATE) >= '") +
           from + QStringLiteral("' and CAST(NFCE_DATA_AUT AS DATE) <= '") + to +
           QStringLiteral("' and NFCE_PROTOCOLO is not null order by 1");
}

// The item statement of one sale, bound by the sale's own cod_ven.
QString perRowItems(qint64 codVen) {
    return QStringLiteral("select NFCE_NUM, (i.CFOP_VENDAS_CF_EST_V) as CFOP, "
                          "sum(trunc(i.quant*i.valor,2)-i.desconto-I.RATEIO_VALORDESC) as vTotal, "
                          "sum(i.desconto)desconto,sum(I.RATEIO_VALORDESC)RATEIO_VALORDESC from vendas c inner join "
                          "itens_venda i on i.cod_ven=c.cod_ven where c.chave_nfce is not null and offline=0 and "
                          "cancelada_ven = 0 and i.cancelado = 0 and nfce_cancelada= 'N' and c.cod_ven = ") +
           QString::number(codVen) + QStringLiteral(" and NFCE_PROTOCOLO is not null group by 1,2 ");
}

QString perRowTotal(const QString& from, const QString& to) {
    return QStringLiteral("select sum(total_ven)vTotal from vendas c where c.chave_nfce is not null and offline=0 and "
                          "c.chave_nfce is not null and cancelada_ven = 0 and nfce_cancelada= 'N'  and "
                          "CAST(NFCE_DATA_AUT AS DATE) >= '") +
           from + QStringLiteral("' and  CAST(NFCE_DATA_AUT AS DATE) <= '") + to +
           QStringLiteral("' and NFCE_PROTOCOLO is not null");
}

struct Period {
    const char* name;
    QDate from, to;
};

} // namespace

TEST(NumberLookupPlan, RunsOfCloseNumbersBecomeRangesAndTheRestLists) {
    struct Case {
        const char* name;
        std::vector<qint64> numbers;
        std::vector<std::pair<qint64, qint64>> ranges;
        std::size_t singles;
        std::size_t statements;
    };
    std::vector<qint64> month(30000), gaps, scattered;
    for (qint64 i = 0; i < 30000; ++i)
        month[static_cast<std::size_t>(i)] = 1001 + i;
    for (qint64 i = 0; i < 3000; ++i)
        gaps.push_back(1 + i * 3 + (i / 1000) * 100000); // three runs with every third number
    for (qint64 i = 0; i < 200; ++i)
        scattered.push_back(1 + i * 1000);
    const Case cases[] = {
        {"nothing", {}, {}, 0, 0},
        {"one number", {7}, {}, 1, 1},
        {"a month of consecutive numbers", month, {{1001, 31000}}, 0, 1},
        {"duplicates and any order", {5, 3, 4, 3, 5, 1, 2}, {}, 5, 1},
        {"runs far apart", gaps, {{1, 2998}, {103001, 105998}, {206001, 208998}}, 0, 3},
        {"numbers far from each other", scattered, {}, 200, 4},
        {"a run and strays", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 500, 900000000}, {{1, 16}}, 2, 2},
    };
    for (const Case& c : cases) {
        const db::NumberLookupPlan plan = db::NumberLookupPlan::of(c.numbers);
        EXPECT_EQ(plan.ranges, c.ranges) << c.name;
        EXPECT_EQ(plan.singles.size(), c.singles) << c.name;
        EXPECT_EQ(plan.statements(), c.statements) << c.name;
        // Every number is asked for exactly once, in a range or in a list.
        for (qint64 n : c.numbers) {
            const bool inRange = std::any_of(plan.ranges.begin(), plan.ranges.end(),
                                             [n](const auto& r) { return r.first <= n && n <= r.second; });
            const bool inList = std::binary_search(plan.singles.begin(), plan.singles.end(), n);
            EXPECT_NE(inRange, inList) << c.name << ": " << n;
        }
    }
}

// The lookups, the book, the item groups and the period total read set-based give the rows that the
// per-sale statements give, on every case: numbers with leading zeros, two or three sales with one
// number (in and out of the period, valid or not), no protocol, cancelled, offline, without access
// key, customer or user, a null total and a null number, other and missing CFOPs, cancelled items,
// numbers far apart and the period's first and last instants.
TEST(FbPosBook, SetBasedReadsGiveWhatThePerSaleStatementsGive) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase frente(QStringLiteral("frente"), monthScript());
    db::FbPosBook book;
    book.connection().setPassword(testsupport::fbPassword());
    book.connect(frente.connectionName());
    db::FbConnection& c = book.connection();
    db::FbTransaction reference(c); // the per-sale statements' own transaction

    std::vector<qint64> numbers;
    for (const char* text : kFolderNumbers)
        numbers.push_back(QString::fromLatin1(text).toLongLong());
    const std::unordered_map<qint64, Amount> totals = book.totalsByNumber(numbers);
    for (const char* text : kFolderNumbers) {
        // "The first row the database returns supplies the total."
        std::optional<Amount> expected;
        eachRow(c, reference,
                QStringLiteral("select total_ven from vendas where nfce_num = ") + QString::fromLatin1(text) +
                    QStringLiteral(" and NFCE_PROTOCOLO is not null"),
                [&](db::FbQuery& q) {
                    if (!expected)
                        expected = q.fieldAsAmount(QStringLiteral("total_ven"));
                });
        const auto found = totals.find(QString::fromLatin1(text).toLongLong());
        ASSERT_EQ(found != totals.end(), expected.has_value()) << text;
        if (expected) {
            EXPECT_EQ(amountText(found->second), amountText(*expected)) << text;
        }
    }
    EXPECT_EQ(totals.size(), 21u); // 4 has no protocol; 19, 22 and 6000 no sale

    const Period periods[] = {
        {"the month", QDate(2026, 3, 1), QDate(2026, 3, 31)},
        {"part of it", QDate(2026, 3, 8), QDate(2026, 3, 20)},
        {"one day", QDate(2026, 3, 31), QDate(2026, 3, 31)},
        {"reversed", QDate(2026, 3, 31), QDate(2026, 3, 1)},
    };
    for (const Period& p : periods) {
        const QString from = p.from.toString(QStringLiteral("dd.MM.yyyy")),
                      to = p.to.toString(QStringLiteral("dd.MM.yyyy"));
        std::vector<std::pair<QString, QString>> expectedBook;
        eachRow(c, reference, perRowBook(from, to), [&](db::FbQuery& q) {
            expectedBook.emplace_back(q.fieldAsString(QStringLiteral("nfce_num")),
                                      amountText(q.fieldAsAmount(QStringLiteral("vTotal"))));
        });
        const std::vector<db::PosBookSale> sales = book.salesBook(p.from, p.to);
        std::vector<std::pair<QString, QString>> actualBook;
        for (const db::PosBookSale& s : sales) {
            actualBook.emplace_back(s.nfceNum, amountText(s.total));
            EXPECT_EQ(s.nfceNumNull, s.nfceNum.isEmpty()) << p.name;
        }
        // Sales with one number may come in either order from the per-sale book.
        std::sort(expectedBook.begin(), expectedBook.end());
        std::sort(actualBook.begin(), actualBook.end());
        EXPECT_EQ(actualBook, expectedBook) << p.name;
        // The set-based book: by number (null first), then by cod_ven.
        EXPECT_TRUE(std::is_sorted(sales.begin(), sales.end(), [](const auto& a, const auto& b) {
            if (a.nfceNumNull != b.nfceNumNull)
                return a.nfceNumNull;
            const qint64 x = a.nfceNum.toLongLong(), y = b.nfceNum.toLongLong();
            return x != y ? x < y : a.codVen < b.codVen;
        })) << p.name;

        const db::PosItemGroups groups = book.itemGroups(p.from, p.to);
        for (const db::PosBookSale& s : sales) {
            QStringList expectedGroups, actualGroups;
            eachRow(c, reference, perRowItems(s.codVen), [&](db::FbQuery& q) {
                expectedGroups << groupText(
                    q.fieldAsString(QStringLiteral("CFOP")), q.fieldAsAmount(QStringLiteral("vTotal")),
                    q.fieldAsAmount(QStringLiteral("desconto")), q.fieldAsAmount(QStringLiteral("RATEIO_VALORDESC")));
            });
            for (const db::PosItemGroup& g : groups.of(s.codVen))
                actualGroups << groupText(g.cfop, g.total, g.desconto, g.rateio);
            EXPECT_EQ(actualGroups, expectedGroups) << p.name << ", sale " << s.codVen;
        }

        Amount expectedTotal;
        eachRow(c, reference, perRowTotal(from, to),
                [&](db::FbQuery& q) { expectedTotal = q.fieldAsAmount(QStringLiteral("vTotal")); });
        EXPECT_EQ(amountText(book.periodTotal(p.from, p.to)), amountText(expectedTotal)) << p.name;
    }

    // The month's book, spelled out: the sale without a number first; 10, 14 and 18 twice.
    const std::vector<db::PosBookSale> month = book.salesBook(QDate(2026, 3, 1), QDate(2026, 3, 31));
    QStringList sequence;
    for (const db::PosBookSale& s : month)
        sequence << QStringLiteral("%1:%2").arg(s.codVen).arg(s.nfceNumNull ? QStringLiteral("null") : s.nfceNum);
    EXPECT_EQ(sequence.join(QLatin1Char(' ')),
              QStringLiteral("19:null 1:1 2:2 3:3 10:10 110:10 12:12 13:13 112:14 15:15 20:17 23:18 119:18 117:20 "
                             "118:21 21:5000 22:900000000"));
}
