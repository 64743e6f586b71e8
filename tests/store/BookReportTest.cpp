// The audit's report and lines held against the books: the book's sales per day beside the
// documents, and the terminals read, without a database (a result as the audit gives it).
#include "audit/AuditReport.h"
#include "report/FolderAuditReport.h"

#include <gtest/gtest.h>

namespace {

// The first day has more sales in the book than documents and the second a sale with no document;
// one terminal was read and the other was not. The tests can so check filled, zero and blank
// columns from one result.
audit::AuditResult againstBooks() {
    audit::AuditResult r;
    audit::DaySummary first;
    first.day = QDate(2026, 3, 1);
    first.authorised.add(Amount::fromUnits(10));
    first.book.add(Amount::fromUnits(10));
    // Raw amounts count ten-thousandths, so 25000 is 2,50; with the 10,00 above the book has 2
    // sales and 12,50 for the day.
    first.book.add(Amount::fromRaw(25000));
    audit::DaySummary second; // a day with a sale and no document
    second.day = QDate(2026, 3, 7);
    second.book.add(Amount::fromUnits(11));
    r.days = {first, second};
    audit::TerminalSummary reached;
    reached.name = QStringLiteral("CAIXA 01");
    reached.reached = true;
    reached.documents = 1;
    reached.sales = 3;
    reached.documentsTotal = Amount::fromUnits(10);
    reached.salesTotal = Amount::fromRaw(235000);
    reached.differences = 1;
    audit::TerminalSummary unreachable;
    unreachable.name = QStringLiteral("CAIXA 03");
    // The line break and the semicolon would each break a line of ";" separated fields; the test
    // expects a space and a comma in their place.
    unreachable.error = QStringLiteral("I/O error during \"open\"\n-No such file; or directory");
    r.terminals = {reached, unreachable};
    r.againstBooks = true;
    return r;
}

} // namespace

TEST(BookReport, TheDayLinesAndTheTerminalsCarryTheBooks) {
    const audit::AuditResult r = againstBooks();
    EXPECT_EQ(audit::report::dayLine(r.days[0]), QStringLiteral("day;01/03/2026;1;10,00;0;0,00;0;0,00"));
    // The flag appends two fields, the book's count and total; without it the line keeps its eight
    // fields even though the day holds book sales.
    EXPECT_EQ(audit::report::dayLine(r.days[0], true), QStringLiteral("day;01/03/2026;1;10,00;0;0,00;0;0,00;2;12,50"));
    EXPECT_EQ(audit::report::dayLine(r.days[1], true), QStringLiteral("day;07/03/2026;0;0,00;0;0,00;0;0,00;1;11,00"));
    EXPECT_EQ(audit::report::terminalLine(r.terminals[0]), QStringLiteral("terminal;CAIXA 01;1;3;10,00;23,50;1;N;"));
    // The reason on one line, its ";" no field separator.
    EXPECT_EQ(audit::report::terminalLine(r.terminals[1]),
              QStringLiteral("terminal;CAIXA 03;;;;;;S;I/O error during \"open\" -No such file, or directory"));
    // The file opens with the UTF-8 byte order mark, ends its lines with CR LF and leaves out the
    // leading "terminal" field that terminalLine writes.
    const QByteArray csv = audit::report::terminalsCsv(r.terminals);
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFTerminal;Documentos;Vendas;Total documentos;Total vendas;Diferenças;"
                               "Inacessível;Motivo\r\nCAIXA 01;1;3;10,00;23,50;1;N;\r\n"));
    EXPECT_TRUE(audit::report::daysCsv(r.days, true).contains(";Vendas no livro;Total do livro\r\n"));
    EXPECT_FALSE(audit::report::daysCsv(r.days).contains("livro"));
}

TEST(BookReport, TheAuditReportHasTheTerminalsAndTheBookPerDay) {
    const audit::AuditResult r = againstBooks();
    const report::Report rep = report::auditReport(r, {});
    EXPECT_EQ(rep.terminals, (QStringList{QStringLiteral("CAIXA 01"), QStringLiteral("CAIXA 03")}));
    // back() on an empty vector is undefined, so this has to stop the test and not just record a
    // failure.
    ASSERT_FALSE(rep.sheets.empty());
    const report::Table& terminals = rep.sheets.back();
    EXPECT_EQ(terminals.name, QStringLiteral("Terminais"));
    ASSERT_EQ(terminals.rows.size(), 2u);
    // Row 1 is CAIXA 03, the terminal that was not reached.
    EXPECT_EQ(terminals.markOf(1), report::RowMark::Error);
    ASSERT_EQ(rep.days.series.size(), 4u);
    const report::DaySeries& book = rep.days.series.back();
    EXPECT_EQ(book.caption, QStringLiteral("Livro"));
    // One entry per day, in the order of r.days: 2 sales on 1 March, 1 on 7 March.
    EXPECT_EQ(book.counts, (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(book.totals[0].toPlainString(2), QStringLiteral("12.50"));

    // The same days without the books: the book's series goes, leaving three, and no sheet of
    // terminals closes the report, although the days still carry book totals.
    audit::AuditResult folderOnly = r;
    folderOnly.againstBooks = false;
    folderOnly.terminals.clear();
    const report::Report plain = report::auditReport(folderOnly, {});
    EXPECT_EQ(plain.days.series.size(), 3u);
    EXPECT_TRUE(plain.terminals.isEmpty());
    EXPECT_NE(plain.sheets.back().name, QStringLiteral("Terminais"));
}
