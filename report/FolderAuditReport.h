#pragma once

#include "audit/AuditResult.h"
#include "report/Report.h"

namespace report {

// What the audit itself does not know: the folder, the period asked for, the company (from the
// back-office database when connected) and when the audit ran.
struct AuditRunInfo {
    QString folder;
    QDate from, to;
    QString company;
    QDateTime runAt;
    QString efdFile; // the EFD file held against the folder, if any
};

// The audit as a report: the findings (errors and warnings highlighted), the documents with their
// state, the numbering of each series and the day summary (authorised, cancelled, pending); held
// against the books, also the terminals and the book's sales per day; held against an EFD file, the
// EFD's bookings per day and its counts; the counts as totals; for the PDF the list of error and
// warning findings. Without a company, the documents' issuers name it.
Report auditReport(const audit::AuditResult& result, const AuditRunInfo& info);

} // namespace report
