/*
 * Turns the results of an audit into text, either as lines joined by semicolons or as CSV
 * documents. Both outputs draw on the same field functions, which fix the order and number of the
 * columns; the line functions then clean and join the fields, while the CSV functions collect them
 * as rows under a heading. A column added to a field function therefore needs its heading at the
 * same position. Nothing is kept between calls.
 */
#include "audit/AuditReport.h"

#include "util/Csv.h"
#include "util/Regional.h"

#include <utility>

namespace audit::report {

namespace {

// A negative number means the document gave none, and leaves the field empty: model -1 gives "",
// while series 0 still gives "0".
QString number(int v) {
    return v < 0 ? QString() : QString::number(v);
}

QString amount(Amount v) {
    return regional::formatPlain2(v);
}

// Works on its own copy of the text. Each character is replaced by exactly one other, so a CR LF
// pair becomes two spaces and the length stays the same.
QString lineField(QString text) {
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The fields are cleaned before they are joined, so the separators in the line are exactly those
// added here and a reader can split on them: nine fields always give eight semicolons.
QString joinedLine(const QStringList& fields) {
    QStringList cleaned;
    for (const QString& f : fields)
        cleaned << lineField(f);
    return cleaned.join(QLatin1Char(';'));
}

} // namespace

// The nine fields stand in the order of the headings in findingsCsv. The message is left as it is,
// because only the line form needs it cleaned.
QStringList findingFields(const Finding& f) {
    return {severityName(f.severity), f.code, f.cnpj, number(f.model), number(f.series),
            f.numberText(),           f.key,  f.file, f.message};
}

// Seven fields are always there; each flag adds two, the book before the EFD, so both flags give
// eleven. daysCsv must build its heading with the same flags and in the same order.
QStringList dayFields(const DaySummary& d, bool withBook, bool withEfd) {
    QStringList fields = {d.day.toString(QStringLiteral("dd/MM/yyyy")),
                          QString::number(d.authorised.count),
                          amount(d.authorised.total),
                          QString::number(d.cancelled.count),
                          amount(d.cancelled.total),
                          QString::number(d.pending.count),
                          amount(d.pending.total)};
    if (withBook)
        fields << QString::number(d.book.count) << amount(d.book.total);
    if (withEfd)
        fields << QString::number(d.efd.count) << amount(d.efd.total);
    return fields;
}

// Both branches give eight fields, as terminalsHeading does. For a terminal that was not reached
// the figures stay empty instead of 0, so it can't be taken for one without sales. The error is
// cleaned here already, so the CSV gets it on one line too; the second pass in terminalLine finds
// nothing left to replace.
QStringList terminalFields(const TerminalSummary& t) {
    if (!t.reached)
        return {t.name, QString(), QString(), QString(), QString(), QString(), QStringLiteral("S"), lineField(t.error)};
    return {t.name,
            QString::number(t.documents),
            QString::number(t.sales),
            amount(t.documentsTotal),
            amount(t.salesTotal),
            QString::number(t.differences),
            QStringLiteral("N"),
            QString()};
}

QString findingLine(const Finding& f) {
    return joinedLine(findingFields(f));
}

QString dayLine(const DaySummary& d, bool withBook, bool withEfd) {
    // The prefix is added after the joining, because lineField would turn its semicolon into a
    // comma.
    return QStringLiteral("day;") + joinedLine(dayFields(d, withBook, withEfd));
}

QString terminalLine(const TerminalSummary& t) {
    return QStringLiteral("terminal;") + joinedLine(terminalFields(t));
}

QStringList countLines(const AuditCounts& c) {
    // The names are part of the output and the lines keep this order, so a script that reads them
    // depends on both.
    const std::pair<const char*, int> counts[] = {
        {"files", c.files},         {"documents", c.documents}, {"authorised", c.authorised},
        {"cancelled", c.cancelled}, {"denied", c.denied},       {"pending", c.pending},
        {"events", c.events},       {"voided", c.voided},       {"error", c.errors},
        {"warning", c.warnings},    {"info", c.infos},
    };
    QStringList lines;
    for (const auto& [name, value] : counts)
        lines.append(QString::fromLatin1(name) + QLatin1Char('=') + QString::number(value));
    return lines;
}

QStringList efdCountLines(const EfdCounts& c) {
    // The first three are plain counts; the value goes through amount() to get the same decimal
    // format as the other totals.
    return {QStringLiteral("EFD_C100_65=%1").arg(c.c100), QStringLiteral("EFD_regulares=%1").arg(c.regular),
            QStringLiteral("EFD_canceladas=%1").arg(c.cancelled), QStringLiteral("EFD_VL_DOC=") + amount(c.vlDoc)};
}

QByteArray csv(const QStringList& heading, const std::vector<QStringList>& rows) {
    return csv::document(heading, rows);
}

QByteArray findingsCsv(const std::vector<Finding>& findings) {
    std::vector<QStringList> rows;
    rows.reserve(findings.size());
    for (const Finding& f : findings)
        rows.push_back(findingFields(f));
    return csv({QStringLiteral("Gravidade"), QStringLiteral("Código"), QStringLiteral("CNPJ"), QStringLiteral("Modelo"),
                QStringLiteral("Série"), QStringLiteral("Número"), QStringLiteral("Chave"), QStringLiteral("Arquivo"),
                QStringLiteral("Mensagem")},
               rows);
}

QByteArray daysCsv(const std::vector<DaySummary>& days, bool withBook, bool withEfd) {
    std::vector<QStringList> rows;
    rows.reserve(days.size());
    for (const DaySummary& d : days)
        rows.push_back(dayFields(d, withBook, withEfd));
    QStringList heading = {QStringLiteral("Dia"),
                           QStringLiteral("Autorizadas"),
                           QStringLiteral("Total autorizadas"),
                           QStringLiteral("Canceladas"),
                           QStringLiteral("Total canceladas"),
                           QStringLiteral("Pendentes"),
                           QStringLiteral("Total pendentes")};
    // The same conditions as in dayFields, in the same order, keep each heading above its own
    // column.
    if (withBook)
        heading << QStringLiteral("Vendas no livro") << QStringLiteral("Total do livro");
    if (withEfd)
        heading << QStringLiteral("NFC-e na EFD") << QStringLiteral("Total na EFD");
    return csv(heading, rows);
}

QStringList terminalsHeading() {
    return {QStringLiteral("Terminal"),         QStringLiteral("Documentos"),   QStringLiteral("Vendas"),
            QStringLiteral("Total documentos"), QStringLiteral("Total vendas"), QStringLiteral("Diferenças"),
            QStringLiteral("Inacessível"),      QStringLiteral("Motivo")};
}

QByteArray terminalsCsv(const std::vector<TerminalSummary>& terminals) {
    std::vector<QStringList> rows;
    rows.reserve(terminals.size());
    for (const TerminalSummary& t : terminals)
        rows.push_back(terminalFields(t));
    return csv(terminalsHeading(), rows);
}

} // namespace audit::report
