#pragma once

#include "audit/AuditResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The audit as text: the lines of the command line and the CSV files that spreadsheets in Brazil
// open (UTF-8 with a byte-order mark, ";" between fields, decimal comma).
namespace audit::report {

// The fields of a finding: severity, code, cnpj, model, series, number, key, file, message.
QStringList findingFields(const Finding& f);
// The fields of a day: DD/MM/YYYY, authorised count and total, cancelled count and total, pending
// count and total (totals "####0.00" with the regional decimal separator).
QStringList dayFields(const DaySummary& d);

// "severity;code;...;message": a ";" or a line break inside a field becomes "," or a space.
QString findingLine(const Finding& f);
// "day;DD/MM/YYYY;...".
QString dayLine(const DaySummary& d);
// "files=N", "documents=N", ..., "error=N", "warning=N", "info=N".
QStringList countLines(const AuditCounts& c);

// The CSV files: a heading row, then one row per finding or day.
QByteArray findingsCsv(const std::vector<Finding>& findings);
QByteArray daysCsv(const std::vector<DaySummary>& days);
QByteArray csv(const QStringList& heading, const std::vector<QStringList>& rows);

// Writes bytes to a file, replacing it only when complete; false with `error` set on failure.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error);

} // namespace audit::report
