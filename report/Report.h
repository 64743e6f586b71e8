#pragma once

#include "util/Amount.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A report as plain data: what the spreadsheet and the PDF show, built from a run's values or
// from an audit, and written by XlsxReport and PdfReport without any window.
namespace report {

// What a column holds: its cells' values are written as numbers and dates, with the column's format.
enum class ColumnKind {
    Text,
    Amount,  // money, two decimals ("1.234,50", "    1234,50")
    Integer, // a whole number shown with `pattern` ("000000000" keeps the nine digits)
    Date,    // a short date (dd/MM/yyyy)
};

struct Column {
    Column(QString h = QString(), ColumnKind k = ColumnKind::Text, QString p = QString(), bool t = false,
           unsigned f = 0)
        : header(std::move(h)), kind(k), pattern(std::move(p)), total(t), fill(f) {}

    QString header;
    ColumnKind kind = ColumnKind::Text;
    QString pattern;    // Integer: the number format ("0" when empty)
    bool total = false; // summed in the table's total row
    unsigned fill = 0;  // 0xRRGGBB band colour of the column's cells, 0 for none
};

// How a row stands out.
enum class RowMark {
    None,
    Difference, // a row the screen marks as differing
    Error,
    Warning,
};

// A value of the summary: text, money, a count, a date or a date-time.
using Value = std::variant<QString, Amount, std::int64_t, QDate, QDateTime>;

// One cell of a table: the text the screen shows and, for a figure, its value, which the
// spreadsheet writes as a number or a date (a cell without one is written as its text).
struct Cell {
    Cell() = default;
    Cell(QString shown) : text(std::move(shown)) {}
    Cell(const char16_t* shown) : text(QString::fromUtf16(shown)) {}
    Cell(QString shown, Value v) : text(std::move(shown)), value(std::move(v)) {}

    QString text;
    std::optional<Value> value;
};

using Row = std::vector<Cell>;

// Cells of figures, shown as the reports write them unless `shown` is given: an amount
// ("1.234,50"), a whole number ("1234"), a date (dd/MM/yyyy; an invalid date is a blank cell).
Cell amountCell(Amount value, QString shown = QString());
Cell integerCell(std::int64_t value, QString shown = QString());
Cell dateCell(const QDate& value);
// Texts as cells.
Row textRow(const QStringList& texts);

struct Table {
    QString name; // the sheet's name and the PDF list's heading
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::vector<RowMark> marks; // per row; missing entries are None
    int markerColumn = -1;      // the cell of a Difference row drawn white on red
    bool totalRow = false;      // a "Total" row under the data (sums of the `total` columns)

    RowMark markOf(std::size_t row) const { return row < marks.size() ? marks[row] : RowMark::None; }
};

struct Field {
    QString caption;
    Value value;
};

// Count and total of one kind of document per day (a bar of the chart).
struct DaySeries {
    QString caption;
    unsigned colour = 0; // 0xRRGGBB
    std::vector<std::int64_t> counts;
    std::vector<Amount> totals;
};

// An amount per day of its own column after the series (a line of the reconciliation's walk).
struct DayColumn {
    QString caption;
    std::vector<Amount> totals; // one per day
};

struct DayTable {
    std::vector<QDate> days;       // in order; an invalid date last stands for "sem data" (no date)
    std::vector<DaySeries> series; // each with one count and total per day
    // Add a column with the second series' total minus the first's.
    bool difference = false;
    QString differenceCaption;
    std::vector<DayColumn> columns; // after the difference

    bool empty() const { return days.empty() || series.empty(); }
};

struct Report {
    QString title; // "Conciliação NFC-e", "Auditoria de documentos fiscais"
    QString company;
    QString cnpj;
    QDate from, to; // the period; invalid when none
    QStringList terminals;
    QDateTime runAt;
    std::vector<Field> totals; // the figures of the screen, with their captions

    // The reconciliation from the folder's total to the period total: the spreadsheet's sheet
    // (lines, then the items of each line; none when its name is empty), and what the PDF shows
    // right after the summary (the lines, then a list per line with its items).
    Table bridgeSheet;
    std::vector<Table> bridgeLists;

    std::vector<Table> sheets; // the spreadsheet's sheets after the summary
    DayTable days;             // the "Resumo diário" sheet and the PDF's chart
    std::vector<Table> lists;  // the PDF's lists after the chart (differences, error findings)
};

// "12.345.678/0001-95" for 14 digits, "123.456.789-01" for 11; other texts unchanged.
QString formatCnpj(const QString& digits);
// "01/03/2026 a 31/03/2026", or empty without a period.
QString periodText(const QDate& from, const QDate& to);
// A count with thousands separators ("20.000"), as the amounts have them.
QString countText(std::int64_t n);
// A value as the report shows it in text (amounts "1.234,50", counts "1.234", dates dd/MM/yyyy).
QString valueText(const Value& value);
// The days from `from` to `to` (at most 400) joined with every day of `extra`, in order.
std::vector<QDate> dayRange(const QDate& from, const QDate& to, const std::vector<QDate>& extra);

} // namespace report
