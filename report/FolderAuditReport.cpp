/*
 * Turns the result of a folder audit into a report made of totals, sheets, a day table and one
 * list. Small helpers convert the audit's numbers and severities into cells and row marks, one
 * builder per table turns a vector of the result into rows, and auditReport puts the pieces
 * together. The terminals and the book's daily series appear only when the audit was held against
 * the books, and the EFD figures only when it was held against an EFD file. Nothing here changes
 * the result; each table holds its own cells.
 */
#include "report/FolderAuditReport.h"

#include "audit/AuditReport.h"
#include "audit/CodeLabels.h"

#include <QDir>

#include <set>

namespace report {

namespace {

// Colours of the day series as 0xRRGGBB; the PDF uses them for both the bars and the legend.
constexpr unsigned kAuthorisedColour = 0x2F6DB5;
constexpr unsigned kCancelledColour = 0xC0392B;
constexpr unsigned kPendingColour = 0xE67E22;
constexpr unsigned kBookColour = 0x27AE60;
constexpr unsigned kEfdColour = 0x8E44AD;

// A negative number stands for "not known" and gives a blank cell; zero is a real value and is
// shown.
Cell number(std::int64_t n) {
    return n < 0 ? Cell() : integerCell(n);
}

// A finding's number; a range stays text ("101–105").
Cell numberOf(const audit::Finding& f) {
    // With numberFrom 101 and numberTo 101, or a numberTo below it, the cell is the integer 101;
    // with 101 and 105 it is the text of the range. A negative numberFrom also takes the text
    // branch, so it never shows as a negative integer.
    return f.numberFrom >= 0 && f.numberTo <= f.numberFrom ? integerCell(f.numberFrom) : Cell(f.numberText());
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a severity is added. Info leaves through the break and gets no highlight.
RowMark markOf(audit::Severity s) {
    switch (s) {
    case audit::Severity::Error:
        return RowMark::Error;
    case audit::Severity::Warning:
        return RowMark::Warning;
    case audit::Severity::Info:
        break;
    }
    return RowMark::None;
}

// Lists findings of every severity, information included, in the order the audit gave them;
// errorList is the shorter selection.
Table findings(const std::vector<audit::Finding>& all) {
    Table t;
    t.name = QStringLiteral("Achados");
    t.columns = {{QStringLiteral("Severidade")},
                 {QStringLiteral("Achado")},
                 {QStringLiteral("CNPJ")},
                 {QStringLiteral("Modelo"), ColumnKind::Integer},
                 {QStringLiteral("Série"), ColumnKind::Integer},
                 {QStringLiteral("Número"), ColumnKind::Integer}, // a range stays text ("101–105")
                 {QStringLiteral("Chave")},
                 {QStringLiteral("Arquivo")},
                 {QStringLiteral("Mensagem")}};
    for (const audit::Finding& f : all) {
        t.rows.push_back({audit::severityCaption(f.severity), audit::codeLabel(f.code), formatCnpj(f.cnpj),
                          number(f.model), number(f.series), numberOf(f), f.key, f.file, f.message});
        // Marks are matched to rows by position, so each row pushed needs its mark in the same
        // pass.
        t.marks.push_back(markOf(f.severity));
    }
    return t;
}

// The findings a reader acts on, errors and warnings, each with its key.
Table errorList(const std::vector<audit::Finding>& all) {
    // Leaves out the CNPJ, model and file columns of the full sheet, which keeps the list narrow
    // enough for a page.
    Table t;
    t.name = QStringLiteral("Achados com erro ou aviso");
    t.columns = {{QStringLiteral("Gravidade")},
                 {QStringLiteral("Achado")},
                 {QStringLiteral("Série"), ColumnKind::Integer},
                 {QStringLiteral("Número"), ColumnKind::Integer},
                 {QStringLiteral("Chave")},
                 {QStringLiteral("Mensagem")}};
    for (const audit::Finding& f : all) {
        // Skipping before both pushes keeps rows and marks aligned.
        if (f.severity == audit::Severity::Info)
            continue;
        t.rows.push_back({audit::severityCaption(f.severity), audit::codeLabel(f.code), number(f.series), numberOf(f),
                          f.key, f.message});
        t.marks.push_back(markOf(f.severity));
    }
    return t;
}

Table documents(const std::vector<audit::AuditDocument>& all) {
    Table t;
    t.name = QStringLiteral("Documentos");
    // The total row sums only columns whose last field is true, here "Valor" alone. That sum
    // covers documents of every state, so it can differ from the authorised total in the report's
    // summary.
    t.totalRow = true;
    t.columns = {{QStringLiteral("CNPJ")},
                 {QStringLiteral("Modelo"), ColumnKind::Integer},
                 {QStringLiteral("Série"), ColumnKind::Integer},
                 {QStringLiteral("Número"), ColumnKind::Integer},
                 {QStringLiteral("Emissão"), ColumnKind::Date},
                 {QStringLiteral("Valor"), ColumnKind::Amount, QString(), true},
                 {QStringLiteral("Situação")},
                 {QStringLiteral("Protocolo")},
                 {QStringLiteral("Chave")},
                 {QStringLiteral("Arquivo")}};
    for (const audit::AuditDocument& d : all) {
        t.rows.push_back({formatCnpj(d.cnpj), number(d.model), number(d.series), number(d.number),
                          dateCell(d.issued.date()), amountCell(d.vNF), audit::stateCaption(d.state), d.protocolNumber,
                          d.key, d.file});
    }
    return t;
}

Table series(const std::vector<audit::SeriesSummary>& all) {
    Table t;
    t.name = QStringLiteral("Séries");
    t.columns = {{QStringLiteral("CNPJ")},
                 {QStringLiteral("Modelo"), ColumnKind::Integer},
                 {QStringLiteral("Série"), ColumnKind::Integer},
                 {QStringLiteral("Primeiro"), ColumnKind::Integer},
                 {QStringLiteral("Último"), ColumnKind::Integer},
                 {QStringLiteral("Quantidade"), ColumnKind::Integer, QStringLiteral("#,##0")},
                 {QStringLiteral("Números faltando"), ColumnKind::Integer, QStringLiteral("#,##0")},
                 {QStringLiteral("Inutilizados"), ColumnKind::Integer, QStringLiteral("#,##0")}};
    for (const audit::SeriesSummary& s : all) {
        t.rows.push_back({formatCnpj(s.cnpj), number(s.model), number(s.series), number(s.first), number(s.last),
                          integerCell(s.count), integerCell(s.gaps), integerCell(s.voided)});
        // A single missing number is enough to highlight the series as an error; voided numbers
        // alone do not.
        t.marks.push_back(s.gaps > 0 ? RowMark::Error : RowMark::None);
    }
    return t;
}

// The terminals whose books the audit read (with a terminal).
Table terminals(const std::vector<audit::TerminalSummary>& all) {
    Table t;
    t.name = QStringLiteral("Terminais");
    // The headings come from the audit's own report, and the kinds below are tied to them by
    // position: at least eight entries are needed, in the same order as the cells of
    // terminalFields.
    const QStringList heading = audit::report::terminalsHeading();
    t.columns = {{heading[0]},
                 {heading[1], ColumnKind::Integer, QStringLiteral("#,##0"), true},
                 {heading[2], ColumnKind::Integer, QStringLiteral("#,##0"), true},
                 {heading[3], ColumnKind::Amount, QString(), true},
                 {heading[4], ColumnKind::Amount, QString(), true},
                 {heading[5], ColumnKind::Integer, QStringLiteral("#,##0"), true},
                 {heading[6]},
                 {heading[7]}};
    for (const audit::TerminalSummary& s : all) {
        // The texts of the terminals' lines, with the figures' values.
        Row row = textRow(audit::report::terminalFields(s));
        // The cells so far hold text only. Adding the values lets a total row sum them, and a
        // terminal that was not reached keeps its texts without values, so it adds nothing to the
        // totals.
        if (s.reached) {
            row[1].value = std::int64_t(s.documents);
            row[2].value = std::int64_t(s.sales);
            row[3].value = s.documentsTotal;
            row[4].value = s.salesTotal;
            row[5].value = std::int64_t(s.differences);
        }
        t.rows.push_back(std::move(row));
        // Not reached is tested first, because the differences of a terminal whose books were not
        // read say nothing.
        t.marks.push_back(!s.reached ? RowMark::Error : s.differences > 0 ? RowMark::Warning : RowMark::None);
    }
    t.totalRow = true;
    return t;
}

// Fills all five series in one loop, so that entry i of each belongs to day i. The two flags
// decide only whether the book and EFD series are attached at the end, which fixes the order:
// authorised, cancelled, pending, then book, then EFD.
DayTable days(const std::vector<audit::DaySummary>& all, bool withBook, bool withEfd) {
    DayTable t;
    DaySeries authorised{QStringLiteral("Autorizadas"), kAuthorisedColour, {}, {}};
    DaySeries cancelled{QStringLiteral("Canceladas"), kCancelledColour, {}, {}};
    DaySeries pending{QStringLiteral("Pendentes"), kPendingColour, {}, {}};
    DaySeries book{QStringLiteral("Livro"), kBookColour, {}, {}};
    DaySeries efd{QStringLiteral("EFD"), kEfdColour, {}, {}};
    for (const audit::DaySummary& d : all) {
        efd.counts.push_back(d.efd.count);
        efd.totals.push_back(d.efd.total);
        book.counts.push_back(d.book.count);
        book.totals.push_back(d.book.total);
        t.days.push_back(d.day);
        authorised.counts.push_back(d.authorised.count);
        authorised.totals.push_back(d.authorised.total);
        cancelled.counts.push_back(d.cancelled.count);
        cancelled.totals.push_back(d.cancelled.total);
        pending.counts.push_back(d.pending.count);
        pending.totals.push_back(d.pending.total);
    }
    // Without days the table keeps no series at all, not even empty ones.
    if (!t.days.empty())
        t.series = {authorised, cancelled, pending};
    if (!t.days.empty() && withBook)
        t.series.push_back(book);
    if (!t.days.empty() && withEfd)
        t.series.push_back(efd);
    return t;
}

} // namespace

Report auditReport(const audit::AuditResult& result, const AuditRunInfo& info) {
    Report r;
    r.title = QStringLiteral("Auditoria de documentos fiscais");
    r.company = info.company;
    // Sets drop the duplicates and sort, so many documents of one issuer give one entry and the
    // order does not depend on the files.
    std::set<QString> issuers, issuerNames;
    for (const audit::AuditDocument& d : result.documents) {
        if (!d.cnpj.isEmpty())
            issuers.insert(d.cnpj);
        if (!d.issuerName.isEmpty())
            issuerNames.insert(d.issuerName);
    }
    // Without the back office's company, the issuers' names in the documents.
    if (r.company.trimmed().isEmpty())
        r.company = QStringList(issuerNames.begin(), issuerNames.end()).join(QStringLiteral(", "));
    QStringList cnpjs;
    for (const QString& c : issuers)
        cnpjs << formatCnpj(c);
    // The CNPJs are always taken from the documents, even when the company's name came from info.
    r.cnpj = cnpjs.join(QStringLiteral(", "));
    r.from = info.from;
    r.to = info.to;
    r.runAt = info.runAt;

    const audit::AuditCounts& c = result.counts;
    Amount authorised, cancelled;
    // Both amounts are summed from the daily summaries, so they agree with the day table's series.
    for (const audit::DaySummary& d : result.days) {
        authorised += d.authorised.total;
        cancelled += d.cancelled.total;
    }
    // Each count is converted to std::int64_t because a field's value distinguishes whole numbers
    // from amounts; the braces refuse a conversion that could lose digits.
    r.totals = {
        {QStringLiteral("Pasta"), QDir::toNativeSeparators(info.folder)},
        {QStringLiteral("Arquivos lidos"), std::int64_t{c.files}},
        {QStringLiteral("Documentos"), std::int64_t{c.documents}},
        {QStringLiteral("Autorizadas"), std::int64_t{c.authorised}},
        {QStringLiteral("Canceladas"), std::int64_t{c.cancelled}},
        {QStringLiteral("Denegadas"), std::int64_t{c.denied}},
        {QStringLiteral("Pendentes"), std::int64_t{c.pending}},
        {QStringLiteral("Eventos"), std::int64_t{c.events}},
        {QStringLiteral("Inutilizações"), std::int64_t{c.voided}},
        {QStringLiteral("Erros"), std::int64_t{c.errors}},
        {QStringLiteral("Avisos"), std::int64_t{c.warnings}},
        {QStringLiteral("Informações"), std::int64_t{c.infos}},
        {QStringLiteral("Valor autorizado"), authorised},
        {QStringLiteral("Valor cancelado"), cancelled},
    };
    if (result.againstEfd) {
        if (!info.efdFile.isEmpty())
            r.totals.push_back({QStringLiteral("Arquivo EFD"), QDir::toNativeSeparators(info.efdFile)});
        r.totals.push_back({QStringLiteral("EFD: NFC-e escrituradas"), std::int64_t{result.efd.c100}});
        r.totals.push_back({QStringLiteral("EFD: regulares"), std::int64_t{result.efd.regular}});
        r.totals.push_back({QStringLiteral("EFD: canceladas"), std::int64_t{result.efd.cancelled}});
        r.totals.push_back({QStringLiteral("EFD: valor dos documentos"), result.efd.vlDoc});
    }
    // Findings, documents and series are present in every audit report; the terminals sheet is
    // appended after them, so their positions do not shift.
    r.sheets = {findings(result.findings), documents(result.documents), series(result.series)};
    if (result.againstBooks) {
        r.sheets.push_back(terminals(result.terminals));
        for (const audit::TerminalSummary& t : result.terminals)
            r.terminals << t.name;
    }
    r.days = days(result.days, result.againstBooks, result.againstEfd);
    r.lists = {errorList(result.findings)};
    return r;
}

} // namespace report
