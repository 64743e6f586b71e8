#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

struct TerminalRow;

// The command line's words: the usage and help of each command, and the checks of what was typed,
// each refusal naming the word or value it refuses.
namespace cli {

constexpr int kExitUsage = 2;

// The usage lines of every command, or of one ("scan", "reconcile", "audit").
QString usageText(const QString& command = QString());
// The whole help of the program, or of one command.
QString helpText(const QString& command = QString());
// True when --help (or -h) is among the words.
bool asksForHelp(const QStringList& words);
// A refused command line: the problem, then the usage of the command, on standard error; exit 2.
int usageError(const QString& problem, const QString& command = QString());

// "--from" and "--to" read as DD/MM/YYYY, the first not after the second; otherwise false with
// `problem` naming the value.
bool readPeriod(const QString& from, const QString& to, QDate* first, QDate* last, QString* problem);

// The row of the active terminal named `name` (blanks around it and case ignored); -1 when none.
int findTerminal(const std::vector<TerminalRow>& rows, const QString& name);
// True when `name` asks for every active terminal ("all", in any case).
bool isAllTerminals(const QString& name);
// The refusal of a terminal name that no active terminal has, listing those there are.
QString noSuchTerminal(const QString& name, const std::vector<TerminalRow>& rows);

// The option words of a command: "--name value" pairs out of `words`; a word that is no option,
// an unknown option or one without its value is refused (false, `problem` naming it).
struct OptionValue {
    QString name;
    QString* value;
};
bool readOptions(const QStringList& words, const std::vector<OptionValue>& known, QString* problem);

} // namespace cli
