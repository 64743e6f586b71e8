// The reads of the sales that the whole-store run and the audit hold the folder against: by number
// (with or without access key) and by period (with one), every state, the flags as the database
// answers the book's conditions; the comparison's lookups follow from the reading by number; the
// fake answers as the database does.
#include "tests/store/StoreFixture.h"

#include "db/FbPosBook.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Sales of every state: the store's CAIXA 01, and some more.
testsupport::PosMonth everyState() {
    testsupport::PosMonth m = storetest::caixa01();
    static const QByteArray february = storetest::keyOf(1, 30).replace(2, 4, QStringLiteral("2602")).toLatin1();
    static const QByteArray april = storetest::keyOf(1, 31).replace(2, 4, QStringLiteral("2604")).toLatin1();
    m.sale({.cod = 30, .num = 30, .aut = nullptr, .protocol = false, .total = "1.00", .chave = february.constData()});
    m.sale({.cod = 31, .num = 31, .aut = nullptr, .protocol = false, .total = "1.00", .chave = april.constData()});
    m.sale({.cod = 32, .num = 32, .aut = "2026-03-20 10:00:00", .key = false, .total = "1.00"}); // no NFC-e
    m.sale({.cod = 33, .num = std::nullopt, .aut = "2026-03-21 10:00:00", .total = "2.00"});     // no number
    m.sale({.cod = 34, .num = 1, .aut = "2026-04-02 10:00:00", .total = "3.00"});                // 1 again, April
    m.sale({.cod = 35, .num = 35, .aut = "2026-03-22 10:00:00", .nfceCancelled = "S", .total = "4.00"});
    return m;
}

// A sale as "cod:number:day:flags:total", flags p(rotocol) v(alid) o(ffline) c(ancelled).
QString text(const db::PosNfceSale& s) {
    QString flags;
    flags += s.protocol ? QLatin1Char('p') : QLatin1Char('-');
    flags += s.valid ? QLatin1Char('v') : QLatin1Char('-');
    flags += s.offline ? QLatin1Char('o') : QLatin1Char('-');
    flags += s.cancelled ? QLatin1Char('c') : QLatin1Char('-');
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(s.codVen)
        .arg(s.nfceNumNull ? QStringLiteral("null") : QString::number(s.nfceNum))
        .arg(s.authorisedDay.isValid() ? QString::number(s.authorisedDay.day()) : QStringLiteral("-"), flags,
             s.total.toPlainString(2));
}

QStringList texts(const std::vector<db::PosNfceSale>& sales) {
    QStringList out;
    for (const db::PosNfceSale& s : sales)
        out << text(s);
    return out;
}

} // namespace

TEST(PosNfceSales, ByNumberAndByPeriodInEveryState) {
    VEXILO_REQUIRE_FB_SERVER();
    const testsupport::PosMonth month = everyState();
    testsupport::FbTestDatabase frente(QStringLiteral("frente"), month.script());
    db::FbPosBook real;
    real.connection().setPassword(testsupport::fbPassword());
    real.connect(frente.connectionName());
    testsupport::FakePosBook fake(month);
    fake.connect(frente.connectionName());

    const std::vector<qint64> numbers = {11, 1, 5, 35, 32, 999, 1, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 3};
    const QStringList byNumber = storetest::texts({
        "1:1:1:pv--:10.00",
        "34:1:2:pv--:3.00",
        "3:3:3:p--c:5.00",
        "5:5:-:--o-:8.00",
        "11:11:-:--o-:6.00",
        "30:30:-:----:1.00",
        "31:31:-:----:1.00",
        "32:32:20:p---:1.00", // no access key: no NFC-e, never valid
        "35:35:22:p--c:4.00",
    });
    EXPECT_EQ(texts(real.salesByNumber(numbers)), byNumber);
    EXPECT_EQ(texts(fake.salesByNumber(numbers)), byNumber);
    // The lookups of the comparison, from those sales: the same as read on their own.
    const auto sorted = [](const std::unordered_map<qint64, Amount>& totals) {
        std::map<qint64, QString> out;
        for (const auto& [n, a] : totals)
            out.emplace(n, a.toPlainString(4));
        return out;
    };
    EXPECT_EQ(sorted(db::totalsOf(real.salesByNumber(numbers))), sorted(real.totalsByNumber(numbers)));
    EXPECT_EQ(sorted(db::totalsOf(fake.salesByNumber(numbers))), sorted(real.totalsByNumber(numbers)));

    // March: authorised in it, or never authorised and issued in it by the key (not 30, of
    // February, nor 31, of April); 34 was authorised in April.
    const QStringList march = storetest::texts({
        "1:1:1:pv--:10.00",
        "2:2:2:pv--:20.00",
        "3:3:3:p--c:5.00",
        "4:4:4:pv--:7.00",
        "5:5:-:--o-:8.00",
        "6:6:6:p-o-:9.00",
        "7:7:7:pv--:11.00",
        "8:8:8:pv--:12.00",
        "9:9:9:p--c:4.00",
        "10:10:10:pv--:3.00",
        "11:11:-:--o-:6.00",
        "33:null:21:pv--:2.00",
        "35:35:22:p--c:4.00",
    });
    EXPECT_EQ(texts(real.nfceSales(QDate(2026, 3, 1), QDate(2026, 3, 31))), march);
    EXPECT_EQ(texts(fake.nfceSales(QDate(2026, 3, 1), QDate(2026, 3, 31))), march);
    // A part of March: the sales never authorised still belong by their key's month.
    const QStringList part =
        storetest::texts({"5:5:-:--o-:8.00", "7:7:7:pv--:11.00", "8:8:8:pv--:12.00", "11:11:-:--o-:6.00"});
    EXPECT_EQ(texts(real.nfceSales(QDate(2026, 3, 7), QDate(2026, 3, 8))), part);
    EXPECT_EQ(texts(fake.nfceSales(QDate(2026, 3, 7), QDate(2026, 3, 8))), part);
    EXPECT_EQ(texts(real.nfceSales(QDate(2026, 2, 1), QDate(2026, 2, 28))), storetest::texts({"30:30:-:----:1.00"}));
}

TEST(PosNfceSales, ThePeriodOfASaleNeverAuthorisedIsTheMonthOfItsKey) {
    db::PosNfceSale s;
    s.key = storetest::keyOf(1, 5); // March 2026
    const struct {
        QDate from, to;
        bool in;
    } cases[] = {
        {QDate(2026, 3, 1), QDate(2026, 3, 31), true},  {QDate(2026, 3, 31), QDate(2026, 4, 30), true},
        {QDate(2026, 2, 1), QDate(2026, 3, 1), true},   {QDate(2026, 4, 1), QDate(2026, 4, 30), false},
        {QDate(2026, 1, 1), QDate(2026, 2, 28), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::inPeriod(s, c.from, c.to), c.in) << c.from.toString().toStdString();
    s.key = QStringLiteral("not a key");
    EXPECT_FALSE(db::inPeriod(s, QDate(2000, 1, 1), QDate(2100, 1, 1)));
    s.authorisedDay = QDate(2026, 5, 5); // an authorised sale goes by its day
    EXPECT_TRUE(db::inPeriod(s, QDate(2026, 5, 1), QDate(2026, 5, 31)));
}
