// The "Conciliação" tab: the walk's lines with their amounts, each opening into its documents or
// sales, the lines per day, and what no line explains (red when it is not zero).
#include "app/BridgeTab.h"
#include "tests/app/GuiTest.h"

#include <QLabel>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

bridge::Bridge walk(const char* periodTotal) {
    bridge::Input in;
    in.terminal = QStringLiteral("CAIXA 01");
    in.from = QDate(2026, 3, 1);
    in.to = QDate(2026, 3, 31);
    bridge::Document d;
    d.number = 101;
    d.key = QStringLiteral("35260312345678000190650010000001011000000017");
    d.date = QDate(2026, 3, 5);
    d.amount = *Amount::parse(QStringLiteral("9.50"));
    in.documents = {d};
    in.book = {
        {1, 101, QDate(2026, 3, 5), *Amount::parse(QStringLiteral("10.00")), *Amount::parse(QStringLiteral("10.00"))},
        {2, 102, QDate(2026, 3, 6), *Amount::parse(QStringLiteral("4.00")), *Amount::parse(QStringLiteral("4.00"))}};
    in.periodTotal = *Amount::parse(QString::fromLatin1(periodTotal));
    return bridge::build(in);
}

} // namespace

TEST(BridgeTab, ShowsTheLinesTheirItemsAndTheDays) {
    guitest::ensureApplication();
    BridgeTab tab;
    tab.setBridges({walk("14.00")});
    QStandardItemModel* lines = tab.linesModel();
    QStringList codes;
    for (int r = 0; r < lines->rowCount(); ++r)
        codes << lines->item(r, 1)->text();
    EXPECT_EQ(codes.first(), QStringLiteral("total-xml"));
    EXPECT_EQ(codes.last(), QStringLiteral("nao-explicado"));
    // indexOf gives -1 for a code that is absent, so the assertion ends the test before that row
    // is used.
    const int difference = static_cast<int>(codes.indexOf(QStringLiteral("diferenca-de-valor")));
    ASSERT_GE(difference, 0);
    EXPECT_EQ(lines->item(difference, 7)->text(), QStringLiteral("0,50"));
    // The child rows hang from the item in column 0, not from the amount's cell in column 7.
    QStandardItem* line = lines->item(difference, 0);
    ASSERT_EQ(line->rowCount(), 1); // its one pair
    EXPECT_EQ(line->child(0, 3)->text(), QStringLiteral("101"));
    EXPECT_EQ(line->child(0, 5)->text(), QStringLiteral("05/03/2026"));
    EXPECT_EQ(line->child(0, 7)->text(), QStringLiteral("0,50"));
    EXPECT_EQ(tab.daysModel()->rowCount(), 2); // 05/03 and 06/03
    EXPECT_EQ(tab.residueLabel()->text(), QStringLiteral("Não explicado: 0,00"));
    EXPECT_NE(tab.residueLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));

    // A period total no line explains: the residue in red.
    tab.setBridges({walk("15.25")});
    // 15.25 less the book's 14.00 leaves 1.25.
    EXPECT_EQ(tab.residueLabel()->text(), QStringLiteral("Não explicado: 1,25"));
    EXPECT_EQ(tab.residueLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    const int last = tab.linesModel()->rowCount() - 1;
    // The last line is "nao-explicado", so its amount must carry the same red as the label.
    EXPECT_EQ(tab.linesModel()->item(last, 7)->foreground().color(), QColor(Qt::red));

    // Each call replaces the former lines, so an empty list has to leave none of them behind.
    tab.setBridges({});
    EXPECT_EQ(tab.linesModel()->rowCount(), 0);
}
