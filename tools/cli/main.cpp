// vexilo-cli: the NFC-e page without a window.
//
//   vexilo-cli scan FOLDER
//   vexilo-cli reconcile --terminal NAME|all --from DD/MM/YYYY --to DD/MM/YYYY [--folder DIR] [--out DIR]
//                        [--xlsx FILE] [--pdf FILE]
//   vexilo-cli audit FOLDER [--from DD/MM/YYYY --to DD/MM/YYYY] [--terminal NAME|all] [--out DIR]
//                    [--xlsx FILE] [--pdf FILE]
#include "db/DataModule.h"
#include "nfce/HeadlessHost.h"
#include "nfce/NfcePage.h"
#include "tools/cli/CliAudit.h"
#include "tools/cli/CliOutput.h"
#include "tools/cli/CliPage.h"
#include "util/Amount.h"
#include "util/Paths.h"
#include "util/ProgramInfo.h"
#include "util/Termination.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;

const char* const kUsage = "usage: vexilo-cli scan FOLDER\n"
                           "       vexilo-cli reconcile --terminal NAME|all --from DD/MM/YYYY --to DD/MM/YYYY "
                           "[--folder DIR] [--out DIR] [--xlsx FILE] [--pdf FILE]\n"
                           "       vexilo-cli audit FOLDER [--from DD/MM/YYYY --to DD/MM/YYYY] [--terminal NAME|all] "
                           "[--out DIR] [--xlsx FILE] [--pdf FILE]";

int usage(const QString& problem = QString()) {
    if (!problem.isEmpty())
        cli::err(problem);
    cli::err(QString::fromUtf8(kUsage));
    return kExitUsage;
}

QString helpText() {
    return QString::fromUtf8(kUsage) +
           QStringLiteral("\n       vexilo-cli --help | --version\n"
                          "\n"
                          "The NFC-e page of Vexilo without a window.\n"
                          "  scan       prints the document grid and the totals of the folder's NFC-e files\n"
                          "  reconcile  compares the documents with the sales of a terminal (all: of every\n"
                          "             active terminal) over a period, on the installation that %1 describes\n"
                          "  audit      reports each document's state and consistency and the numbering of a folder;\n"
                          "             with --terminal, also against the terminal's (all: every active\n"
                          "             terminal's) point-of-sale book\n"
                          "  --xlsx FILE, --pdf FILE  also write the run as a spreadsheet and as an A4 report\n"
                          "\n"
                          "Exit status: 0 done, 1 a message stopped the run, 2 wrong arguments, 3 done\n"
                          "without the terminals named on standard error.\n"
                          "Manual: man vexilo-cli.")
               .arg(paths::confIni());
}

int scan(const QString& folder) {
    TDM dm;
    HeadlessHost host;
    NfcePage page(dm, host);
    cli::printMessages(host, page);
    cli::showProgress(host);
    page.Show(QDate::currentDate(), {.storedPeriod = false, .backOffice = false});
    if (!page.setFolder(folder))
        return usage(QStringLiteral("%1: not a folder").arg(folder));
    try {
        page.Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela"));
    } catch (const AmountOverflow& e) {
        cli::err(cli::oneLine(e.message()));
        return kExitStopped;
    }
    for (int r = 1; r < page.view.StringGrid1.RowCount(); ++r)
        cli::out(cli::gridRow(page.view.StringGrid1, r));
    cli::printLabels(page, {QStringLiteral("LBContXML"), QStringLiteral("LBTotNFCe"), QStringLiteral("Lbdesc"),
                            QStringLiteral("LBTot_5102"), QStringLiteral("LBTot_5405")});
    return kExitOk;
}

// Reads "--name value" pairs; false on an unknown or incomplete option.
bool readOptions(const QStringList& args, ReconcileOptions* options, QString* problem) {
    for (int i = 0; i < args.size(); i += 2) {
        const QString& name = args[i];
        if (i + 1 >= args.size()) {
            *problem = name + QStringLiteral(": missing value");
            return false;
        }
        const QString& value = args[i + 1];
        if (name == QLatin1String("--terminal"))
            options->terminal = value;
        else if (name == QLatin1String("--from"))
            options->from = value;
        else if (name == QLatin1String("--to"))
            options->to = value;
        else if (name == QLatin1String("--folder"))
            options->folder = value;
        else if (name == QLatin1String("--out"))
            options->out = value;
        else if (name == QLatin1String("--xlsx"))
            options->reports.xlsx = value;
        else if (name == QLatin1String("--pdf"))
            options->reports.pdf = value;
        else {
            *problem = name + QStringLiteral(": unknown option");
            return false;
        }
    }
    if (options->terminal.isEmpty() || options->from.isEmpty() || options->to.isEmpty()) {
        *problem = QStringLiteral("--terminal, --from and --to are required");
        return false;
    }
    return true;
}

int command(int argc, char** argv);

} // namespace

// SIGTERM, SIGINT or SIGHUP stop a run as a cancel does, with nothing written, and the program
// then ends as the signal would have ended it.
int main(int argc, char** argv) {
    if (const auto status = programinfo::answerHelpOrVersion(argc, argv, QStringLiteral("vexilo-cli"), helpText()))
        return *status;
    termination::install(); // before any thread starts
    const int status = command(argc, argv);
    termination::endIfReceived();
    return status;
}

namespace {

int command(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> app(cli::makeApplication(argc, argv));
    cli::prepareStreams();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("scan"))
        return scan(args[1]);
    if (!args.isEmpty() && args[0] == QLatin1String("audit"))
        return auditCommand(args.mid(1));
    if (!args.isEmpty() && args[0] == QLatin1String("reconcile")) {
        ReconcileOptions options;
        QString problem;
        if (!readOptions(args.mid(1), &options, &problem))
            return usage(problem);
        const int status = reconcile(options);
        return status == kExitUsage ? usage() : status;
    }
    return usage();
}

} // namespace
