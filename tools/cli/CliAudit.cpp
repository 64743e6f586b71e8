#include "tools/cli/CliAudit.h"

#include "audit/AuditReport.h"
#include "audit/FolderAudit.h"
#include "audit/PosChecks.h"
#include "db/DataModule.h"
#include "db/FbPosBook.h"
#include "db/Startup.h"
#include "report/FolderAuditReport.h"
#include "tools/cli/CliOutput.h"
#include "tools/cli/CliReports.h"
#include "tools/cli/CliStore.h"
#include "util/Error.h"
#include "util/Termination.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <memory>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int usageError(const QString& problem) {
    cli::err(problem);
    cli::err(QStringLiteral("usage: vexilo-cli audit FOLDER [--from DD/MM/YYYY --to DD/MM/YYYY] [--terminal NAME|all] "
                            "[--out DIR] [--xlsx FILE] [--pdf FILE]"));
    return kExitUsage;
}

QDate dateArgument(const QString& text) {
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
}

// The active terminals named by `terminal` ("all": every one) on the installation of the settings
// file; false with the message said when there is none or the back office cannot be read.
bool terminalsOf(const QString& terminal, audit::BookAuditOptions& options) {
    TDM dm;
    if (!ConnectFromConfIni(dm)) {
        cli::err(QStringLiteral("::: ERRO 001 ::: Não foi possível conectar no Banco!"));
        return false;
    }
    try {
        dm.OpenTerminalList();
    } catch (const std::exception& e) {
        cli::err(errorText(e));
        return false;
    }
    options.wholeStore = terminal == QLatin1String("all");
    for (const TerminalRow& row : dm.DSTerminal.rows)
        if (options.wholeStore || row.TERMINAL.trimmed() == terminal.trimmed())
            options.terminals.push_back({row.TERMINAL.trimmed(), row.ENDERECO});
    if (options.terminals.empty()) {
        cli::err(options.wholeStore ? QStringLiteral("no active terminal")
                                    : QStringLiteral("%1: no active terminal of that name").arg(terminal));
        return false;
    }
    return true;
}

} // namespace

int auditCommand(const QStringList& args) {
    if (args.isEmpty())
        return usageError(QStringLiteral("audit: FOLDER is required"));
    audit::AuditOptions options;
    options.folder = args[0];
    QString out, from, to, terminal;
    cli::ReportFiles reports;
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString& name = args[i];
        if (i + 1 >= args.size())
            return usageError(name + QStringLiteral(": missing value"));
        const QString& value = args[i + 1];
        if (name == QLatin1String("--from"))
            from = value;
        else if (name == QLatin1String("--to"))
            to = value;
        else if (name == QLatin1String("--out"))
            out = value;
        else if (name == QLatin1String("--terminal"))
            terminal = value;
        else if (name == QLatin1String("--xlsx"))
            reports.xlsx = value;
        else if (name == QLatin1String("--pdf"))
            reports.pdf = value;
        else
            return usageError(name + QStringLiteral(": unknown option"));
    }
    if (from.isEmpty() != to.isEmpty())
        return usageError(QStringLiteral("--from and --to go together"));
    if (!from.isEmpty()) {
        options.from = dateArgument(from);
        options.to = dateArgument(to);
        if (!options.from.isValid() || !options.to.isValid() || options.from > options.to)
            return usageError(QStringLiteral("--from and --to: two dates DD/MM/YYYY, the first not after the second"));
    }
    if (!QFileInfo(options.folder).isDir())
        return usageError(QStringLiteral("%1: not a folder").arg(options.folder));
    if (!out.isEmpty() && !QFileInfo(out).isDir())
        return usageError(QStringLiteral("%1: not a folder").arg(out));

    audit::BookAuditOptions books;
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
        if (cli::stderrIsTerminal())
            progress = [&meter](int done, int total) {
                if (!meter.active() && done < total)
                    meter.start(QStringLiteral("Lendo arquivos"), total);
                meter.advance(done);
            };
        result = audit::runAudit(options, progress, cancel.get());
        meter.finish();
    } catch (const audit::AuditError& e) {
        return usageError(e.message());
    }
    if (!terminal.isEmpty() && !termination::received()) {
        // The books' connections share the flag: a read waiting on a stalled server is given up too.
        books.books = [cancel] {
            auto book = std::make_unique<db::FbPosBook>();
            book->connection().setCancelFlag(cancel);
            return std::unique_ptr<db::PosBook>(std::move(book));
        };
        audit::auditAgainstBooks(result, books, cancel.get());
    }
    if (termination::received())
        return kExitFailed;
    for (const audit::Finding& f : result.findings)
        cli::out(audit::report::findingLine(f));
    for (const audit::DaySummary& d : result.days)
        cli::out(audit::report::dayLine(d, result.againstBooks));
    for (const QString& line : audit::report::countLines(result.counts))
        cli::out(line);
    bool unreached = false;
    for (const audit::TerminalSummary& t : result.terminals) {
        cli::out(audit::report::terminalLine(t));
        if (!t.reached) {
            cli::err(QStringLiteral("Não foi possível conectar no banco do terminal %1: %2")
                         .arg(t.name, cli::oneLine(t.error)));
            unreached = true;
        }
    }

    if (!out.isEmpty()) {
        QString error;
        if (!audit::report::writeFile(QDir(out).filePath(QStringLiteral("findings.csv")),
                                      audit::report::findingsCsv(result.findings), &error) ||
            !audit::report::writeFile(QDir(out).filePath(QStringLiteral("days.csv")),
                                      audit::report::daysCsv(result.days, result.againstBooks), &error) ||
            (result.againstBooks && !audit::report::writeFile(QDir(out).filePath(QStringLiteral("terminals.csv")),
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
        if (!cli::writeReports(report::auditReport(result, info), reports))
            return kExitFailed;
    }
    return unreached ? cli::kExitIncomplete : kExitOk;
}
