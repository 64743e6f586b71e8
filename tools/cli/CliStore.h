#pragma once

#include <QByteArray>
#include <QString>

struct StoreOutcome;

// The whole-store run's own output in the headless command.
namespace cli {

// Exit status of a run that went through without some terminal (named on standard error).
inline constexpr int kExitIncomplete = 3;

// After the store's labels: per terminal, "[NAME]" and its labels as "name=value" lines, or
// "unreachable=MESSAGE" for a terminal that was not compared.
void printStore(const StoreOutcome& store);

// The terminals' table (terminals.csv): a heading row, then per terminal its name, documents, sales,
// documents' total, sales' total, differences, "S"/"N" unreachable and why.
QByteArray terminalsCsv(const StoreOutcome& store);

} // namespace cli
