#pragma once

#include "report/Report.h"

#include <QDateTime>

class NfcePage;

namespace report {

// The NFC-e page as a report: the document list (XML grid), the book against the documents
// (comparison grid, rows marked "<- DIF" highlighted), the day summary of documents and book, the
// figures of the page's labels, and for the PDF the lists of differences and of the log.
Report nfceReport(const NfcePage& page, const QDateTime& runAt);

} // namespace report
