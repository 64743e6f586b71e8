/*
 * Turns the outcome of a whole-store run into lines on standard output and into the bytes of a CSV
 * table. Both walk the terminals in their stored order and keep those not reached, with the cause
 * made into one line.
 */
#include "tools/cli/CliStore.h"

#include "audit/AuditReport.h"
#include "nfce/StoreRun.h"
#include "tools/cli/CliOutput.h"
#include "util/Regional.h"

namespace cli {

void printStore(const StoreOutcome& store) {
    for (const StoreTerminal& t : store.terminals) {
        out(QLatin1Char('[') + t.name + QLatin1Char(']'));
        if (!t.reached) {
            out(QStringLiteral("unreachable=") + oneLine(t.error));
            continue;
        }
        for (const auto& [name, caption] : t.labels)
            out(name + QLatin1Char('=') + caption);
    }
}

QByteArray terminalsCsv(const StoreOutcome& store) {
    std::vector<QStringList> rows;
    for (const StoreTerminal& t : store.terminals) {
        // An unreached terminal gets blank cells, since a 0 would read as a terminal compared and
        // found without sales.
        const auto number = [&t](int n) { return t.reached ? QString::number(n) : QString(); };
        const auto amount = [&t](Amount a) { return t.reached ? regional::formatPlain2(a) : QString(); };
        // The cells must follow the order of terminalsHeading().
        rows.push_back({t.name, number(static_cast<int>(t.rows.size())), number(t.sales), amount(t.documentsTotal),
                        amount(t.periodTotal), number(t.differences),
                        t.reached ? QStringLiteral("N") : QStringLiteral("S"),
                        t.reached ? QString() : oneLine(t.error)});
    }
    return audit::report::csv(audit::report::terminalsHeading(), rows);
}

} // namespace cli
