// vexilo-cli: the NFC-e page without a window.
//
//   vexilo-cli scan FOLDER
//   vexilo-cli reconcile --terminal NAME|all --from DD/MM/YYYY --to DD/MM/YYYY [--folder DIR] [--out DIR]
//                        [--xlsx FILE] [--pdf FILE]
//   vexilo-cli audit FOLDER [--from DD/MM/YYYY --to DD/MM/YYYY] [--terminal NAME|all] [--efd FILE]
//                    [--out DIR] [--xlsx FILE] [--pdf FILE]
//   vexilo-cli COMMAND --help
// Its words and messages are the user's language (Portuguese); see CliArgs.h.
#include "db/DataModule.h"
#include "nfce/HeadlessHost.h"
#include "nfce/NfcePage.h"
#include "tools/cli/CliArgs.h"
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

// Only scan returns kExitStopped directly in this file. The usage code is taken from cli so that
// reconcileCommand can compare the status it gets back with the same number.
constexpr int kExitOk = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = cli::kExitUsage;

// The page takes dm and host, so both are declared before it and are destroyed after it. The
// message and progress helpers get the host before Show, so they are in place before the page does
// any work. A folder the page refuses ends the run as a usage error, before any document is read.
int scan(const QString& folder) {
    TDM dm;
    HeadlessHost host;
    NfcePage page(dm, host);
    cli::printMessages(host, page);
    cli::showProgress(host);
    page.Show(QDate::currentDate(), {.storedPeriod = false, .backOffice = false});
    if (!page.setFolder(folder))
        return cli::usageError(QStringLiteral("%1: não é uma pasta").arg(cli::shown(folder)), QStringLiteral("scan"));
    // Only an overflowing amount is handled here, and any other exception leaves scan. The return
    // comes before the two printing steps, so a stopped run prints its one-line message but no
    // rows or totals from this function.
    try {
        page.Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela"));
    } catch (const AmountOverflow& e) {
        cli::err(cli::oneLine(e.message()));
        return kExitStopped;
    }
    // Row 0 is left out, so a grid that holds nothing else prints no rows, and the labels below
    // are still printed.
    for (int r = 1; r < page.view.StringGrid1.RowCount(); ++r)
        cli::out(cli::gridRow(page.view.StringGrid1, r));
    cli::printLabels(page, {QStringLiteral("LBContXML"), QStringLiteral("LBTotNFCe"), QStringLiteral("Lbdesc"),
                            QStringLiteral("LBTot_5102"), QStringLiteral("LBTot_5405")});
    return kExitOk;
}

// The first word is tested for a leading "--" before the words are counted, so "scan --x DIR"
// complains about --x and not about DIR. A folder whose name begins with two dashes must therefore
// be given with a path, such as ./--name.
int scanCommand(const QStringList& words) {
    if (words.isEmpty())
        return cli::usageError(QStringLiteral("scan: falta a PASTA dos documentos"), QStringLiteral("scan"));
    if (words[0].startsWith(QLatin1String("--")))
        return cli::usageError(QStringLiteral("%1: opção desconhecida").arg(cli::shown(words[0])),
                               QStringLiteral("scan"));
    if (words.size() > 1)
        return cli::usageError(
            QStringLiteral("%1: palavra desconhecida aqui (scan recebe só a PASTA)").arg(cli::shown(words[1])),
            QStringLiteral("scan"));
    return scan(words[0]);
}

// The reconciliation's words, all refused before anything is read or written.
int reconcileCommand(const QStringList& words) {
    const QString command = QStringLiteral("reconcile");
    ReconcileOptions options;
    // The dates stay text until readPeriod turns them into options.from and options.to, so an
    // absent date can be told from a malformed one.
    QString from, to, problem;
    if (!cli::readOptions(words,
                          {{QStringLiteral("--terminal"), &options.terminal},
                           {QStringLiteral("--from"), &from},
                           {QStringLiteral("--to"), &to},
                           {QStringLiteral("--folder"), &options.folder},
                           {QStringLiteral("--out"), &options.out},
                           {QStringLiteral("--xlsx"), &options.reports.xlsx},
                           {QStringLiteral("--pdf"), &options.reports.pdf}},
                          &problem))
        return cli::usageError(problem, command);
    // Missing words are collected first, so one message names them together: with only --from
    // given it reads "falta --terminal, --to". The test is for empty text, which also covers an
    // option whose value is empty.
    QStringList missing;
    if (options.terminal.isEmpty())
        missing << QStringLiteral("--terminal");
    if (from.isEmpty())
        missing << QStringLiteral("--from");
    if (to.isEmpty())
        missing << QStringLiteral("--to");
    if (!missing.isEmpty())
        return cli::usageError(QStringLiteral("falta %1 (--terminal, --from e --to são obrigatórios)")
                                   .arg(missing.join(QStringLiteral(", "))),
                               command);
    if (!cli::readPeriod(from, to, &options.from, &options.to, &problem))
        return cli::usageError(problem, command);
    // reconcile can also answer with the usage status for something found later. The call to
    // usageError then passes an empty text with the command's name, and other statuses go through
    // unchanged.
    const int status = reconcile(options);
    return status == kExitUsage ? cli::usageError(QString(), command) : status;
}

// A name added here also needs its own branch in command(), because whatever passes this list and
// is neither scan nor audit goes to reconcileCommand.
const QStringList kCommands{QStringLiteral("scan"), QStringLiteral("reconcile"), QStringLiteral("audit")};

// Declared ahead because main stands outside the unnamed namespace. The definition below reopens
// that namespace and is the same function.
int command(int argc, char** argv);

} // namespace

// SIGTERM, SIGINT or SIGHUP stop a run as a cancel does, with nothing written, and the program
// then ends as the signal would have ended it.
int main(int argc, char** argv) {
    // A request for help or version that is answered here ends the program before the signal
    // handling is installed and before an application object exists.
    if (const auto status = programinfo::answerHelpOrVersion(argc, argv, QStringLiteral("vexilo-cli"), cli::helpText()))
        return *status;
    termination::install(); // before any thread starts
    // The status is kept in a variable so that command() has returned, and its application object
    // and pages are destroyed, before endIfReceived may end the process. Without a signal the
    // status becomes the exit code.
    const int status = command(argc, argv);
    termination::endIfReceived();
    return status;
}

namespace {

int command(int argc, char** argv) {
    // The application must exist before QCoreApplication::arguments() is called, and it stays
    // alive until the chosen command returns. mid(1) then drops the program's own name.
    const std::unique_ptr<QCoreApplication> app(cli::makeApplication(argc, argv));
    cli::prepareStreams();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return cli::usageError(QStringLiteral("falta o comando: scan, reconcile ou audit"));
    const QString& command = args[0];
    // The order of these tests chooses the message. "--help scan" is told that --help stands
    // alone, "--folder X" that the command comes first, and "foo" that the command is unknown. The
    // --help test must precede the general dash test, which would match it too.
    if (!kCommands.contains(command)) {
        if ((command == QLatin1String("--help") || command == QLatin1String("--version")) && args.size() > 1)
            return cli::usageError(QStringLiteral("%1: palavra desconhecida depois de %2, que vai sozinho")
                                       .arg(cli::shown(args[1]), command));
        if (command.startsWith(QLatin1Char('-')))
            return cli::usageError(
                QStringLiteral("%1: opção desconhecida; o comando vem primeiro: scan, reconcile ou audit")
                    .arg(cli::shown(command)));
        return cli::usageError(QStringLiteral("%1: comando desconhecido; os comandos são scan, reconcile e audit")
                                   .arg(cli::shown(command)));
    }
    const QStringList words = args.mid(1);
    // Help is looked for before the command reads its words. Otherwise "scan --help" would reach
    // scanCommand and be refused as an unknown option.
    if (cli::asksForHelp(words)) {
        cli::outText(cli::helpText(command));
        return kExitOk;
    }
    if (command == QLatin1String("scan"))
        return scanCommand(words);
    if (command == QLatin1String("audit"))
        return auditCommand(words);
    return reconcileCommand(words);
}

} // namespace
