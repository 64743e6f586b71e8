#pragma once

#include "util/Amount.h"
#include "util/DateTime.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What a reconciliation run found, as plain values: the folder's documents (one row per file, as
// the document grid lists them), the sales book set against them, the run's totals and its log.
// The comparison fills them; the grids, labels, log, CSV, reports, the command line and the
// whole-store merge only render them.
namespace nfce {

// What the lookup of a document's number in the point-of-sale database gave.
enum class Lookup {
    None,      // not looked up (no document, or no run yet)
    Equal,     // the sale's total equals the document's, as shown ("OK")
    Different, // it does not, or no sale has the number ("DIF")
};

// One file of the folder, as its row of the document grid shows it. A file may hold no document
// (unreadable, or none in it); one holding several shows the last, its CFOP cells kept from any.
struct DocumentRow {
    // The layout a file's documents were written in.
    enum class Layout { Xml, Txt };

    QString file;      // the file's name, without its folder (the scan's folder list holds it once)
    int documents = 0; // documents the file held; 0 for a file without one
    Layout layout = Layout::Xml;

    // The (last) document.
    TDateTime authorised = 0; // dhRecbto of the protocol; 0 when not given
    int status = 0;           // cStat of the protocol; 0 when not given
    bool protocol = false;    // a protocol number or receipt time is given
    qint64 number = 0;        // nNF
    int model = -1, series = -1;
    QString key;         // the access key (infNFe Id without "NFe", else the protocol's chNFe)
    QString protocolKey; // chNFe of the protocol, as the grid's "Chave" shows it
    Amount vProd, vDesc, vNF;
    // The CFOP buckets: whether an item of 5101/5102 (5405) was met, and the net of the last
    // document whose net was positive (what the grid shows).
    bool has5102 = false, has5405 = false;
    std::optional<Amount> net5102, net5405;

    // Sums over all the documents of the file (as the scan adds them).
    Amount sumVNF, sumVDesc, sum5102, sum5405;

    // The lookup of the number.
    Lookup lookup = Lookup::None;
    bool saleFound = false;
    Amount saleTotal; // total_ven of the sale found; zero when none was found

    bool hasDocument() const { return documents > 0; }
    // The day the document was authorised; invalid without one.
    QDate authorisedDay() const;
    // The number the grid shows and the lookup uses: nine digits, zero-filled. Nothing when it
    // shows no number (a negative one).
    std::optional<qint64> shownNumber() const;
    // The CFOP nets as the grid shows them: nothing where its cell is blank.
    std::optional<Amount> shown5102() const { return net5102 ? std::optional(net5102->roundedTo2()) : std::nullopt; }
    std::optional<Amount> shown5405() const { return net5405 ? std::optional(net5405->roundedTo2()) : std::nullopt; }
    // vNF - saleTotal, as shown.
    Amount lookupDifference() const { return vNF.roundedTo2() - saleTotal.roundedTo2(); }
};

// One sale of the sales book, with the item groups of its sale and the document of its number.
struct BookRow {
    qint64 codVen = 0;
    QString nfceNum;              // the NFC-e number as the database renders it
    QDate day;                    // authorised on
    Amount saleTotal;             // total_ven
    bool duplicateNumber = false; // an earlier sale of the book has the same number

    // The item groups.
    bool has5102 = false, has5405 = false;
    Amount total5102;   // the 5101 and 5102 groups together
    Amount total5405;   // the 5405 group
    Amount discount;    // the items' own discounts
    Amount apportioned; // the items' shares of the sale's discount
    Amount itemsTotal;  // every group whatever its CFOP

    int document = -1;      // the document row of its number (RunResult::documents); -1 when none
    bool different = false; // matched, and some figure differs from the document's ("<- DIF")
    int terminal = -1;      // a whole-store run: the terminal (RunResult::terminals); -1 otherwise

    bool matched() const { return document >= 0; }
    // The CFOP totals as the grid shows them: nothing where its cell is blank (no group, or zero).
    std::optional<Amount> shown5102() const { return shownGroup(has5102, total5102); }
    std::optional<Amount> shown5405() const { return shownGroup(has5405, total5405); }
    static std::optional<Amount> shownGroup(bool has, Amount total) {
        if (!has || total.roundedTo2() == Amount())
            return std::nullopt;
        return total.roundedTo2();
    }
    // The book side's discount ("Desc" plus "Rat. Desc", as shown).
    Amount bookDiscount() const { return discount.roundedTo2() + apportioned.roundedTo2(); }
};

// The totals of a run.
struct RunTotals {
    // The scan: documents, their vNF, discounts and CFOP nets.
    qint64 documents = 0;
    Amount documentsTotal, discount, total5102, total5405;
    // The lookups: the sales' totals found for the documents' numbers.
    Amount lookupTotal;
    bool lookupDifferences = false;
    // The book (over the sales that have their document): sales, totals, discounts.
    qint64 bookSales = 0;
    Amount bookTotal, bookDocumentsTotal, itemDiscounts, apportionedDiscounts;
    // The period total of the terminals' databases and how many were read.
    Amount periodTotal;
    int terminalsRead = 0;

    // Whether the book's total differs from its documents' (the red "DIFERENÇA").
    bool bookDiffers() const { return bookTotal != bookDocumentsTotal; }
};

// One line of the run's log, with what it is about.
struct LogEntry {
    enum class Kind {
        Text,              // a separator, a heading or a summary line
        LookupDifference,  // a document whose sale's total differs
        SaleWithoutNumber, // a sale of the book without an NFC-e number
        DuplicateNumber,   // a sale whose number an earlier sale has
        SaleWithoutDocument,
        BookDifference, // the book's total against its documents'
        PeriodTotal,
        Terminal, // a whole-store run: a terminal's heading or figures
    };
    Kind kind = Kind::Text;
    QString text;
    int document = -1; // the document row it concerns
    int sale = -1;     // the book row it concerns
};

// One terminal of a whole-store run.
struct TerminalResult {
    QString name;     // TERMINAL, trimmed
    QString location; // ENDERECO
    bool reached = false;
    QString error;
    bool cancelled = false;
};

// Which stages of the run went through.
struct RunStages {
    bool scanned = false;
    bool lookedUp = false;
    bool bookCompared = false; // the book comparison went to its end (not cancelled)
    bool cancelled = false;
    bool periodRead = false;
};

struct RunResult {
    std::vector<DocumentRow> documents; // the folder's files in order (grid rows 1..)
    std::vector<BookRow> book;          // the book's sales in order (grid rows 1..)
    // The keys of the documents that a registered cancellation event of the folder cancels.
    std::vector<QString> cancelledKeys;
    RunTotals totals;
    std::vector<LogEntry> log;
    RunStages stages;
    std::vector<TerminalResult> terminals; // a whole-store run's terminals; empty otherwise

    QStringList logLines() const;
    // Appends a log line.
    void say(LogEntry::Kind kind, const QString& text, int document = -1, int sale = -1) {
        log.push_back({kind, text, document, sale});
    }
};

} // namespace nfce
