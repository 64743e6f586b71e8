#pragma once

#include "audit/AuditResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The audit as text: the lines of the command line and the CSV files that spreadsheets in Brazil
// open (UTF-8 with a byte-order mark, ";" between fields, CR LF, decimal comma; written by the
// program's one CSV writer, util/Csv).
namespace audit::report {

// The fields of a finding: severity, code, cnpj, model, series, number, key, file, message.
QStringList findingFields(const Finding& f);
// The fields of a day: DD/MM/YYYY, authorised count and total, cancelled count and total, pending
// count and total (totals "####0.00" with the regional decimal separator); `withBook`, then the
// book's count and total; `withEfd`, then the EFD's count and value.
QStringList dayFields(const DaySummary& d, bool withBook = false, bool withEfd = false);
// The fields of a terminal: name, documents, sales, documents' total, sales' total, differences,
// "S" or "N" for not reached, and why.
QStringList terminalFields(const TerminalSummary& t);

// "severity;code;...;message": a ";" or a line break inside a field becomes "," or a space.
QString findingLine(const Finding& f);
// "day;DD/MM/YYYY;...".
QString dayLine(const DaySummary& d, bool withBook = false, bool withEfd = false);
// "terminal;NAME;...".
QString terminalLine(const TerminalSummary& t);
// "files=N", "documents=N", ..., "error=N", "warning=N", "info=N".
QStringList countLines(const AuditCounts& c);
// "EFD_C100_65=N", "EFD_regulares=N", "EFD_canceladas=N", "EFD_VL_DOC=0,00".
QStringList efdCountLines(const EfdCounts& c);

// The CSV files: a heading row, then one row per finding or day.
QByteArray findingsCsv(const std::vector<Finding>& findings);
QByteArray daysCsv(const std::vector<DaySummary>& days, bool withBook = false, bool withEfd = false);
QByteArray terminalsCsv(const std::vector<TerminalSummary>& terminals);
// The heading row of terminals.csv (the whole-store reconciliation writes the same table).
QStringList terminalsHeading();
QByteArray csv(const QStringList& heading, const std::vector<QStringList>& rows);

} // namespace audit::report
