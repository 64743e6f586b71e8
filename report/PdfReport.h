#pragma once

#include "report/Report.h"

#include <QString>

class QIODevice;
class QPagedPaintDevice;

namespace report {

// The report as A4 pages: the summary (company, CNPJ, period, terminals, totals), a bar chart of
// each day's totals, then the day summary and the report's lists (differences, error findings);
// the company, the title and "Página N de M" on every page. Text stays text (searchable).
bool writePdf(const Report& report, QIODevice& out, QString* error);
// The same through a temporary file that replaces `path` only when complete.
bool savePdf(const Report& report, const QString& path, QString* error);
// Paints the pages on a paged device that is not painted on yet (a PDF writer, a printer); returns
// the number of pages, 0 when the device could not be painted on.
int paintReport(const Report& report, QPagedPaintDevice& device);

} // namespace report
