#pragma once

#include "util/Amount.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class NfcePage;

// The whole store in one run ("Todos os terminais"): every active terminal's book is read over a
// connection of its own, the terminals side by side on threads; each document of the folder goes to
// the terminal whose book holds its number and key (store::matchDocuments); each terminal then runs
// the one-terminal comparison (NfcePage::ComparePointOfSale) on its own documents alone; the page
// shows the terminals' rows and logs one after the other, the store's totals in its labels, the
// documents no terminal holds and the terminals that could not be reached.

// What the folder scan knows of the document of an XML-grid row (the last one its file held), and
// the sums of all the documents the file held.
struct XmlRowDocument {
    int documents = 0;  // documents the file held; 0 for a file without one
    QString key;        // the access key (infNFe Id without "NFe", else the protocol's chNFe)
    qint64 number = -1; // nNF
    int model = -1, series = -1;
    Amount vNF, vDesc, total5102, total5405; // sums over the file's documents, as the scan adds them
};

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

// The labels a reconciliation run shows, by name, in the order the headless command prints them;
// Label23 only `withDifference` (when the page shows it).
QStringList runLabelNames(bool withDifference);
// Those labels of a page with their captions.
std::vector<std::pair<QString, QString>> runLabels(NfcePage& page);

// The whole-store run of a page with "Todos os terminais" selected (Button3Click).
class StoreRun {
public:
    // A page of its own per active terminal of `page`'s list, each over a reader of its own with the
    // page's login (Pos().another()); starts reading each terminal's book of DTi..DTf meanwhile, as
    // the one-terminal run does while the folder is scanned.
    explicit StoreRun(NfcePage& page);
    ~StoreRun();
    StoreRun(const StoreRun&) = delete;
    StoreRun& operator=(const StoreRun&) = delete;

    // The run's second half, once the folder is loaded, the emitter checked and the period stored.
    void compare();

private:
    struct Terminal;
    // A terminal's page as the folder scan would leave it had the folder held the documents of
    // `rows` of `from` alone.
    static void loadRows(NfcePage& from, NfcePage& to, const std::vector<int>& rows, Amount* documentsTotal);
    static void mergeBridges(NfcePage& page, const std::vector<std::unique_ptr<Terminal>>& runs);

    NfcePage& m_page;
    std::vector<std::unique_ptr<Terminal>> m_terminals;
};
