#pragma once

#include "db/PosBook.h"
#include "nfce/RunResult.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>

class ProgressMeter;

// The reconciliation of a folder's documents with one terminal's point-of-sale database, on typed
// values: no widgets, no server of its own (the database is read through db::PosBook). The NFC-e
// page, the whole-store run and the tests call it alike; each renders the result its own way.
namespace nfce {

// Two amounts are equal as the grids show them: rounded to two decimals.
bool sameAsShown(Amount a, Amount b);

// The book of a period as the database gives it.
struct BookRead {
    std::vector<db::PosBookSale> sales;
    db::PosItemGroups groups;
};

// What a run compares.
struct ReconcileRequest {
    QDate from, to;   // the period
    QString location; // the terminal's database (ENDERECO): connected again before the period total
    // The book read ahead (on a connection of its own while the folder was scanned), when there is
    // one for this location and period; may throw the reader's error. Called as a read (see
    // ReconcileHooks::runRead). Unset: read through the book.
    std::function<std::optional<BookRead>()> preRead;
};

// What the comparison says while it works; every member is optional.
struct ReconcileHooks {
    std::function<void(const QString&)> status; // a status text; empty hides it
    ProgressMeter* progress = nullptr;
    std::function<bool()> cancelRequested;
    // The book comparison stopped on a cancel (its progress stopped, its status cleared).
    std::function<void()> cancelled;
    // Runs a read of the database, which may wait on a stalled server: the window runs it off its
    // thread and goes on answering meanwhile (db::runBlockingCall), so that "Sair" reaches the cancel
    // flag of the connection. Only the read runs there: no other hook is called from it. Unset: the
    // read runs at once.
    std::function<void(const std::function<void()>& read)> runRead;
};

// The first XML-grid row of each number the grid shows, by number: the rows with a document.
std::unordered_map<qint64, int> documentsByNumber(const std::vector<DocumentRow>& documents);

// Each document against the total of the sale of its number (`totals`, as PosBook::totalsByNumber
// answers): its lookup, the lookups' total and a log line per difference.
void markDocuments(RunResult& run, const std::unordered_map<qint64, Amount>& totals, ReconcileHooks& hooks);
// The same, reading the totals through `pos` (connected).
void lookUpDocuments(RunResult& run, db::PosBook& pos, ReconcileHooks& hooks);

// The sales book against the documents: a book row per sale with a number, its groups and the
// document of its number, the book's totals and log. False when cancelled.
bool compareBook(RunResult& run, const BookRead& book, ReconcileHooks& hooks);
// The same, the book read ahead or through `pos` (connected), with the stage's log heading.
bool compareBook(RunResult& run, db::PosBook& pos, const ReconcileRequest& request, ReconcileHooks& hooks);

// The period total of the terminal's database, read over a new connection to request.location.
void readPeriodTotal(RunResult& run, db::PosBook& pos, const ReconcileRequest& request);

// The whole comparison of one terminal (`pos` connected to request.location): lookups, book,
// period total. Errors of the database propagate; the result keeps what was done.
void reconcile(RunResult& run, db::PosBook& pos, const ReconcileRequest& request, ReconcileHooks& hooks);

// The log lines the book comparison ends with (an empty line, and the difference of the totals
// when they differ), as the one-terminal page shows them.
void summariseBook(RunResult& run);

} // namespace nfce
