// The point-of-sale reads of a reconciliation: the set-based statements of FbPosBook against the
// per-sale statements of the reconciliation, on a month that holds every case, on the test server.
#include "tests/support/FakePosBook.h"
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

// Every case of the reconciliation, with the sales stored in cod_ven order as the point of sale
// records them. Period: March 2026.
testsupport::PosMonth everyCase() {
    using testsupport::PosSale;
    using testsupport::PosSaleItem;
    testsupport::PosMonth m;
    m.customers({1, 2, 2}); // customer 2 has two rows: its sales are twice in the book
    m.users({1, 2});
    const PosSale sales[] = {
        {.cod = 1, .num = 1, .aut = "2026-03-01 00:00:00", .total = "10.00"},  // first instant of the period
        {.cod = 2, .num = 2, .aut = "2026-03-02 10:00:00", .total = "20.004"}, // more decimals
        {.cod = 3, .num = 3, .aut = "2026-03-02 11:00:00", .total = "7.50", .cli = 2, .usu = 2},
        {.cod = 4, .num = 4, .aut = "2026-03-03 10:00:00", .protocol = false, .total = "5.00"},
        {.cod = 5, .num = 5, .aut = "2026-03-04 10:00:00", .cancelled = 1, .total = "7.00"},
        {.cod = 6, .num = 6, .aut = "2026-03-04 11:00:00", .nfceCancelled = "S", .total = "7.00"},
        {.cod = 7, .num = 7, .aut = "2026-03-05 10:00:00", .offline = 1, .total = "8.00"},
        {.cod = 8, .num = 8, .aut = "2026-03-06 10:00:00", .total = "9.00", .cli = 99}, // no customer row
        {.cod = 9, .num = 9, .aut = "2026-03-07 10:00:00", .total = "4.00", .usu = 99}, // no user row
        {.cod = 10, .num = 10, .aut = "2026-03-08 10:00:00", .total = "3.00"},          // number 10 twice
        {.cod = 11, .num = 11, .aut = "2026-03-08 11:00:00", .key = false, .total = "6.00"},
        {.cod = 12, .num = 12, .aut = "2026-03-09 10:00:00", .total = std::nullopt},
        {.cod = 13, .num = 13, .aut = "2026-03-10 10:00:00", .total = "12.00"}, // no items
        {.cod = 14, .num = 14, .aut = "2026-02-27 10:00:00", .total = "2.00"},  // before the period
        {.cod = 15, .num = 15, .aut = "2026-03-31 23:59:59", .total = "15.00"}, // last instant
        {.cod = 16, .num = 16, .aut = "2026-04-01 00:00:00", .total = "16.00"}, // after the period
        {.cod = 17, .num = 20, .aut = "2026-03-11 10:00:00", .cancelled = 1, .total = "5.00"},
        {.cod = 18, .num = 21, .aut = "2026-03-12 10:00:00", .protocol = false, .total = "1.00"},
        {.cod = 19, .num = std::nullopt, .aut = "2026-03-12 11:00:00", .total = "3.30"}, // valid, no number
        {.cod = 20, .num = 17, .aut = "2026-03-13 10:00:00", .total = "17.00"},
        {.cod = 21, .num = 5000, .aut = "2026-03-14 10:00:00", .total = "50.00"},      // far from the others
        {.cod = 22, .num = 900000000, .aut = "2026-03-15 10:00:00", .total = "90.00"}, // nine digits
        {.cod = 23, .num = 18, .aut = "2026-03-16 10:00:00", .total = "18.00"},
        {.cod = 110, .num = 10, .aut = "2026-03-20 10:00:00", .total = "4.00"},
        {.cod = 112, .num = 14, .aut = "2026-03-21 10:00:00", .total = "2.50"}, // 14 again, in the period
        {.cod = 117, .num = 20, .aut = "2026-03-22 10:00:00", .total = "6.00"}, // 20 again, valid
        {.cod = 118, .num = 21, .aut = "2026-03-22 11:00:00", .total = "1.50"}, // 21 again, with a protocol
        {.cod = 119, .num = 18, .aut = "2026-03-23 10:00:00", .total = "18.50", .cli = 2},
        {.cod = 120, .num = 18, .aut = "2026-03-24 10:00:00", .offline = 1, .total = "18.70"},
    };
    for (const PosSale& s : sales)
        m.sale(s);
    const PosSaleItem items[] = {
        {.cod = 1, .quant = "2", .valor = "5.00"},
        {.cod = 2, .valor = "10.004"},
        {.cod = 2, .cfop = "5405", .quant = "3", .valor = "3.3333", .desconto = "0.01", .rateio = "0.02"},
        {.cod = 3, .cfop = "5101", .valor = "4.00", .desconto = "0.50"},
        {.cod = 3, .valor = "4.00", .rateio = "0.25"},
        {.cod = 3, .cfop = "5933", .valor = "0.25"}, // another CFOP
        {.cod = 3, .cfop = std::nullopt, .valor = "0.25"},
        {.cod = 4, .valor = "5.00"},
        {.cod = 5, .valor = "7.00"},
        {.cod = 6, .valor = "7.00"},
        {.cod = 7, .valor = "8.00"},
        {.cod = 8, .valor = "9.00"},
        {.cod = 9, .valor = "4.00"},
        {.cod = 10, .valor = "3.00"},
        {.cod = 10, .valor = "9.00", .cancelado = 1},
        {.cod = 11, .valor = "6.00"},
        {.cod = 12, .cfop = "5405", .quant = "2", .valor = "1.25"},
        {.cod = 14, .valor = "2.00"},
        {.cod = 15, .valor = "15.00"},
        {.cod = 16, .valor = "16.00"},
        {.cod = 17, .valor = "5.00"},
        {.cod = 18, .valor = "1.00"},
        {.cod = 19, .valor = "3.30"},
        {.cod = 20, .valor = "17.00"},
        {.cod = 21, .valor = "50.00"},
        {.cod = 22, .cfop = "5405", .valor = "90.00"},
        {.cod = 23, .valor = "18.00"},
        {.cod = 110, .cfop = "5405", .valor = "4.00"},
        {.cod = 112, .valor = "2.50"},
        {.cod = 117, .valor = "6.00"},
        {.cod = 118, .valor = "1.50"},
        {.cod = 119, .valor = "18.50"},
        {.cod = 120, .valor = "18.70"},
    };
    for (const PosSaleItem& i : items)
        m.item(i);
    return m;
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
    FbTestDatabase frente(QStringLiteral("frente"), everyCase().script());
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

    // The month's book, spelled out: the sale without a number first; customer 2's sales twice (its
    // two rows); numbers 10 and 18 with two sales each.
    const std::vector<db::PosBookSale> month = book.salesBook(QDate(2026, 3, 1), QDate(2026, 3, 31));
    QStringList sequence;
    for (const db::PosBookSale& s : month)
        sequence << QStringLiteral("%1:%2").arg(s.codVen).arg(s.nfceNumNull ? QStringLiteral("null") : s.nfceNum);
    EXPECT_EQ(sequence.join(QLatin1Char(' ')),
              QStringLiteral("19:null 1:1 2:2 3:3 3:3 10:10 110:10 12:12 13:13 112:14 15:15 20:17 23:18 119:18 "
                             "119:18 117:20 118:21 21:5000 22:900000000"));
}

namespace {

QStringList bookText(const std::vector<db::PosBookSale>& sales) {
    QStringList out;
    for (const db::PosBookSale& s : sales)
        out << QStringLiteral("%1 %2 %3 %4").arg(s.codVen).arg(s.nfceNum).arg(s.nfceNumNull).arg(amountText(s.total));
    return out;
}

QStringList groupsText(const db::PosItemGroups& groups) {
    QStringList out;
    for (const db::PosItemGroup& g : groups.all())
        out << QString::number(g.codVen) + QLatin1Char(' ') + groupText(g.cfop, g.total, g.desconto, g.rateio);
    return out;
}

} // namespace

// The fake that the page's tests read from answers every read as the database does.
TEST(FakePosBook, AnswersEveryReadAsTheDatabaseDoes) {
    VEXILO_REQUIRE_FB_SERVER();
    const testsupport::PosMonth month = everyCase();
    FbTestDatabase frente(QStringLiteral("frente"), month.script());
    db::FbPosBook real;
    real.connection().setPassword(testsupport::fbPassword());
    real.connect(frente.connectionName());
    testsupport::FakePosBook fake(month);
    fake.connect(frente.connectionName());

    std::vector<qint64> numbers;
    for (const char* text : kFolderNumbers)
        numbers.push_back(QString::fromLatin1(text).toLongLong());
    const auto sorted = [](const std::unordered_map<qint64, Amount>& totals) {
        std::map<qint64, QString> out;
        for (const auto& [n, a] : totals)
            out.emplace(n, amountText(a));
        return out;
    };
    EXPECT_EQ(sorted(fake.totalsByNumber(numbers)), sorted(real.totalsByNumber(numbers)));
    for (const Period& p : {Period{"the month", QDate(2026, 3, 1), QDate(2026, 3, 31)},
                            Period{"part of it", QDate(2026, 3, 8), QDate(2026, 3, 20)},
                            Period{"reversed", QDate(2026, 3, 31), QDate(2026, 3, 1)}}) {
        EXPECT_EQ(bookText(fake.salesBook(p.from, p.to)), bookText(real.salesBook(p.from, p.to))) << p.name;
        EXPECT_EQ(groupsText(fake.itemGroups(p.from, p.to)), groupsText(real.itemGroups(p.from, p.to))) << p.name;
        EXPECT_EQ(amountText(fake.periodTotal(p.from, p.to)), amountText(real.periodTotal(p.from, p.to))) << p.name;
    }
}

namespace {

QStringList nfceSalesText(const std::vector<db::PosNfceSale>& sales) {
    QStringList out;
    for (const db::PosNfceSale& s : sales)
        out << QStringLiteral("%1:%2 %3 valid=%4 offline=%5 cancelled=%6 sale=%7 nfce=%8")
                   .arg(s.codVen)
                   .arg(s.nfceNumNull ? QStringLiteral("null") : QString::number(s.nfceNum))
                   .arg(amountText(s.total))
                   .arg(s.valid)
                   .arg(s.offline)
                   .arg(s.cancelled)
                   .arg(s.saleCancelled)
                   .arg(s.nfceCancelled);
    return out;
}

} // namespace

// What the reconciliation's walk from the folder to the period total reads besides the run: the
// till's record of a number, with the sale's and the NFC-e's cancellation apart, and the valid sales
// the book's joins leave out.
TEST(FbPosBook, TillRecordsAndTheSalesTheBookLeavesOut) {
    VEXILO_REQUIRE_FB_SERVER();
    const testsupport::PosMonth month = everyCase();
    FbTestDatabase frente(QStringLiteral("frente"), month.script());
    db::FbPosBook real;
    real.connection().setPassword(testsupport::fbPassword());
    real.connect(frente.connectionName());
    testsupport::FakePosBook fake(month);
    fake.connect(frente.connectionName());

    const std::vector<qint64> numbers{5, 6, 7, 8, 20};
    const QStringList till = nfceSalesText(real.salesByNumber(numbers));
    EXPECT_EQ(till, (QStringList{
                        QStringLiteral("5:5 7.0000 valid=0 offline=0 cancelled=1 sale=1 nfce=0"),
                        QStringLiteral("6:6 7.0000 valid=0 offline=0 cancelled=1 sale=0 nfce=1"),
                        QStringLiteral("7:7 8.0000 valid=0 offline=1 cancelled=0 sale=0 nfce=0"),
                        QStringLiteral("8:8 9.0000 valid=1 offline=0 cancelled=0 sale=0 nfce=0"),
                        QStringLiteral("17:20 5.0000 valid=0 offline=0 cancelled=1 sale=1 nfce=0"),
                        QStringLiteral("117:20 6.0000 valid=1 offline=0 cancelled=0 sale=0 nfce=0"),
                    }));
    EXPECT_EQ(nfceSalesText(fake.salesByNumber(numbers)), till);

    for (const Period& p : {Period{"the month", QDate(2026, 3, 1), QDate(2026, 3, 31)},
                            Period{"its first week", QDate(2026, 3, 1), QDate(2026, 3, 6)},
                            Period{"reversed", QDate(2026, 3, 31), QDate(2026, 3, 1)}}) {
        EXPECT_EQ(nfceSalesText(fake.salesOutsideBook(p.from, p.to)),
                  nfceSalesText(real.salesOutsideBook(p.from, p.to)))
            << p.name;
    }
    // No customer row (8), no user row (9), no number (19); the period total counts them, the
    // book's comparison does not.
    EXPECT_EQ(nfceSalesText(real.salesOutsideBook(QDate(2026, 3, 1), QDate(2026, 3, 31))),
              (QStringList{QStringLiteral("8:8 9.0000 valid=1 offline=0 cancelled=0 sale=0 nfce=0"),
                           QStringLiteral("9:9 4.0000 valid=1 offline=0 cancelled=0 sale=0 nfce=0"),
                           QStringLiteral("19:null 3.3000 valid=1 offline=0 cancelled=0 sale=0 nfce=0")}));
}
