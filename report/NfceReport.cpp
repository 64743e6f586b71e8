/*
 * Turns a reconciliation run into a report, with typed values behind the texts that the page's
 * grids show. Row builders take the grid's own cell texts and attach numbers, amounts and dates to
 * them by column index; the sheets use these rows whole, and the difference lists pick cells out
 * of them again. The day table groups documents and book sales by date, and the totals come from
 * the page's figures. One nfceReport overload does this work, the other fills its RunReportInfo
 * from the page and calls it.
 */
#include "report/NfceReport.h"

#include "db/DataModule.h"
#include "nfce/Bridge.h"
#include "nfce/GridColumns.h"
#include "nfce/NfcePage.h"
#include "nfce/PageLabels.h"
#include "nfce/RunText.h"
#include "report/BridgeReport.h"
#include "util/DateTime.h"

#include <algorithm>
#include <map>

namespace report {

namespace {

constexpr unsigned kDocumentsColour = 0x2F6DB5;
constexpr unsigned kBookColour = 0x3C9A4A;

// Nine zeros pad a number in spreadsheet notation, so 1234 becomes 000001234. The pattern has no
// comma, so the PDF shows the cell's own text and adds no thousands separators.
const QString kNumber9 = QStringLiteral("000000000");

// A grid's columns as the reports write them.
std::vector<Column> columnsOf(std::span<const nfce::GridColumn> columns) {
    std::vector<Column> out;
    for (const nfce::GridColumn& c : columns) {
        Column col{QString::fromUtf16(c.header).trimmed()};
        switch (c.kind) {
        case nfce::CellKind::Text:
            col.kind = ColumnKind::Text;
            break;
        case nfce::CellKind::Integer:
            col.kind = ColumnKind::Integer;
            break;
        case nfce::CellKind::Amount:
            col.kind = ColumnKind::Amount;
            break;
        case nfce::CellKind::Date:
            col.kind = ColumnKind::Date;
            break;
        }
        col.pattern = c.pattern ? QString::fromUtf16(c.pattern) : QString();
        col.total = c.total;
        col.fill = c.band;
        out.push_back(col);
    }
    return out;
}

// The cells of a grid row as the grid shows them, given the values of the figures it shows (a cell
// the grid leaves blank stays blank).
class RowCells {
public:
    explicit RowCells(const QStringList& texts) : m_row(textRow(texts)) {}
    // The text is left as it is and only the value is added. The blank test lets callers set
    // values without repeating the grid's rules on what to hide; the column must exist in the row.
    void set(std::size_t column, Value value) {
        if (!m_row[column].text.trimmed().isEmpty())
            m_row[column].value = std::move(value);
    }
    void setAmount(std::size_t column, const std::optional<Amount>& value) {
        if (value)
            set(column, Value(*value));
    }
    // Moves the row out, so the object must not be used afterwards.
    Row take() { return std::move(m_row); }

private:
    Row m_row;
};

// The indexes are positions in nfce::documentCells. When the order of that grid changes, they must
// change with it, or a value ends up behind another column's text.
Row documentRow(const nfce::DocumentRow& d) {
    RowCells row(nfce::documentCells(d));
    row.set(0, dt::toQDate(d.authorised));
    if (const std::optional<qint64> n = d.shownNumber())
        row.set(1, std::int64_t(*n));
    row.set(2, d.vProd.roundedTo2());
    row.set(3, d.vDesc.roundedTo2());
    row.set(4, d.vNF.roundedTo2());
    row.set(7, d.saleTotal.roundedTo2());
    row.set(8, d.lookupDifference());
    row.setAmount(10, d.shown5102());
    row.setAmount(12, d.shown5405());
    return row.take();
}

// Cells 0 to 7 belong to the sale and 9 to 16 to its document. The indexes follow nfce::bookCells
// in the same way as those of documentRow follow the document grid.
Row bookRow(const nfce::BookRow& s, const nfce::RunResult& run) {
    RowCells row(nfce::bookCells(s, run));
    // The sale's number is stored as text; when no number can be read from it, the cell keeps the
    // text without a value.
    if (const std::optional<qint64> n = bridge::saleNumber(s.nfceNum))
        row.set(0, std::int64_t(*n));
    row.setAmount(2, s.shown5102());
    row.setAmount(4, s.shown5405());
    row.set(5, s.discount.roundedTo2());
    row.set(6, s.apportioned.roundedTo2());
    row.set(7, s.itemsTotal.roundedTo2());
    // Without a document, s.document is no usable index, so the function has to return before the
    // lookup below. The zero discount takes effect only if the grid shows something in that cell.
    if (!s.matched()) {
        row.set(14, Amount());
        return row.take();
    }
    const nfce::DocumentRow& d = run.documents[static_cast<std::size_t>(s.document)];
    if (const std::optional<qint64> n = d.shownNumber())
        row.set(9, std::int64_t(*n));
    row.setAmount(11, d.shown5102());
    row.setAmount(13, d.shown5405());
    row.set(14, d.vDesc.roundedTo2());
    row.set(15, d.vNF.roundedTo2());
    // The document's discount is rounded before the subtraction. A book discount of 5.003 against
    // 4.996 gives 5.003 - 5.00 = 0.003, shown as 0.00, where rounding only the end result would
    // give 0.01.
    row.set(16, (s.bookDiscount() - d.vDesc.roundedTo2()).roundedTo2());
    return row.take();
}

Table documents(const nfce::RunResult& run) {
    Table t;
    t.name = QStringLiteral("Documentos");
    t.totalRow = true;
    t.markerColumn = 6;
    t.columns = columnsOf(nfce::documentColumns());
    for (const nfce::DocumentRow& d : run.documents) {
        // Rows without a document are left out, so positions in this table can differ from those
        // in run.documents, which BookRow::document refers to.
        if (!d.hasDocument())
            continue;
        t.rows.push_back(documentRow(d));
        t.marks.push_back(d.lookup == nfce::Lookup::Different ? RowMark::Difference : RowMark::None);
    }
    return t;
}

Table comparison(const nfce::RunResult& run) {
    Table t;
    t.name = QStringLiteral("Livro x XML");
    t.totalRow = true;
    // One past the last cell that bookRow gives a value; the PDF paints this cell red when the row
    // is a difference and the cell holds text.
    t.markerColumn = 17;
    t.columns = columnsOf(nfce::bookColumns());
    for (const nfce::BookRow& s : run.book) {
        t.rows.push_back(bookRow(s, run));
        t.marks.push_back(s.different ? RowMark::Difference : RowMark::None);
    }
    return t;
}

// The book's sales that differ from their document or have none, in a page's width.
Table bookDifferences(const nfce::RunResult& run) {
    Table t;
    t.name = QStringLiteral("Diferenças livro x XML");
    t.markerColumn = 9;
    t.columns = {
        {QStringLiteral("NFC-e"), ColumnKind::Integer},    {QStringLiteral("Tot. livro"), ColumnKind::Amount},
        {QStringLiteral("Tot. XML"), ColumnKind::Amount},  {QStringLiteral("5102 livro"), ColumnKind::Amount},
        {QStringLiteral("5102 XML"), ColumnKind::Amount},  {QStringLiteral("5405 livro"), ColumnKind::Amount},
        {QStringLiteral("5405 XML"), ColumnKind::Amount},  {QStringLiteral("Desc. livro"), ColumnKind::Amount},
        {QStringLiteral("Desc. XML"), ColumnKind::Amount}, {QStringLiteral("Situação"), ColumnKind::Text},
    };
    for (const nfce::BookRow& s : run.book) {
        // Keeps a numbered sale that is flagged different or has no document; a sale without a
        // number is skipped even when it is flagged.
        if (s.nfceNum.trimmed().isEmpty() || (!s.different && s.matched()))
            continue;
        // Building the full comparison row and picking cells from it keeps the list's figures
        // identical to the sheet's. The picks pair book and document: 7 with 15 for the totals, 2
        // with 11 for 5102, 4 with 13 for 5405.
        const Row r = bookRow(s, run);
        t.rows.push_back({r[0], r[7], r[15], r[2], r[11], r[4], r[13], amountCell(s.bookDiscount()),
                          s.matched() ? r[14] : Cell(),
                          s.matched() ? Cell(QStringLiteral("<- DIF")) : Cell(QStringLiteral("XML não encontrado"))});
        // The difference flag wins, so only a sale without a document that is not flagged gets the
        // warning colour.
        t.marks.push_back(s.different ? RowMark::Difference : RowMark::Warning);
    }
    return t;
}

// The documents whose total differs from the sale's in the database.
Table lookupDifferences(const nfce::RunResult& run) {
    Table t;
    t.name = QStringLiteral("Documentos com valor diferente no banco");
    t.columns = {
        {QStringLiteral("Data Aut."), ColumnKind::Date}, {QStringLiteral("NFC-e"), ColumnKind::Integer, kNumber9},
        {QStringLiteral("Vr XML"), ColumnKind::Amount},  {QStringLiteral("Vr BD"), ColumnKind::Amount},
        {QStringLiteral("Vr Dif"), ColumnKind::Amount},  {QStringLiteral("Chave"), ColumnKind::Text}};
    for (const nfce::DocumentRow& d : run.documents) {
        if (!d.hasDocument() || d.lookup != nfce::Lookup::Different)
            continue;
        // The cells are picked in the order of the headings above: date, number, XML total,
        // database total, difference, key.
        const Row r = documentRow(d);
        t.rows.push_back({r[0], r[1], r[4], r[7], r[8], r[5]});
    }
    return t;
}

Table logLines(const QStringList& lines) {
    Table t;
    t.name = QStringLiteral("Informações");
    t.columns = {{QStringLiteral("Linha do registro"), ColumnKind::Text}};
    // Blank log lines are dropped here, so they take no rows in the PDF.
    for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
            t.rows.push_back({line});
    return t;
}

DayTable days(const nfce::RunResult& run, const QDate& from, const QDate& to) {
    // Count and sum per day. An invalid QDate is a valid key and collects the entries without a
    // date; operator[] starts a new day at zero.
    std::map<QDate, std::pair<std::int64_t, Amount>> docs, book;
    std::vector<QDate> seen;
    for (const nfce::DocumentRow& d : run.documents) {
        if (!d.hasDocument())
            continue;
        // A document without an authorisation date goes to "sem data".
        const QDate day = d.authorisedDay();
        auto& sum = docs[day];
        ++sum.first;
        sum.second += d.vNF.roundedTo2();
        seen.push_back(day);
    }
    for (const nfce::BookRow& s : run.book) {
        // The sales with an NFC-e number, by their items (as the walk to the period total takes
        // them); one without a date goes to "sem data".
        if (!bridge::saleNumber(s.nfceNum))
            continue;
        // A year before 1900 counts as no date: a sale dated 30/12/1899 joins the undated ones and
        // does not stretch the range of days.
        const QDate day = s.day.isValid() && s.day.year() >= 1900 ? s.day : QDate();
        auto& sum = book[day];
        ++sum.first;
        sum.second += s.itemsTotal.roundedTo2();
        seen.push_back(day);
    }
    DayTable t;
    if (seen.empty())
        return t;
    // The range is built first and the undated day appended after it. addBridges relies on this
    // day being present at most once and looks for it before adding its own.
    t.days = dayRange(from, to, seen);
    if (std::any_of(seen.begin(), seen.end(), [](const QDate& d) { return !d.isValid(); }))
        t.days.push_back(QDate()); // "sem data", last
    DaySeries documents{QStringLiteral("Documentos (XML)"), kDocumentsColour, {}, {}};
    DaySeries sales{QStringLiteral("Livro de saída"), kBookColour, {}, {}};
    for (const QDate& day : t.days) {
        // A day missing from a map gives zeros, so both series have exactly one entry per day of
        // the table.
        const auto d = docs.find(day), s = book.find(day);
        documents.counts.push_back(d == docs.end() ? 0 : d->second.first);
        documents.totals.push_back(d == docs.end() ? Amount() : d->second.second);
        sales.counts.push_back(s == book.end() ? 0 : s->second.first);
        sales.totals.push_back(s == book.end() ? Amount() : s->second.second);
    }
    t.series = {documents};
    // The difference column makes sense only with a book to compare, so a run without numbered
    // sales shows the documents alone.
    if (!book.empty()) {
        t.series.push_back(sales);
        t.difference = true;
        t.differenceCaption = QStringLiteral("Livro - XML");
    }
    return t;
}

std::vector<Field> totals(const nfce::RunResult& run) {
    std::vector<Field> fields;
    for (const LabelFigure& f : reportFigures(run)) {
        if (!f.shown)
            continue;
        const QString caption = QString::fromUtf16(f.label->reportCaption);
        // Figures are kept as amounts, even counts. Dividing the raw value by the scale gives the
        // whole number back: 12 is held as 12 * Scale and comes out as 12.
        if (f.label->style == LabelStyle::Count)
            fields.push_back({caption, std::int64_t(f.value.raw() / Amount::Scale)});
        else
            fields.push_back({caption, f.value});
    }
    return fields;
}

} // namespace

Report nfceReport(const nfce::RunResult& run, const RunReportInfo& info) {
    Report r;
    r.title = QStringLiteral("Conciliação NFC-e");
    r.company = info.company;
    r.cnpj = info.cnpj;
    r.from = info.from;
    r.to = info.to;
    if (!info.terminal.trimmed().isEmpty())
        r.terminals = QStringList{info.terminal.trimmed()};
    r.runAt = info.runAt;
    r.totals = totals(run);
    r.sheets = {documents(run), comparison(run)};
    // The day table must exist before addBridges, which returns without adding columns when it
    // finds no days.
    r.days = days(run, info.from, info.to);
    if (info.bridges)
        addBridges(r, *info.bridges);
    r.lists = {bookDifferences(run), lookupDifferences(run), logLines(run.logLines())};
    return r;
}

Report nfceReport(const NfcePage& page, const QDateTime& runAt) {
    RunReportInfo info;
    info.company = !page.view.StatusPanel0.isEmpty() ? page.view.StatusPanel0 : page.view.vEmit_nome;
    info.cnpj = page.view.vCNPJ_Emit;
    info.from = page.input.DTi;
    info.to = page.input.DTf;
    info.terminal = page.view.LBNomeTerminal.Caption;
    // A caption of exactly "TERMINAL" is treated as no name, and the data module is asked instead.
    if (info.terminal == QLatin1String("TERMINAL"))
        info.terminal = page.DM().DSTerminal.Terminal();
    info.runAt = runAt;
    // Only a pointer is passed: the page's vector has to live until the call below returns, after
    // which the report holds its own tables.
    info.bridges = &page.view.Bridges;
    return nfceReport(page.result(), info);
}

} // namespace report
