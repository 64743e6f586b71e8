/*
 * Takes one audit from its argument words to the exit status. The words are checked first, so a
 * refused command line costs no reading of documents. The folder is then audited, and the same
 * result object passes on to the comparisons with the terminals' books and with an EFD file when
 * those were asked for. Lines, CSV files and reports come last, from the finished result. One
 * cancel flag, raised by a signal, is shared by the reading and the books' connections, and a
 * signal received by then ends the command before it prints.
 */
#include "tools/cli/CliAudit.h"

#include "audit/AuditReport.h"
#include "audit/EfdAudit.h"
#include "audit/FolderAudit.h"
#include "audit/PosChecks.h"
#include "db/DataModule.h"
#include "db/FbPosBook.h"
#include "db/Startup.h"
#include "db/Statements.h"
#include "report/FolderAuditReport.h"
#include "tools/cli/CliArgs.h"
#include "tools/cli/CliOutput.h"
#include "tools/cli/CliPage.h"
#include "tools/cli/CliReports.h"
#include "tools/cli/CliStore.h"
#include "util/Amount.h"
#include "util/Error.h"
#include "util/SaveFile.h"
#include "util/Termination.h"
#include "util/TextEscape.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <memory>

namespace {

// Two of the four statuses this command returns: 2 comes from cli::usageError and 3 from
// cli::kExitIncomplete.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

const QString kCommand = QStringLiteral("audit");

int usageError(const QString& problem) {
    return cli::usageError(problem, kCommand);
}

// The active terminals named by `terminal` ("all": every one; case ignored) on the installation of
// the settings file; false with the message said when there is none or the back office cannot be read.
bool terminalsOf(const QString& terminal, audit::BookAuditOptions& options) {
    // The connection ends with this function, so the names and addresses the audit needs are
    // copied into `options`.
    TDM dm;
    if (!cli::connectFromConfIni(dm))
        return false;
    // A failed connection has already been told by cli::connectFromConfIni; a failure to list the
    // terminals has not, so it is said here.
    try {
        dm.OpenTerminalList();
    } catch (const std::exception& e) {
        cli::err(errorText(e));
        return false;
    }
    // Neither branch reports a miss: an empty list or an unknown name (row -1) leaves
    // `options.terminals` empty, and the one check below refuses both.
    options.wholeStore = cli::isAllTerminals(terminal);
    if (options.wholeStore) {
        for (const TerminalRow& row : dm.DSTerminal.rows)
            options.terminals.push_back({row.TERMINAL.trimmed(), row.ENDERECO});
    } else if (const int row = cli::findTerminal(dm.DSTerminal.rows, terminal); row >= 0) {
        const TerminalRow& found = dm.DSTerminal.rows[static_cast<std::size_t>(row)];
        options.terminals.push_back({found.TERMINAL.trimmed(), found.ENDERECO});
    }
    if (options.terminals.empty()) {
        // For "all" the name passed is empty, since the word typed was understood and it is the
        // terminals that are lacking.
        cli::err(cli::noSuchTerminal(options.wholeStore ? QString() : terminal, dm.DSTerminal.rows));
        return false;
    }
    return true;
}

// The company of the back office, when the settings name one that answers; empty otherwise (the
// report then names the documents' issuers).
QString backOfficeCompany() {
    // The name only dresses a report of an audit already done, so every failure here gives an
    // empty name instead of ending the command. The global ConnectFromConfIni is called because
    // the one in `cli` would print an error.
    try {
        TDM dm;
        if (!ConnectFromConfIni(dm))
            return QString();
        dm.IBEmpresa.setSQL(statements::Empresa);
        dm.IBEmpresa.open();
        return dm.IBEmpresa.eof() ? QString() : dm.IBEmpresa.fieldAsString(QStringLiteral("nome")).trimmed();
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace

// Returns 2 for a refused command line or an AuditError, 1 when stopped by a signal or a failure,
// 3 when some terminal was not reached, otherwise 0. Findings do not change the status: an audit
// that finds differences still ends with 0.
int auditCommand(const QStringList& args) {
    if (args.isEmpty())
        return usageError(QStringLiteral("audit: falta a PASTA dos documentos"));
    audit::AuditOptions options;
    options.folder = args[0];
    // An option in the first place means the folder was left out. A folder whose name really
    // begins with "--" can be given as "./--name".
    if (options.folder.startsWith(QLatin1String("--")))
        return usageError(QStringLiteral("%1: a PASTA vem antes das opções").arg(cli::shown(options.folder)));
    QString out, from, to, terminal, efdFile, problem;
    cli::ReportFiles reports;
    // The folder is skipped and the rest read as pairs. An option not given leaves its string
    // empty, which is how the tests below know it was not asked for.
    if (!cli::readOptions(args.mid(1),
                          {{QStringLiteral("--from"), &from},
                           {QStringLiteral("--to"), &to},
                           {QStringLiteral("--out"), &out},
                           {QStringLiteral("--terminal"), &terminal},
                           {QStringLiteral("--efd"), &efdFile},
                           {QStringLiteral("--xlsx"), &reports.xlsx},
                           {QStringLiteral("--pdf"), &reports.pdf}},
                          &problem))
        return usageError(problem);
    // True when just one of the two was given. With only --to, `from` is empty and the message
    // reads "--to sem --from".
    if (from.isEmpty() != to.isEmpty())
        return usageError(QStringLiteral("%1 sem %2: --from e --to vão juntos")
                              .arg(from.isEmpty() ? QStringLiteral("--to") : QStringLiteral("--from"),
                                   from.isEmpty() ? QStringLiteral("--from") : QStringLiteral("--to")));
    if (!from.isEmpty() && !cli::readPeriod(from, to, &options.from, &options.to, &problem))
        return usageError(problem);
    if (!QFileInfo(options.folder).isDir())
        return usageError(QStringLiteral("%1: não é uma pasta").arg(cli::shown(options.folder)));
    if (!efdFile.isEmpty() && !QFileInfo(efdFile).isFile())
        return usageError(QStringLiteral("--efd: o arquivo EFD \"%1\" não existe.").arg(cli::shown(efdFile)));
    if (!out.isEmpty() && !QFileInfo(out).isDir())
        return usageError(QStringLiteral("--out %1: não é uma pasta").arg(cli::shown(out)));

    audit::BookAuditOptions books;
    // Settled before the folder is read, so that an unknown terminal or a back office that does
    // not answer ends the command at once. The books cover the same period as the documents.
    if (!terminal.isEmpty()) {
        if (!terminalsOf(terminal, books))
            return kExitFailed;
        books.from = options.from;
        books.to = options.to;
    }

    // A signal stops the reading and the books as a cancel does; nothing is written then.
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    const termination::CancelOnSignal stop([cancel] { *cancel = true; });
    audit::AuditResult result;
    try {
        // Files read of the total on standard error, when a person watches it.
        ProgressMeter meter([](const ProgressInfo& info) { cli::progress(info); });
        audit::AuditProgress progress;
        // Without a terminal `progress` stays as constructed and no meter line is drawn.
        if (cli::stderrIsTerminal())
            progress = [&meter](int done, int total) {
                // The total is known only from the first call, so the meter starts there. A report
                // of 0 of 0 does not start it, as 0 < 0 is false.
                if (!meter.active() && done < total)
                    meter.start(QStringLiteral("Lendo arquivos"), total);
                meter.advance(done);
            };
        result = audit::runAudit(options, progress, cancel.get());
        meter.finish();
        // A signal during the reading leaves a partial result, so no terminal is contacted for it.
        if (!terminal.isEmpty() && !termination::received()) {
            // The books' connections share the flag: a read waiting on a stalled server is given up too.
            books.books = [cancel] {
                auto book = std::make_unique<db::FbPosBook>();
                book->connection().setCancelFlag(cancel);
                return std::unique_ptr<db::PosBook>(std::move(book));
            };
            audit::auditAgainstBooks(result, books, cancel.get());
        }
        if (!efdFile.isEmpty() && !termination::received())
            audit::auditAgainstEfd(result, efdFile);
    } catch (const audit::AuditError& e) {
        return usageError(e.message());
    } catch (const AmountOverflow& e) {
        // A sum beyond the largest amount: the audit stops, as the scan and the reconciliation do.
        cli::err(cli::oneLine(e.message()));
        return kExitFailed;
    }
    // Comes before the first line of output, so a partial result is not mistaken for a whole one.
    if (termination::received())
        return kExitFailed;
    for (const audit::Finding& f : result.findings)
        cli::out(audit::report::findingLine(f));
    for (const audit::DaySummary& d : result.days)
        cli::out(audit::report::dayLine(d, result.againstBooks, result.againstEfd));
    for (const QString& line : audit::report::countLines(result.counts))
        cli::out(line);
    if (result.againstEfd)
        for (const QString& line : audit::report::efdCountLines(result.efd))
            cli::out(line);
    // An unreached terminal does not stop the command: it gets its line on standard output and its
    // cause on standard error, the files are still written, and only the final status tells of it.
    bool unreached = false;
    for (const audit::TerminalSummary& t : result.terminals) {
        cli::out(audit::report::terminalLine(t));
        if (!t.reached) {
            cli::err(QStringLiteral("Não foi possível conectar no banco do terminal %1: %2")
                         .arg(textescape::escapeControls(t.name), cli::oneLine(t.error)));
            unreached = true;
        }
    }

    if (!out.isEmpty()) {
        QString error;
        // The chain stops at the first failure, so `error` belongs to that file and those before
        // it stay on disk. terminals.csv is written only when the books were compared.
        if (!savefile::saveBytes(QDir(out).filePath(QStringLiteral("findings.csv")),
                                 audit::report::findingsCsv(result.findings), &error) ||
            !savefile::saveBytes(QDir(out).filePath(QStringLiteral("days.csv")),
                                 audit::report::daysCsv(result.days, result.againstBooks, result.againstEfd), &error) ||
            (result.againstBooks && !savefile::saveBytes(QDir(out).filePath(QStringLiteral("terminals.csv")),
                                                         audit::report::terminalsCsv(result.terminals), &error))) {
            cli::err(error);
            return kExitFailed;
        }
    }
    if (reports.any()) {
        report::AuditRunInfo info;
        info.folder = options.folder;
        info.from = options.from;
        info.to = options.to;
        info.runAt = QDateTime::currentDateTime();
        // Asked only when a report is wanted, since it opens another connection to the back
        // office.
        info.company = backOfficeCompany();
        info.efdFile = efdFile;
        if (!cli::writeReports(report::auditReport(result, info), reports))
            return kExitFailed;
    }
    // A failed write has returned 1 by now, so it takes precedence over an unreached terminal.
    return unreached ? cli::kExitIncomplete : kExitOk;
}
