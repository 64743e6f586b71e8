#include "report/NfceReport.h"

#include "db/DataModule.h"
#include "nfce/GridColumns.h"
#include "nfce/NfcePage.h"
#include "report/BridgeReport.h"
#include "util/Regional.h"

#include <algorithm>
#include <map>

namespace report {

namespace {

constexpr unsigned kDocumentsColour = 0x2F6DB5;
constexpr unsigned kBookColour = 0x3C9A4A;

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

bool emptyRow(const TextGrid& grid, int row) {
    for (int c = 0; c < grid.ColCount(); ++c)
        if (!grid.Cells(c, row).trimmed().isEmpty())
            return false;
    return true;
}

QStringList rowCells(const TextGrid& grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid.ColCount(); ++c)
        cells.append(grid.Cells(c, row));
    return cells;
}

Table documents(const TextGrid& g) {
    Table t;
    t.name = QStringLiteral("Documentos");
    t.totalRow = true;
    t.markerColumn = 6;
    t.columns = columnsOf(nfce::documentColumns());
    for (int r = 1; r < g.RowCount(); ++r) {
        if (emptyRow(g, r))
            continue;
        t.rows.push_back(rowCells(g, r));
        t.marks.push_back(g.Cells(6, r) == QLatin1String("DIF") ? RowMark::Difference : RowMark::None);
    }
    return t;
}

Table comparison(const TextGrid& g) {
    Table t;
    t.name = QStringLiteral("Livro x XML");
    t.totalRow = true;
    t.markerColumn = 17;
    t.columns = columnsOf(nfce::bookColumns());
    for (int r = 1; r < g.RowCount(); ++r) {
        if (g.Cells(0, r).trimmed().isEmpty() && emptyRow(g, r))
            continue;
        t.rows.push_back(rowCells(g, r));
        t.marks.push_back(g.Cells(17, r) == QLatin1String("<- DIF") ? RowMark::Difference : RowMark::None);
    }
    return t;
}

// The book's sales that differ from their document or have none, in a page's width.
Table bookDifferences(const TextGrid& g) {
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
    for (int r = 1; r < g.RowCount(); ++r) {
        if (g.Cells(0, r).trimmed().isEmpty())
            continue;
        const bool different = g.Cells(17, r) == QLatin1String("<- DIF");
        const bool noDocument = g.Cells(9, r).trimmed().isEmpty();
        if (!different && !noDocument)
            continue;
        const Amount bookDiscount =
            cellAmount(g.Cells(5, r)).value_or(Amount()) + cellAmount(g.Cells(6, r)).value_or(Amount());
        t.rows.push_back({g.Cells(0, r), g.Cells(7, r), g.Cells(15, r), g.Cells(2, r), g.Cells(11, r), g.Cells(4, r),
                          g.Cells(13, r), regional::formatThousands2(bookDiscount),
                          noDocument ? QString() : g.Cells(14, r),
                          noDocument ? QStringLiteral("XML não encontrado") : QStringLiteral("<- DIF")});
        t.marks.push_back(different ? RowMark::Difference : RowMark::Warning);
    }
    return t;
}

// The documents whose total differs from the sale's in the database.
Table lookupDifferences(const TextGrid& g) {
    Table t;
    t.name = QStringLiteral("Documentos com valor diferente no banco");
    t.columns = {
        {QStringLiteral("Data Aut."), ColumnKind::Date}, {QStringLiteral("NFC-e"), ColumnKind::Integer, kNumber9},
        {QStringLiteral("Vr XML"), ColumnKind::Amount},  {QStringLiteral("Vr BD"), ColumnKind::Amount},
        {QStringLiteral("Vr Dif"), ColumnKind::Amount},  {QStringLiteral("Chave"), ColumnKind::Text}};
    for (int r = 1; r < g.RowCount(); ++r) {
        if (g.Cells(6, r) != QLatin1String("DIF"))
            continue;
        t.rows.push_back({g.Cells(0, r), g.Cells(1, r), g.Cells(4, r), g.Cells(7, r), g.Cells(8, r), g.Cells(5, r)});
    }
    return t;
}

Table logLines(const QStringList& memo) {
    Table t;
    t.name = QStringLiteral("Informações");
    t.columns = {{QStringLiteral("Linha do registro"), ColumnKind::Text}};
    for (const QString& line : memo)
        if (!line.trimmed().isEmpty())
            t.rows.push_back({line});
    return t;
}

DayTable days(const NfcePage& page) {
    std::map<QDate, std::pair<std::int64_t, Amount>> docs, book;
    std::vector<QDate> seen;
    const TextGrid& x = page.view.StringGrid1;
    for (int r = 1; r < x.RowCount(); ++r) {
        if (emptyRow(x, r))
            continue;
        // A document without an authorisation date shows the date of serial 0 (30/12/1899).
        std::optional<QDate> day = regional::parseDate(x.Cells(0, r).trimmed());
        if (!day || day->year() < 1900)
            day = QDate();
        auto& d = docs[*day];
        ++d.first;
        d.second += cellAmount(x.Cells(4, r)).value_or(Amount());
        seen.push_back(*day);
    }
    const TextGrid& b = page.view.StringGrid2;
    for (int r = 1; r < b.RowCount() && static_cast<std::size_t>(r) < page.view.BookDays.size(); ++r) {
        const QDate day = page.view.BookDays[static_cast<std::size_t>(r)];
        if (!day.isValid() || b.Cells(0, r).trimmed().isEmpty())
            continue;
        auto& d = book[day];
        ++d.first;
        d.second += cellAmount(b.Cells(7, r)).value_or(Amount());
        seen.push_back(day);
    }
    DayTable t;
    if (seen.empty())
        return t;
    t.days = dayRange(page.input.DTi, page.input.DTf, seen);
    if (std::any_of(seen.begin(), seen.end(), [](const QDate& d) { return !d.isValid(); }))
        t.days.push_back(QDate()); // "sem data", last
    DaySeries documents{QStringLiteral("Documentos (XML)"), kDocumentsColour, {}, {}};
    DaySeries sales{QStringLiteral("Livro de saída"), kBookColour, {}, {}};
    for (const QDate& day : t.days) {
        const auto d = docs.find(day), s = book.find(day);
        documents.counts.push_back(d == docs.end() ? 0 : d->second.first);
        documents.totals.push_back(d == docs.end() ? Amount() : d->second.second);
        sales.counts.push_back(s == book.end() ? 0 : s->second.first);
        sales.totals.push_back(s == book.end() ? Amount() : s->second.second);
    }
    t.series = {documents};
    if (!book.empty()) {
        t.series.push_back(sales);
        t.difference = true;
        t.differenceCaption = QStringLiteral("Livro - XML");
    }
    return t;
}

Value labelValue(const PageLabel& label, bool count) {
    if (count) {
        if (const std::optional<std::int64_t> n = cellInteger(label.Caption))
            return *n;
    } else if (const std::optional<Amount> a = cellAmount(label.Caption)) {
        return *a;
    }
    return label.Caption;
}

std::vector<Field> totals(const NfcePage& page) {
    struct Entry {
        const char16_t* caption;
        const PageLabel& label;
        bool count;
    };
    const Entry entries[] = {
        {u"Total Registro BD.", page.view.LBContBD, true},
        {u"Total Registro XML", page.view.LBContXML, true},
        {u"Diferença de Reg.", page.view.LBContDif, true},
        {u"Total NFCe xml", page.view.LBTotNFCe, false},
        {u"Total Livro Saída", page.view.LBTotalLivroSaida, false},
        {u"Dif. XML x Livro", page.view.LBDifXMLxLivro, false},
        {u"Desconto", page.view.Lbdesc, false},
        {u"Vr. 5102", page.view.LBTot_5102, false},
        {u"Vr. 5405", page.view.LBTot_5405, false},
        {u"Desc (livro)", page.view.Label3, false},
        {u"Rat. Desc (livro)", page.view.Label22, false},
        {u"LIVRO SAÍDA", page.view.Label15, false},
        {u"TOTAL  XML", page.view.Label18, false},
        {u"DIFERENÇA", page.view.Label23, false},
        {u"Qtde NFCe", page.view.LBQtde, true},
        {u"Total BD Geral NFCe", page.view.LBToltalNFCe, false},
    };
    std::vector<Field> fields;
    for (const Entry& e : entries) {
        if (!e.label.Visible)
            continue;
        fields.push_back({QString::fromUtf16(e.caption), labelValue(e.label, e.count)});
    }
    return fields;
}

} // namespace

Report nfceReport(const NfcePage& page, const QDateTime& runAt) {
    Report r;
    r.title = QStringLiteral("Conciliação NFC-e");
    r.company = !page.view.StatusPanel0.isEmpty() ? page.view.StatusPanel0 : page.view.vEmit_nome;
    r.cnpj = page.view.vCNPJ_Emit;
    r.from = page.input.DTi;
    r.to = page.input.DTf;
    QString terminal = page.view.LBNomeTerminal.Caption;
    if (terminal == QLatin1String("TERMINAL"))
        terminal = page.DM().DSTerminal.Terminal();
    if (!terminal.trimmed().isEmpty())
        r.terminals = QStringList{terminal.trimmed()};
    r.runAt = runAt;
    r.totals = totals(page);
    r.sheets = {documents(page.view.StringGrid1), comparison(page.view.StringGrid2)};
    r.days = days(page);
    addBridges(r, page.view.Bridges);
    r.lists = {bookDifferences(page.view.StringGrid2), lookupDifferences(page.view.StringGrid1),
               logLines(page.view.Memo1)};
    return r;
}

} // namespace report
