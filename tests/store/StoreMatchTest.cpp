// Documents set against the sales of a store's terminals: by access key first, then by number within
// the one terminal of the document's series; a sale goes with one document.
#include "nfce/StoreMatch.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A key of issuer 12345678000190, March 2026, model 65: series and number, and a code that tells two
// keys of one number apart.
QString key(int series, qint64 number, int code = 1) {
    // The parts are 22 fixed digits, 3 for the series, 9 for the number, a constant 1, 8 for the
    // code and a constant 0, together 44. rightJustified() pads but does not cut, so a series
    // above 999 or a number above 999999999 would make the key too long.
    return QStringLiteral("3526031234567800019065") + QString::number(series).rightJustified(3, QLatin1Char('0')) +
           QString::number(number).rightJustified(9, QLatin1Char('0')) + QStringLiteral("1") +
           QString::number(code).rightJustified(8, QLatin1Char('0')) + QStringLiteral("0");
}

// Only these three fields are set, so the cases below rest on number and key alone; the others
// keep their defaults.
db::PosNfceSale sale(qint64 cod, qint64 number, const QString& k) {
    db::PosNfceSale s;
    s.codVen = cod;
    s.nfceNum = number;
    s.key = k;
    return s;
}

// Number and series are passed beside the key and agree with it. The case without a key has to
// build its document by hand.
store::MatchDocument doc(int series, qint64 number, int code = 1) {
    return {key(series, number, code), number, 65, series};
}

// Each document as "terminal:sale:by" (by k, n or -).
QString text(const store::StoreMatch& m) {
    // The entries follow the order of the documents given, not the order in which they were
    // matched, and a document of no terminal reads "-1:-1:-".
    QStringList out;
    for (const store::DocumentMatch& d : m.documents)
        out << QStringLiteral("%1:%2:%3")
                   .arg(d.terminal)
                   .arg(d.sale)
                   .arg(d.by == store::MatchedBy::Key      ? QStringLiteral("k")
                        : d.by == store::MatchedBy::Number ? QStringLiteral("n")
                                                           : QStringLiteral("-"));
    return out.join(QLatin1Char(' '));
}

} // namespace

// The input never names a terminal's series, so it can only come from the keys of that terminal's
// sales.
TEST(StoreMatch, DocumentsGoToTheSaleOfTheirKeyElseOfTheirNumberWithinTheirSeries) {
    struct Case {
        const char* name;
        std::vector<std::vector<db::PosNfceSale>> terminals;
        std::vector<store::MatchDocument> documents;
        const char* expected;
    };
    // A copy differs from a second document by its key: doc(1, 5) twice shares sale 0, while
    // doc(1, 5) and doc(1, 5, 9) compete for it and the latter gets nothing.
    const Case cases[] = {
        {"one number in two series: each to the terminal of its key",
         {{sale(1, 5, key(1, 5))}, {sale(7, 5, key(2, 5))}},
         {doc(2, 5), doc(1, 5)},
         "1:0:k 0:0:k"},
        {"another key for the number: the sale of that number in the terminal of the series",
         {{sale(1, 5, key(1, 5, 77))}, {sale(7, 5, key(2, 5))}},
         {doc(1, 5)},
         "0:0:n"},
        {"a number no sale of the series has: no terminal",
         {{sale(1, 5, key(1, 5))}, {sale(7, 6, key(2, 6))}},
         {doc(1, 6)},
         "-1:-1:-"},
        {"a series no terminal has: no terminal, whatever the numbers",
         {{sale(1, 5, key(1, 5))}},
         {doc(3, 5)},
         "-1:-1:-"},
        {"a series two terminals have: the number alone cannot tell",
         {{sale(1, 5, key(1, 5, 2))}, {sale(7, 5, key(1, 5, 3))}},
         {doc(1, 5)},
         "-1:-1:-"},
        {"a sale goes with one document: the second key of a number finds no sale left",
         {{sale(1, 5, key(1, 5))}},
         {doc(1, 5), doc(1, 5, 9)},
         "0:0:k -1:-1:-"},
        {"two sales of a number: by number, the first one no key took",
         {{sale(1, 5, key(1, 5, 2)), sale(2, 5, key(1, 5, 3))}},
         {doc(1, 5, 9), doc(1, 5, 3)},
         "0:0:n 0:1:k"},
        {"a copy of a document goes where the first went",
         {{sale(1, 5, key(1, 5, 2))}},
         {doc(1, 5), doc(1, 5)},
         "0:0:n 0:0:n"},
        {"an unreachable terminal (no sales) holds nothing",
         {{}, {sale(7, 5, key(2, 5))}},
         {doc(2, 5), doc(1, 5)},
         "1:0:k -1:-1:-"},
        {"a document without key or series is matched by key only",
         {{sale(1, 5, key(1, 5))}},
         {{QString(), 5, -1, -1}},
         "-1:-1:-"},
    };
    for (const Case& c : cases) {
        const store::StoreMatch m = store::matchDocuments(c.documents, c.terminals);
        EXPECT_EQ(text(m), QString::fromLatin1(c.expected)) << c.name;
        // The size has to stop the test when wrong, because the loops below index saleDocuments by
        // terminal.
        ASSERT_EQ(m.saleDocuments.size(), c.terminals.size()) << c.name;
        // Each sale's first document is one that went to it.
        for (std::size_t t = 0; t < c.terminals.size(); ++t)
            for (std::size_t s = 0; s < c.terminals[t].size(); ++s) {
                const int d = m.saleDocuments[t][s];
                // A negative index stands for a sale that no document went to, so there is nothing
                // to follow back.
                if (d >= 0) {
                    EXPECT_EQ(m.documents[static_cast<std::size_t>(d)].terminal, static_cast<int>(t)) << c.name;
                    EXPECT_EQ(m.documents[static_cast<std::size_t>(d)].sale, static_cast<int>(s)) << c.name;
                }
            }
    }
}

// The key of series 12 carries it as 012, right after the model's 65. The last rejected text has
// the full 44 characters, so only its letter can rule it out.
TEST(StoreMatch, KeySeriesReadsModelAndSeriesOfAKey) {
    int model = 0, series = 0;
    EXPECT_TRUE(store::keySeries(key(12, 345), &model, &series));
    EXPECT_EQ(model, 65);
    EXPECT_EQ(series, 12);
    for (const QString& notAKey : QStringList{QString(), QStringLiteral("123"), key(1, 1).left(43) + QLatin1Char('X')})
        EXPECT_FALSE(store::keySeries(notAKey, &model, &series)) << notAKey.toStdString();
}
