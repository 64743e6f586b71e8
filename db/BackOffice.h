#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One row of the active-terminal list.
struct TerminalRow {
    QString TERMINAL;
    QString ENDERECO;
};

// The rows of TBTerminal as the terminal grid shows them, with the selected (current) row. The grid
// shows "Todos os terminais" before them: selecting it makes current All.
class TerminalList {
public:
    static constexpr int All = -1;

    std::vector<TerminalRow> rows;
    int current = 0;

    bool empty() const { return rows.empty(); }
    // True when "Todos os terminais" is selected (and there is a terminal).
    bool AllSelected() const { return current == All && !rows.empty(); }
    // Fields of the current row; empty text when the list is empty. With All selected, Terminal()
    // is "Todos os terminais" and Endereco() empty.
    QString Terminal() const;
    QString Endereco() const;
};

// The caption of the terminal list's first entry.
inline const QString kAllTerminals = QStringLiteral("Todos os terminais");

namespace db {

class PosBook;

// The company row of the back office (EMPRESA).
struct CompanyRow {
    QString nome;
    QString cpfCgc; // CPF_CGC as stored ("12.345.678/0001-90")
};

// What the NFC-e page reads from the back-office database: the company row and the active
// terminals. The data module (TDM) reads them from the Firebird database; the tests have a fake.
class BackOffice {
public:
    virtual ~BackOffice() = default;
    // The back office's database, as the status bar names it; empty when none is open.
    virtual QString location() const = 0;
    // The active terminals, in the list's order. Errors propagate.
    virtual std::vector<TerminalRow> activeTerminals() = 0;
    // The company row; nothing when the table has none. Errors propagate.
    virtual std::optional<CompanyRow> company() = 0;
};

// The emitter check: whether the company's registration is the documents' issuer, compared by
// their digits ("12.345.678/0001-90" is the issuer 12345678000190).
bool sameIssuer(const QString& registration, const QString& issuer);

// A reader of a terminal's point-of-sale database, not connected, with the installation's login:
// where the program makes its point-of-sale readers (the page's is the data module's).
std::unique_ptr<PosBook> makePosBook();

} // namespace db
