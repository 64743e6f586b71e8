/*
 * Pins down the edge cases of small text helpers that repeat, cut, pad and replace: counts of zero
 * or below, texts longer than the width, and replacements that change the length. Expected values
 * are written out in full, so a change of one character shows.
 */
#include "util/CPS.h"

#include <gtest/gtest.h>

TEST(Cps, ReplicateRepeatsAndStopsAtZeroOrNegative) {
    EXPECT_EQ(Replicate(QStringLiteral("ab"), 3), QStringLiteral("ababab"));
    EXPECT_EQ(Replicate(QStringLiteral("x"), 0), QString());
    EXPECT_EQ(Replicate(QStringLiteral("x"), -2), QString());
}

// A count at or past the length returns the whole text, with no padding.
TEST(Cps, RightTakesTheEnd) {
    EXPECT_EQ(Right(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    EXPECT_EQ(Right(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(Right(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(Right(QStringLiteral("abcdef"), 2), QStringLiteral("ef"));
}

// The result has exactly the width asked for: a longer text loses its leading characters, so 13
// digits cut to 12 drop the first 1.
TEST(Cps, PadLFillsOrCutsOnTheLeft) {
    EXPECT_EQ(PadL(QStringLiteral("12,50"), 12, QLatin1Char(' ')), QStringLiteral("       12,50"));
    EXPECT_EQ(PadL(QStringLiteral("1234567890123"), 12, QLatin1Char(' ')), QStringLiteral("234567890123"));
    EXPECT_EQ(PadL(QStringLiteral("abc"), 3, QLatin1Char('*')), QStringLiteral("abc"));
    EXPECT_EQ(PadL(QStringLiteral("abc"), 0, QLatin1Char(' ')), QString());
    EXPECT_EQ(PadL(QStringLiteral("-1,00"), 7, QLatin1Char(' ')), QStringLiteral("  -1,00"));
}

// The width counts the decimal point and the decimals: 12.5 with width 6 and 2 decimals gives
// 012.50. A number too long keeps its last digits.
TEST(Cps, StrZeroFillsWithZerosToTheWidth) {
    EXPECT_EQ(StrZero(123, 9, 0), QStringLiteral("000000123"));
    EXPECT_EQ(StrZero(5, 3, 0), QStringLiteral("005"));
    EXPECT_EQ(StrZero(0, 9, 0), QStringLiteral("000000000"));
    EXPECT_EQ(StrZero(1234567890, 9, 0), QStringLiteral("234567890"));
    EXPECT_EQ(StrZero(2147483647, 9, 0), QStringLiteral("147483647"));
    EXPECT_EQ(StrZero(12.5, 6, 2), QStringLiteral("012.50"));
}

TEST(Cps, BuscaTrocaReplacesSingleCharacters) {
    EXPECT_EQ(BuscaTroca(QStringLiteral("01/03/2026"), QStringLiteral("/"), QStringLiteral(".")),
              QStringLiteral("01.03.2026"));
    EXPECT_EQ(BuscaTroca(QString(), QStringLiteral("/"), QStringLiteral(".")), QString());
    EXPECT_EQ(BuscaTroca(QStringLiteral("abc"), QStringLiteral("/"), QStringLiteral(".")), QStringLiteral("abc"));
    // a search text of more than one character never matches
    EXPECT_EQ(BuscaTroca(QStringLiteral("a//b"), QStringLiteral("//"), QStringLiteral(".")), QStringLiteral("a//b"));
    // a longer replacement shifts the text; the scan covers only as many positions as the text had on entry
    EXPECT_EQ(BuscaTroca(QStringLiteral("a/b/c"), QStringLiteral("/"), QStringLiteral("--")),
              QStringLiteral("a--b--c"));
    EXPECT_EQ(BuscaTroca(QStringLiteral("ab/"), QStringLiteral("/"), QStringLiteral("--")), QStringLiteral("ab--"));
    // The text has 4 characters on entry, so 4 positions are scanned; the first replacement moves
    // the last slash to the fifth, where it stays.
    EXPECT_EQ(BuscaTroca(QStringLiteral("/ab/"), QStringLiteral("/"), QStringLiteral("--")), QStringLiteral("--ab/"));
}
