/*
 * Holds the command line's texts and the reading of its arguments, apart from running the
 * commands. Usage and help are put together from the same constants, so the two cannot drift
 * apart. The readers hand back a Portuguese message through a problem pointer instead of printing
 * it; usageError is what prints such a message, followed by the usage, and supplies the exit code.
 */
#include "tools/cli/CliArgs.h"

#include "db/DataModule.h"
#include "tools/cli/CliOutput.h"
#include "util/Paths.h"

namespace cli {

namespace {

const QString kScanUsage = QStringLiteral("vexilo-cli scan PASTA");
const QString kReconcileUsage = QStringLiteral("vexilo-cli reconcile --terminal NOME|all --from DD/MM/AAAA "
                                               "--to DD/MM/AAAA [--folder PASTA] [--out PASTA] [--xlsx ARQUIVO] "
                                               "[--pdf ARQUIVO]");
const QString kAuditUsage =
    QStringLiteral("vexilo-cli audit PASTA [--from DD/MM/AAAA --to DD/MM/AAAA] "
                   "[--terminal NOME|all] [--efd ARQUIVO] [--out PASTA] [--xlsx ARQUIVO] [--pdf ARQUIVO]");

QString scanHelp() {
    return QStringLiteral("  scan       mostra a grade de documentos e os totais dos arquivos de NFC-e da pasta\n");
}

// The path of the settings file is filled in at each call, so the help names the installation
// actually in use.
QString reconcileHelp() {
    return QStringLiteral("  reconcile  compara os documentos com as vendas de um terminal (all: de todos os\n"
                          "             terminais ativos) no período, na instalação descrita por\n"
                          "             %1\n"
                          "             --folder  a pasta dos documentos (padrão: a da configuração)\n"
                          "             --out     grava as grades em xml-grid.csv e comparison-grid.csv\n")
        .arg(paths::confIni());
}

QString auditHelp() {
    return QStringLiteral("  audit      informa a situação e a consistência de cada documento e a numeração da\n"
                          "             pasta; com --terminal, também contra o livro do terminal (all: de\n"
                          "             todos os terminais ativos)\n"
                          "             --efd     confronta a pasta com o arquivo EFD ICMS/IPI do mês (C100 e\n"
                          "                       C190 das NFC-e: situação, valores, chaves e contagens)\n"
                          "             --out     grava findings.csv, days.csv e terminals.csv\n");
}

QString commonHelp() {
    return QStringLiteral("  --xlsx ARQUIVO, --pdf ARQUIVO  grava também a planilha e o relatório A4\n"
                          "  --help     este texto (também depois de um comando: vexilo-cli audit --help)\n"
                          "\n"
                          "Datas como DD/MM/AAAA; o nome do terminal sem diferenciar maiúsculas.\n"
                          "Saída: 0 concluído, 1 uma mensagem interrompeu a execução, 2 argumentos errados,\n"
                          "3 concluído sem os terminais indicados na saída de erro.\n"
                          "Manual: man vexilo-cli.");
}

} // namespace

// An empty or unknown command gets all three usage lines. The five blanks of next are as wide as
// "uso: ", which keeps the lines aligned.
QString usageText(const QString& command) {
    const QString first = QStringLiteral("uso: ");
    const QString next = QStringLiteral("     ");
    if (command == QLatin1String("scan"))
        return first + kScanUsage;
    if (command == QLatin1String("reconcile"))
        return first + kReconcileUsage;
    if (command == QLatin1String("audit"))
        return first + kAuditUsage;
    return first + kScanUsage + QLatin1Char('\n') + next + kReconcileUsage + QLatin1Char('\n') + next + kAuditUsage;
}

// Starts from usageText and adds the paragraph of the given command, or all three for an empty
// command; the common options close the text in either case.
QString helpText(const QString& command) {
    QString text = usageText(command);
    if (command.isEmpty())
        text += QStringLiteral("\n     vexilo-cli --help | --version");
    text += QStringLiteral("\n\nA página NFC-e do Vexilo sem janela.\n");
    if (command.isEmpty() || command == QLatin1String("scan"))
        text += scanHelp();
    if (command.isEmpty() || command == QLatin1String("reconcile"))
        text += reconcileHelp();
    if (command.isEmpty() || command == QLatin1String("audit"))
        text += auditHelp();
    return text + commonHelp();
}

// Looks at every word, so --help counts after a command and between its options too.
bool asksForHelp(const QStringList& words) {
    return words.contains(QStringLiteral("--help")) || words.contains(QStringLiteral("-h"));
}

// Returns the exit code so that a caller can print and leave in one statement. An empty problem
// prints the usage alone.
int usageError(const QString& problem, const QString& command) {
    if (!problem.isEmpty())
        err(problem);
    err(usageText(command));
    return kExitUsage;
}

// Reads both ends of the period, both included in the order check: 01/03/2026 to 01/03/2026 passes
// as a single day. On false, problem is set, but first and last may already have been overwritten
// and must not be used.
bool readPeriod(const QString& from, const QString& to, QDate* first, QDate* last, QString* problem) {
    const auto date = [problem](const QString& option, const QString& text, QDate* into) {
        *into = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
        if (!into->isValid())
            *problem = QStringLiteral("%1 %2: data inválida; escreva DD/MM/AAAA, por exemplo 01/03/2026")
                           .arg(option, shown(text));
        return into->isValid();
    };
    // The || stops at the first bad date, so a wrong --from is reported on its own and last stays
    // untouched.
    if (!date(QStringLiteral("--from"), from, first) || !date(QStringLiteral("--to"), to, last))
        return false;
    if (*first > *last) {
        *problem =
            QStringLiteral("período invertido: --from %1 é depois de --to %2; o início vem antes do fim").arg(from, to);
        return false;
    }
    return true;
}

// Gives the index of the first match or -1, so test for a negative value before indexing. Blanks
// at the ends and case are ignored on both sides: "caixa 1" finds "CAIXA 1 ".
int findTerminal(const std::vector<TerminalRow>& rows, const QString& name) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].TERMINAL.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool isAllTerminals(const QString& name) {
    return name.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
}

// With no rows there are no names to offer, so the message says that instead. The two-argument
// arg() fills both places in one pass, so a "%2" typed as part of the name is not replaced in
// turn.
QString noSuchTerminal(const QString& name, const std::vector<TerminalRow>& rows) {
    if (rows.empty())
        return QStringLiteral("nenhum terminal ativo no banco da retaguarda");
    QStringList names;
    for (const TerminalRow& row : rows)
        names << row.TERMINAL.trimmed();
    return QStringLiteral("%1: nenhum terminal ativo com esse nome; os terminais ativos são: %2 (ou all)")
        .arg(shown(name), names.join(QStringLiteral(", ")));
}

// Reads words as name and value pairs: in --from 01/03/2026 --out x, names sit at 0 and 2, values
// at 1 and 3. Each value goes straight to the variable its OptionValue points to, so options
// before a faulty one are already stored when this returns false. A repeated option keeps its last
// value, and no words at all is a success.
bool readOptions(const QStringList& words, const std::vector<OptionValue>& known, QString* problem) {
    for (qsizetype i = 0; i < words.size(); i += 2) {
        const QString& name = words[i];
        // An empty word ends here too, as it has no leading dash.
        if (!name.startsWith(QLatin1Char('-'))) {
            *problem = QStringLiteral("%1: palavra desconhecida aqui (as opções começam com --)").arg(shown(name));
            return false;
        }
        // Staying null means that no known option has this name, so entries need a non-null value
        // pointer.
        QString* value = nullptr;
        for (const OptionValue& option : known)
            if (option.name == name)
                value = option.value;
        if (!value) {
            *problem = QStringLiteral("%1: opção desconhecida").arg(shown(name));
            return false;
        }
        // Checked after the name, so an unknown option in last place is reported as unknown, not
        // as lacking its value.
        if (i + 1 >= words.size()) {
            *problem = QStringLiteral("%1: falta o valor").arg(name);
            return false;
        }
        *value = words[i + 1];
    }
    return true;
}

} // namespace cli
