#pragma once

#include "report/Report.h"

#include <QString>

class QIODevice;

namespace report {

// The report as a spreadsheet (.xlsx): a first sheet "Resumo" with the company, CNPJ, period,
// terminals, run date and time and the totals; then one sheet per table and the day summary. Money,
// counts and dates are numeric cells with Brazilian formats; each table has a frozen header row, a
// filter and columns as wide as their texts; rows marked as differences are highlighted.
bool writeXlsx(const Report& report, QIODevice& out, QString* error);
// The same through a temporary file that replaces `path` only when complete.
bool saveXlsx(const Report& report, const QString& path, QString* error);

// The day summary as a table: the day, each series' count and total, the difference when asked
// for, and a total row.
// `withColumns`: the reconciliation's lines per day after the series (the spreadsheet's sheet).
Table dayTable(const DayTable& days, bool withColumns = true);
// The reconciliation's lines per day alone ("Conciliação por dia": the PDF's list beside the days).
Table dayLinesTable(const DayTable& days);

} // namespace report
