#pragma once

#include "audit/AuditResult.h"

#include <QDate>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class PosBook;
}

// The audit of a folder held against the point-of-sale books of the store's terminals: each
// document set against its sale (store::matchDocuments: by access key, then by number within the
// terminal of its series), the sales of the period against the folder.
namespace audit {

// A terminal whose book is read.
struct PosTerminal {
    QString name;     // TERMINAL
    QString location; // ENDERECO, as the Firebird client takes it
};

// Makes the book of one terminal (unconnected); unset: db::makePosBook() (the installation's login).
using PosBookMaker = std::function<std::unique_ptr<db::PosBook>()>;

struct BookAuditOptions {
    std::vector<PosTerminal> terminals;
    // Every active terminal of the store: a document that no terminal's sales hold is said whatever
    // its series. Otherwise only the documents of the series the terminals' sales use are theirs.
    bool wholeStore = false;
    // The period of the sales; both invalid: the first to the last day of issue of the folder's
    // documents.
    QDate from, to;
    PosBookMaker books;
};

// Reads the terminals' books, each over a connection of its own and side by side, and adds to
// `result` (the folder's audit): the findings against the books (pos-cancelled-document-authorised,
// document-cancelled-sale-active, pos-offline-not-transmitted, pos-sale-without-document,
// document-without-sale, value-differs), the book's count and total to each day of the period, and
// a summary per terminal. A terminal whose database cannot be read is named in its summary and the
// others are still held against the folder. `cancel`, when set before the reading ends, leaves
// `result` as it was; a read that waits on the server then gives up at once (the readers' cancel
// flag, db::PosBook::setCancelFlag), so a stalled server holds the audit no longer than that.
void auditAgainstBooks(AuditResult& result, const BookAuditOptions& options, const std::atomic<bool>* cancel = nullptr);

} // namespace audit
