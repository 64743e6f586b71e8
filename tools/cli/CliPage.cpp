/*
 * Drives the NFC-e page without a window: the options become the page's input, its button handler
 * is called, and what its view then holds is printed and saved. Messages and progress reach
 * standard error through callbacks set on the host, which must be in place before the page is
 * shown. The exit status is drawn from the errors the host recorded, the view's state and the
 * outcome of each write.
 */
#include "tools/cli/CliPage.h"

#include "audit/AuditReport.h"
#include "db/DataModule.h"
#include "db/Startup.h"
#include "nfce/BridgeText.h"
#include "nfce/HeadlessHost.h"
#include "nfce/NfcePage.h"
#include "report/NfceReport.h"
#include "tools/cli/CliArgs.h"
#include "tools/cli/CliOutput.h"
#include "tools/cli/CliStore.h"
#include "util/SaveFile.h"
#include "util/Termination.h"
#include "util/TextEscape.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace cli {

// The callback keeps a reference to `page` and reads CurrentFile at the time of each message, so
// the page must live as long as the host can report.
void printMessages(HeadlessHost& host, const NfcePage& page) {
    host.onMessage = [&page](const HeadlessHost::Call& call) {
        const QString text = oneLine(call.text);
        // `err` lets line feeds through, so the file name is escaped here; otherwise one holding a
        // line feed would split the message in two.
        err(page.view.CurrentFile.isEmpty()
                ? text
                : textescape::escapeControls(page.view.CurrentFile) + QStringLiteral(": ") + text);
    };
}

// The outer loop runs over `names`, which gives the order asked for. A name that no label has
// prints nothing.
void printLabels(NfcePage& page, const QStringList& names) {
    const auto labels = page.view.Labels();
    for (const QString& name : names)
        for (const auto& [labelName, label] : labels)
            if (labelName == name)
                out(name + QLatin1Char('=') + label->Caption);
}

void showProgress(HeadlessHost& host) {
    host.keepUpdates = false; // shown as they come, never read back
    if (stderrIsTerminal())
        host.onProgress = [](const ProgressInfo& info) { progress(info); };
}

bool connectFromConfIni(TDM& dm) {
    QString cause;
    if (ConnectFromConfIni(dm, &cause))
        return true;
    err(QStringLiteral("::: ERRO 001 ::: Não foi possível conectar no Banco!"));
    // A run of CR and LF counts as one separator and empty parts are dropped, so a cause with
    // blank lines prints no empty messages.
    for (const QString& line : cause.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts))
        err(line);
    return false;
}

} // namespace cli

namespace {

constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;

// Makes the terminal row named `name` (case ignored) the current one ("all": "Todos os terminais");
// false when there is none.
bool selectTerminal(TDM& dm, const QString& name) {
    // "all" is a special value of `current`, not a row; any other name is stored as its index in
    // `rows`.
    if (cli::isAllTerminals(name)) {
        dm.DSTerminal.current = TerminalList::All;
        return dm.DSTerminal.AllSelected();
    }
    const int row = cli::findTerminal(dm.DSTerminal.rows, name);
    if (row < 0)
        return false;
    dm.DSTerminal.current = row;
    return true;
}

void printRun(NfcePage& page) {
    for (const QString& line : page.view.Memo1)
        cli::out(line);
    // The set of labels depends on whether Label23 is visible after the run.
    cli::printLabels(page, runLabelNames(page.view.Label23.Visible));
}

// The bridge of each terminal (and of the store), one line per bridge line.
void printBridges(const NfcePage& page) {
    for (const bridge::Bridge& b : page.view.Bridges)
        for (const QString& line : bridge::cliLines(b))
            cli::out(line);
}

// The two grids are written each time, terminals.csv only after a whole-store run and the two
// conciliacao files only when there are bridges. The first failure ends the chain and is the one
// reported.
bool writeGrids(NfcePage& page, const QString& folder) {
    QString error;
    const QDir dir(folder);
    if (!cli::writeGrid(page.view.StringGrid1, dir.filePath(QStringLiteral("xml-grid.csv")), &error) ||
        !cli::writeGrid(page.view.StringGrid2, dir.filePath(QStringLiteral("comparison-grid.csv")), &error) ||
        (page.view.Store.ran && !savefile::saveBytes(dir.filePath(QStringLiteral("terminals.csv")),
                                                     cli::terminalsCsv(page.view.Store), &error)) ||
        (!page.view.Bridges.empty() && (!savefile::saveBytes(dir.filePath(QStringLiteral("conciliacao.csv")),
                                                             bridge::linesCsv(page.view.Bridges), &error) ||
                                        !savefile::saveBytes(dir.filePath(QStringLiteral("conciliacao-itens.csv")),
                                                             bridge::itemsCsv(page.view.Bridges), &error)))) {
        cli::err(error);
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for a folder that is refused, 1 when the run stops or a write fails, 3 when a
// whole-store run missed some terminal, otherwise 0.
int reconcile(const ReconcileOptions& options) {
    // Refused before the run, which would otherwise store the period and read both databases first.
    if (!options.out.isEmpty() && !QFileInfo(options.out).isDir()) {
        cli::err(QStringLiteral("--out %1: não é uma pasta").arg(cli::shown(options.out)));
        return kExitUsage;
    }
    if (!options.folder.isEmpty() && !QFileInfo(options.folder).isDir()) {
        cli::err(QStringLiteral("--folder %1: não é uma pasta").arg(cli::shown(options.folder)));
        return kExitUsage;
    }
    // The page is built on `dm` and `host`, so it is declared after them and destroyed before
    // them.
    TDM dm;
    HeadlessHost host;
    NfcePage page(dm, host);
    cli::printMessages(host, page);
    cli::showProgress(host);
    const termination::CancelOnSignal stop([cancel = page.CancelFlag()] { *cancel = true; });
    if (!cli::connectFromConfIni(dm))
        return kExitStopped;
    page.Show(QDate::currentDate(), {.storedPeriod = false}); // the period is --from and --to, never the stored one
    // A failed start is seen through the error messages the host has recorded.
    if (!host.Texts(HeadlessHost::Kind::Error).empty())
        return kExitStopped;
    if (!selectTerminal(dm, options.terminal)) {
        // For "all" the name is left empty, because no single terminal was asked for.
        cli::err(cli::noSuchTerminal(cli::isAllTerminals(options.terminal) ? QString() : options.terminal,
                                     dm.DSTerminal.rows));
        return kExitStopped;
    }
    page.input.DTi = options.from;
    page.input.DTf = options.to;
    if (!options.folder.isEmpty()) {
        // The page makes its own check of the folder, and its refusal ends the same way as the one
        // above.
        if (!page.setFolder(options.folder)) {
            cli::err(QStringLiteral("--folder %1: não é uma pasta").arg(cli::shown(options.folder)));
            return kExitUsage;
        }
    }
    // The period, terminal and folder must be set by now; the results are read from `page.view`
    // right after the call returns.
    page.Button3Click();
    if (termination::received())
        return kExitStopped; // ended by a signal: nothing is written
    printRun(page);
    if (page.view.Store.ran)
        cli::printStore(page.view.Store);
    printBridges(page);
    // Printing and grids come before the test of RunCompleted, so a run that did not complete
    // still leaves its lines and CSV files. The reports are made only from a completed run.
    if (!options.out.isEmpty() && !writeGrids(page, options.out))
        return kExitStopped;
    if (!page.view.RunCompleted)
        return kExitStopped;
    if (options.reports.any() &&
        !cli::writeReports(report::nfceReport(page, QDateTime::currentDateTime()), options.reports))
        return kExitStopped;
    // A single-terminal run does not set Store.ran and so does not end with 3 here.
    return page.view.Store.ran && page.view.Store.unreachable() > 0 ? cli::kExitIncomplete : 0;
}
