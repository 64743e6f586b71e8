#pragma once

#include "report/Report.h"

#include <QDateTime>

#include <vector>

class NfcePage;

namespace bridge {
struct Bridge;
}
namespace nfce {
struct RunResult;
}

namespace report {

// What a reconciliation report shows besides the run's values.
struct RunReportInfo {
    QString company, cnpj;
    QDate from, to;   // the period
    QString terminal; // the terminal compared ("TODOS" for the whole store); empty when none
    QDateTime runAt;
    const std::vector<bridge::Bridge>* bridges = nullptr; // the walk to the period total, when made
};

// A reconciliation run as a report: the document list (XML grid), the book against the documents
// (comparison grid, rows marked "<- DIF" highlighted), the day summary of documents and book, the
// run's figures as the page's labels show them, the walk to the period total and for the PDF the
// lists of differences and of the log.
Report nfceReport(const nfce::RunResult& run, const RunReportInfo& info);
// The last run of the NFC-e page as a report.
Report nfceReport(const NfcePage& page, const QDateTime& runAt);

} // namespace report
