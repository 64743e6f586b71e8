#pragma once

#include "db/BackOffice.h"
#include "db/PosBook.h"
#include "nfce/PageHost.h"
#include "nfce/RunResult.h"
#include "util/Amount.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The whole store in one run ("Todos os terminais"): every active terminal's book is read over a
// connection of its own, the terminals side by side on threads; each document of the folder goes to
// the terminal whose book holds its number and key (store::matchDocuments); each terminal then runs
// the one-terminal comparison (nfce::reconcile) on its own documents alone; their results merge
// into one: the terminals' rows and logs one after the other, the store's totals, the documents no
// terminal holds and the terminals that could not be reached.

// One terminal of a whole-store run.
struct StoreTerminal {
    QString name;          // TERMINAL
    QString location;      // ENDERECO
    bool reached = false;  // its database answered and its comparison went through
    QString error;         // why not, when not reached
    std::vector<int> rows; // the XML-grid rows of its documents
    QStringList log;       // its comparison's log
    // Its comparison's labels as the one-terminal run shows them (name, caption; Label23 only when
    // its totals differ).
    std::vector<std::pair<QString, QString>> labels;
    int sales = 0;         // sales of its book
    int differences = 0;   // its documents whose total differs from their sale ("DIF")
    int missing = 0;       // sales of its book without a document
    Amount documentsTotal; // vNF of its documents
    Amount bookTotal;      // its book's total (LBTotalLivroSaida)
    Amount periodTotal;    // the period total of its database (LBToltalNFCe)
};

// A sale of a terminal's book whose document is not in the folder.
struct StoreMissingSale {
    int terminal = -1;
    QString nfceNum;
    Amount total;
};

// What the last whole-store run found (empty after a one-terminal run).
struct StoreOutcome {
    bool ran = false;
    bool cancelled = false;
    std::vector<StoreTerminal> terminals; // the active terminals, in the list's order
    std::vector<int> unattributedRows;    // XML-grid rows of documents no terminal's book holds
    std::vector<StoreMissingSale> missingSales;

    int unreachable() const;
};

// The whole-store run of a page with "Todos os terminais" selected (Button3Click).
class StoreRun {
public:
    // A reader of its own per terminal, with the login of `pos` (pos.another()); starts reading each
    // terminal's book of from..to meanwhile, as the one-terminal run does while the folder is
    // scanned.
    StoreRun(const std::vector<TerminalRow>& terminals, const db::PosBook& pos, const QDate& from, const QDate& to);
    ~StoreRun();
    StoreRun(const StoreRun&) = delete;
    StoreRun& operator=(const StoreRun&) = delete;

    // The run's second half, once the folder is loaded (`run` holds its documents), the emitter
    // checked and the period stored: each terminal's comparison on its own documents, merged into
    // `run` (the documents' lookups, the terminals' books one after the other, the totals and the
    // log) and `outcome`. `storeName` heads the store's part of the log.
    void compare(nfce::RunResult& run, StoreOutcome& outcome, PageHost& host, const QString& storeName,
                 const std::function<bool()>& cancelRequested);

private:
    struct Terminal;
    std::vector<std::unique_ptr<Terminal>> m_terminals;
    QDate m_from, m_to;
};
