#pragma once

#include <QString>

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
