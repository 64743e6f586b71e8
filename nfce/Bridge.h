#pragma once

#include "db/PosBook.h"
#include "util/Amount.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The reconciliation of a period as a walk from the folder's total to the point of sale's: each
// reason the two differ is a line with its documents or sales, the screen's other totals are
// subtotals where the walk passes them, and what no line explains is left as a residue. Plain
// values in, plain values out: no widgets, no server.
namespace bridge {

// What the folder says of a document's state.
enum class DocumentState {
    Authorised,       // a protocol that authorises it
    NotAuthorised,    // no protocol, or one that neither authorises nor denies it
    Denied,           // the authority denied it
    CancelledByEvent, // a cancellation event for its key is in the folder
};

// The state of a document by its protocol's status (0: no protocol).
DocumentState stateOf(int cStat);

// A document of the folder, in the order the run lists them.
struct Document {
    qint64 number = 0; // nNF
    int series = -1;
    QString key;
    QDate date;    // authorised on; invalid when not known
    Amount amount; // vNF, exact
    DocumentState state = DocumentState::Authorised;
    // False for a document the run lists no row of (a file with several: only its last is listed).
    bool listed = true;
};

// A row of the period's sales book, in the book's order (a sale listed twice is two rows).
struct Sale {
    qint64 codVen = 0;
    std::optional<qint64> number; // nfce_num; none when null
    QDate day;                    // authorised on, as the book gives it
    Amount total;                 // total_ven
    Amount items;                 // the sum of its item groups ("Tot Produto")
};

// What a terminal's bridge is built from.
struct Input {
    QString terminal; // its name
    QDate from, to;   // the period
    std::vector<Document> documents;
    std::vector<Sale> book;
    // The till's records of the documents' numbers that the book does not hold (any state).
    std::vector<db::PosNfceSale> till;
    // The valid sales of the period the book's comparison leaves out (no customer or user row, or no
    // NFC-e number).
    std::vector<db::PosNfceSale> outsideBook;
    Amount periodTotal; // the period total of the point of sale
    qint64 periodCount = 0;
};

// A document or sale of a line.
struct Item {
    QString terminal;
    std::optional<qint64> number; // the NFC-e number; none when the sale has none
    QString key;
    QDate date; // the document's authorisation date, or the sale's book date; invalid when none
    Amount amount;
    qint64 codVen = 0; // the sale, when the item is one; 0 otherwise
};

enum class LineKind {
    Start,    // the folder's total
    Step,     // a reason
    Subtotal, // a total of the screen the walk passes
    End,      // the point of sale's period total
    Residue,  // what no line explains
};

struct Line {
    QString code; // stable; subtotals, the start and the end begin with "total-"
    QString description;
    LineKind kind = LineKind::Step;
    qint64 count = 0;
    Amount amount; // signed; a step's is the sum of its items' amounts
    std::vector<Item> items;
    // The amount per day of the bridge's days (a subtotal's and the end's: cumulative).
    std::vector<Amount> byDay;

    bool isTotal() const { return kind == LineKind::Start || kind == LineKind::Subtotal || kind == LineKind::End; }
};

// The stable codes other programs read.
inline constexpr const char* StartCode = "total-xml";
inline constexpr const char* EndCode = "total-bd-geral";
inline constexpr const char* SaleWithoutDocumentCode = "venda-sem-nfce";
inline constexpr const char* ValueDifferenceCode = "diferenca-de-valor";
inline constexpr const char* ResidueCode = "nao-explicado";
// The subtotal of the book's sales by their items: the walk up to it is the day summary's
// "Livro - XML", day by day.
inline constexpr const char* BookItemsCode = "total-livro-itens";

struct Bridge {
    QString terminal;
    std::vector<Line> lines; // start first, residue last
    // The days of the per-day breakdown, in order; an invalid date (items with no date) last.
    std::vector<QDate> days;

    const Line* line(const QString& code) const;
    Amount residue() const;
    bool closes() const { return residue().isZero(); }
};

// The bridge of one terminal. Lines of a reason with nothing in it are left out, except those with
// a stable code, which are always there.
Bridge build(const Input& input);

// The input of a terminal's bridge from the run's own values and the reads the run does not make:
// `pos` connected to the terminal's database; `book` and `groups` as the run read them.
Input gather(db::PosBook& pos, const QString& terminal, const QDate& from, const QDate& to,
             std::vector<Document> documents, const std::vector<db::PosBookSale>& book, const db::PosItemGroups& groups,
             Amount periodTotal);
// The same, with every read made on `pos` (for a run that kept nothing of its book).
Input read(db::PosBook& pos, const QString& terminal, const QDate& from, const QDate& to,
           std::vector<Document> documents);
// The till's records of the documents' numbers the book lacks and the valid sales the book's joins
// leave out, read on `pos` (connected to the terminal's database) into `input`.
void readTill(db::PosBook& pos, Input& input);
// The NFC-e number of a sale as the book renders it; none when the text is no number.
std::optional<qint64> saleNumber(const QString& text);
// A book row as the bridge takes it (its number read from the book's text; none when null or no number).
Sale saleOf(const db::PosBookSale& row, const db::PosItemGroups& groups);

// The bridge of a whole store: the terminals' bridges added line by line (their items together),
// plus `unattributed` (documents no terminal holds, taken out after the start) and the terminals
// that could not be reached with the documents given to them (a line of their own: each terminal an
// item of no amount, each of its documents taken out), under the terminal name "TODOS".
Bridge merge(const std::vector<Bridge>& terminals, const std::vector<Document>& unattributed,
             const std::vector<std::pair<QString, std::vector<Document>>>& unreachable);

// The store's name in a whole-store bridge.
QString storeName();

} // namespace bridge
