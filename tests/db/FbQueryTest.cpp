/*
 * Checks what a query hands back: exact amounts, text as Unicode whatever the database stores,
 * dates, and sensible values when there is no row. The tests create a database from a script, open
 * it through Reader and read the current row by column name, moving on with next() until eof().
 * Amounts are compared by their raw value, a whole number of ten-thousandths, so no rounding can
 * hide in the comparison.
 */
#include "tests/support/FbTestDatabase.h"

#include "db/Fb.h"
#include "util/Cp1252.h"
#include "util/Regional.h"

#include <gtest/gtest.h>

using testsupport::Charset;
using testsupport::FbTestDatabase;

namespace {

// Bundles the three objects a read needs. The order of the members matters: transaction and query
// are built from the members above them, and are destroyed before them. Both are constructed while
// the connection is still closed; the constructor body opens it afterwards.
struct Reader {
    db::FbConnection connection;
    db::FbTransaction transaction{connection};
    db::FbQuery query{connection, transaction};

    explicit Reader(const FbTestDatabase& database) {
        database.configure(connection);
        connection.open();
    }
    // Can be called again on the same Reader, even while an earlier result is open: the new
    // statement replaces the old one.
    void open(const QString& sql) {
        query.setSQL(sql);
        query.open();
    }
};

} // namespace

TEST(FbQuery, NumericColumnsReadExactly) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("numeric"),
                            QStringLiteral("create table t (id integer, a numeric(15,4), b numeric(18,8), "
                                           "c numeric(4,2), d double precision);"
                                           "insert into t values (1, -1234.5678, -0.00000001, -12.34, 0.1);"
                                           "insert into t values (2, null, null, null, null);"
                                           "insert into t values (3, 99999999999.9999, 9999999999.99999999, "
                                           "99.99, -2.5);"
                                           "insert into t values (4, 0.0001, 0.00005, 0, 0);"));
    Reader r(database);
    // The order by lines the rows up with expected[], which is compared by position.
    r.open(QStringLiteral("select * from t order by id"));

    struct Row {
        qint64 a, b, c, d; // raw ten-thousandths
    };
    // Raw values are the number times 10000: -12.34 gives -123400 and the double 0.1 gives exactly
    // 1000. Column b has eight decimals, so four of them must be rounded away.
    const Row expected[] = {
        {-12345678, 0, -123400, 1000},                      // b: -0.00000001 rounds to -0.0000
        {0, 0, 0, 0},                                       // nulls read as zero
        {999999999999999, 100000000000000, 999900, -25000}, // b rounds up to 10000000000
        {1, 0, 0, 0},                                       // b: 0.00005 -> 0.0000 (half to even)
    };
    for (const Row& row : expected) {
        // Stops the test if a row is missing; going on would compare the fields of the wrong row.
        ASSERT_FALSE(r.query.eof());
        EXPECT_EQ(r.query.fieldAsAmount(QStringLiteral("a")).raw(), row.a);
        EXPECT_EQ(r.query.fieldAsAmount(QStringLiteral("b")).raw(), row.b);
        EXPECT_EQ(r.query.fieldAsAmount(QStringLiteral("c")).raw(), row.c);
        EXPECT_EQ(r.query.fieldAsAmount(QStringLiteral("d")).raw(), row.d);
        r.query.next();
    }
    // Exactly four rows: a leftover row would mean that next() had not moved on as expected.
    EXPECT_TRUE(r.query.eof());
}

TEST(FbQuery, SumOfItemValuesComesBackWithScaleEightAndStaysExact) {
    VEXILO_REQUIRE_FB_SERVER();
    // The second row has no rateio. A null makes its whole expression null, and the where clause
    // leaves it out. The third row makes the sum large: 123456789 * 12.34 = 1523456776.26.
    FbTestDatabase database(QStringLiteral("sums"),
                            QStringLiteral("create table i (quant numeric(15,4), valor numeric(15,4), "
                                           "desconto numeric(15,4), rateio numeric(15,4));"
                                           "insert into i values (3, 3.3333, 0.01, 0.005);"
                                           "insert into i values (1.5, 2.999, 0, null);"
                                           "insert into i values (123456789, 12.34, 0, 0);"));
    Reader r(database);
    // 9.9999 is cut to 9.99, minus 0.015 gives 9.975; the row with a null share is left out
    r.open(QStringLiteral("select sum(trunc(quant*valor,2)-desconto-rateio) as vTotal from i "
                          "where rateio is not null"));
    // 9.975 + 1523456776.26 = 1523456786.235
    EXPECT_EQ(r.query.fieldAsAmount(QStringLiteral("VTOTAL")).raw(), 15234567862350LL);
    // As text the sum has no padding zeros: 235 follows the separator, not 23500000. The separator
    // comes from the regional settings, so the test must not assume a comma or a point.
    EXPECT_EQ(r.query.fieldAsString(QStringLiteral("vtotal")),
              QStringLiteral("1523456786") + regional::current().decimalSeparator + QStringLiteral("235"));
}

TEST(FbQuery, TextWithAccentsComesBackAsUnicode) {
    VEXILO_REQUIRE_FB_SERVER();
    const QString name = QStringLiteral("São João Ltda - Açúcar & Café");
    struct Case {
        const char* label;
        Charset charset;
        QVariant stored;
    };
    // A NONE database keeps bytes as they come and does not say what they mean, so the reading
    // side has to tell Windows-1252 from UTF-8 by the bytes themselves. The first two cases store
    // raw bytes, the third stores text that the server knows as UTF-8.
    const Case cases[] = {
        {"NONE database, Windows-1252 bytes", Charset::None, QVariant(cp1252::encode(name))},
        {"NONE database, UTF-8 bytes", Charset::None, QVariant(name.toUtf8())},
        {"UTF8 database", Charset::Utf8, QVariant(name)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The character set is fixed when a database is created, so each case needs one of its
        // own.
        FbTestDatabase database(QStringLiteral("text"),
                                QStringLiteral("create table t (v varchar(60), f char(4), b blob sub_type text)"),
                                c.charset);
        database.exec(QStringLiteral("insert into t values (?, ?, ?)"), {c.stored, QStringLiteral("Ré"), c.stored});
        Reader r(database);
        r.open(QStringLiteral("select v, f, b from t"));
        EXPECT_EQ(r.query.fieldAsString(QStringLiteral("V")), name);
        EXPECT_EQ(r.query.fieldAsString(QStringLiteral("B")), name);
        // Two letters in a char(4) leave two blanks. In the NONE databases this also shows that
        // the é took one byte: in UTF-8 it takes two and would leave one blank.
        EXPECT_EQ(r.query.fieldAsString(QStringLiteral("F")), QStringLiteral("Ré  ")); // CHAR keeps its blanks
    }
}

TEST(FbQuery, ScriptTextOfANoneDatabaseIsStoredAsWindows1252) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("cp"), QStringLiteral("create table t (v varchar(10));"
                                                                 "insert into t values ('Mãe');"));
    Reader r(database);
    r.open(QStringLiteral("select v, octet_length(v) as n from t"));
    EXPECT_EQ(r.query.fieldAsString(QStringLiteral("v")), QStringLiteral("Mãe"));
    // Three bytes for three letters. In UTF-8 the ã takes two bytes and the length would be 4.
    EXPECT_EQ(r.query.fieldAsInteger(QStringLiteral("n")), 3);
}

TEST(FbQuery, ParameterisedStatementRunsManyTimes) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("params"),
                            QStringLiteral("create table v (nfce_num integer, total numeric(15,4), d timestamp)"));
    // The day n % 28 + 1 stays between 1 and 28, so it is valid in March: n = 27 gives 28, n = 28
    // gives 1 and n = 50 gives 23. The total is passed as text, such as 7.25 for n = 7, and the
    // server converts it.
    for (int n = 1; n <= 50; ++n)
        database.exec(QStringLiteral("insert into v values (?, ?, ?)"),
                      {n, QStringLiteral("%1.25").arg(n), QDateTime(QDate(2026, 3, n % 28 + 1), QTime(10, 30))});
    Reader r(database);
    // Set once, outside the loops: the same statement is then opened 200 times with new values.
    r.query.setSQL(QStringLiteral("select total, d from v where nfce_num = ? and cast(d as date) >= ?"));
    for (int round = 0; round < 4; ++round) {
        for (int n = 1; n <= 50; ++n) {
            r.query.close();
            // Values are added in the order of the question marks. Without clearing, the second
            // run would carry four values for two marks.
            r.query.clearParams();
            // The number is sent as text, 000007 for n = 7, and must still match the integer
            // column.
            r.query.addParam(QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'))); // leading zeros
            // The rows are all dated March 2026, so this condition excludes none of them and the
            // number alone picks the row.
            r.query.addParam(QDate(2026, 3, 1));
            r.query.open();
            ASSERT_FALSE(r.query.eof()) << n;
            // For n = 7 the total 7.25 is 7 * 10000 + 2500 = 72500 ten-thousandths.
            EXPECT_EQ(r.query.fieldAsAmount(QStringLiteral("total")), Amount::fromRaw(n * 10000LL + 2500));
            EXPECT_EQ(dt::toQDateTime(r.query.fieldAsDateTime(QStringLiteral("d"))),
                      QDateTime(QDate(2026, 3, n % 28 + 1), QTime(10, 30)));
        }
    }
}

TEST(FbQuery, FieldsByNameIgnoreCaseAndUnknownNamesFail) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("names"), QStringLiteral("create table t (nfce_num integer);"
                                                                    "insert into t values (42);"));
    Reader r(database);
    r.open(QStringLiteral("select nfce_num, nfce_num * 2 as Dobro from t"));
    // Unquoted names are folded to upper case by the server, so the alias Dobro comes back as
    // DOBRO. Lookups by name therefore have to ignore case.
    EXPECT_EQ(r.query.fieldNames(), QStringList({QStringLiteral("NFCE_NUM"), QStringLiteral("DOBRO")}));
    EXPECT_EQ(r.query.fieldAsString(QStringLiteral("Nfce_Num")), QStringLiteral("42"));
    EXPECT_EQ(r.query.fieldAsInteger(QStringLiteral("dobro")), 84);
    try {
        r.query.fieldAsString(QStringLiteral("total_ven"));
        FAIL() << "no error";
    } catch (const db::FbError& e) {
        // The message repeats the name as the caller wrote it, which points to the wrong lookup.
        EXPECT_EQ(e.message(), QStringLiteral("A coluna total_ven não veio na resposta do banco de dados."));
    }
}

TEST(FbQuery, EmptyResultReadsAsNullAndLastRowStaysCurrentAtEnd) {
    VEXILO_REQUIRE_FB_SERVER();
    FbTestDatabase database(QStringLiteral("eof"), QStringLiteral("create table t (n integer, s varchar(5));"
                                                                  "insert into t values (1, 'a');"
                                                                  "insert into t values (2, 'b');"));
    Reader r(database);
    r.open(QStringLiteral("select * from t where n > 5"));
    EXPECT_TRUE(r.query.eof());
    // With no row at all, a known column reads as empty text or zero and raises no error. Callers
    // have to check eof() to tell this from a stored null.
    EXPECT_EQ(r.query.fieldAsString(QStringLiteral("s")), QString());
    EXPECT_TRUE(r.query.fieldAsAmount(QStringLiteral("n")).isZero());

    r.open(QStringLiteral("select * from t order by n"));
    r.query.next();
    // The first next() moves from row 1 to row 2 and the second runs off the end. Only then is
    // eof() true, while the fields still hold the last row, so 'b' is read below.
    r.query.next();
    EXPECT_TRUE(r.query.eof());
    EXPECT_EQ(r.query.fieldAsString(QStringLiteral("s")), QStringLiteral("b"));
}
