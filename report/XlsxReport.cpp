/*
 * Builds a report as an .xlsx workbook with libxlsxwriter and copies its bytes to the caller's
 * device. The library writes to a path, so the workbook first takes shape in a temporary
 * directory: sheets are filled in memory, the file appears when the workbook is closed, and only
 * then is it read back. Workbook owns the library's handle and hands out formats and sheets;
 * SheetWriter fills the sheets and remembers the first error, which becomes the user's message.
 * The day functions turn a DayTable into an ordinary Table, so the day summary goes through the
 * same writing code as the other tables.
 */
#include "report/XlsxReport.h"

#include "util/Regional.h"
#include "util/SaveFile.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <set>

namespace report {

namespace {

// What the spreadsheet library said, after our own words.
QString libraryFailure(lxw_error e) {
    return QStringLiteral("a planilha não pôde ser montada (%1)").arg(QString::fromUtf8(lxw_strerror(e)));
}

constexpr unsigned kHeaderFill = 0xC0C0C0;     // the grids' header colour
constexpr unsigned kDifferenceFill = 0xFFC7CE; // a marked row
constexpr unsigned kMarkerFill = 0xFF0000;     // the "<- DIF" cell, white text on red
constexpr unsigned kErrorFill = 0xFFC7CE;
constexpr unsigned kWarningFill = 0xFFEB9C;

// Format codes use the invariant notation, comma for thousands and point for decimals; the
// spreadsheet program shows them with the reader's own separators, so 1234.5 reads 1.234,50 on a
// Brazilian machine.
const char* const kAmountFormat = "#,##0.00";
const char* const kCountFormat = "#,##0";
const char* const kDateFormat = "dd/mm/yyyy";
const char* const kDateTimeFormat = "dd/mm/yyyy hh:mm";

// One cell's look; formats are made once per distinct look.
struct Look {
    // Stays the first field: callers build a Look from a number format alone, as in
    // format({kDateFormat}).
    QString numberFormat;
    // 0 means no fill, so black cannot be asked for as a background.
    unsigned fill = 0;
    bool whiteFont = false;
    bool bold = false;
    bool headerBorder = false;
    double fontSize = 0;

    // Must name each field that changes the format. One left out would make two different looks
    // compare equal, and the second would silently get the first one's format.
    auto key() const { return std::tuple(numberFormat, fill, whiteFont, bold, headerBorder, fontSize); }
    bool operator<(const Look& o) const { return key() < o.key(); }
};

// Owns the library's workbook from creation to close. The sheets and formats it hands out belong
// to the library and are gone after close().
class Workbook {
public:
    Workbook(const QString& path, const QString& scratch) : m_tmpdir(scratch.toUtf8()) {
        lxw_workbook_options options{};
        // Sheets stay in memory until the close, so cells may be written in any order.
        options.constant_memory = LXW_FALSE;
        // The library keeps working files here, inside the scratch directory, so they go away
        // together with it.
        options.tmpdir = m_tmpdir.data();
        m_book = workbook_new_opt(path.toUtf8().constData(), &options);
    }
    ~Workbook() {
        if (m_book)
            workbook_close(m_book); // only after a failure: frees what was built
    }
    bool valid() const { return m_book != nullptr; }
    lxw_workbook* book() { return m_book; }

    // The library writes the file here and frees the workbook even when that fails. The pointer is
    // therefore cleared in both cases, or the destructor would close it a second time.
    lxw_error close() {
        const lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        return e;
    }

    // Returns the shared format for a look, making it on first use. Without the map each cell
    // would add a format of its own to the workbook.
    lxw_format* format(const Look& look) {
        const auto it = m_formats.find(look);
        if (it != m_formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(m_book);
        if (!look.numberFormat.isEmpty())
            format_set_num_format(f, look.numberFormat.toUtf8().constData());
        // A background colour is enough for a solid fill; the library supplies the pattern when
        // none is set.
        if (look.fill)
            format_set_bg_color(f, static_cast<lxw_color_t>(look.fill));
        if (look.whiteFont)
            format_set_font_color(f, LXW_COLOR_WHITE);
        if (look.bold)
            format_set_bold(f);
        if (look.headerBorder)
            format_set_bottom(f, LXW_BORDER_THIN);
        if (look.fontSize > 0)
            format_set_font_size(f, look.fontSize);
        m_formats.emplace(look, f);
        return f;
    }

    // A sheet name Excel accepts, unique in the workbook.
    lxw_worksheet* addSheet(const QString& wanted) {
        QString name = wanted;
        // Excel refuses these seven characters in a sheet name.
        for (QChar c : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
            name.replace(c, QLatin1Char('-'));
        // 31 characters is Excel's limit. Trimming comes after the cut, so a space that the cut
        // leaves at the end goes too.
        name = name.left(31).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Planilha");
        QString unique = name;
        // Names are compared in lower case because Excel takes "Vendas" and "VENDAS" for the same
        // sheet. A second "Vendas" becomes "Vendas (2)"; the base is cut to 27 because " (2)"
        // takes the other 4 of the 31.
        for (int n = 2; m_sheetNames.count(unique.toLower()); ++n)
            unique = name.left(27) + QStringLiteral(" (%1)").arg(n);
        m_sheetNames.insert(unique.toLower());
        return workbook_add_worksheet(m_book, unique.toUtf8().constData());
    }

private:
    // The library's options take a plain char pointer into these bytes, so they live as long as
    // the workbook does.
    QByteArray m_tmpdir;
    lxw_workbook* m_book = nullptr;
    std::map<Look, lxw_format*> m_formats;
    // Names already used, in lower case.
    std::set<QString> m_sheetNames;
};

// The most characters a spreadsheet cell holds; a longer text (a 50 KB message, a long member
// name) is cut with a visible mark, so the rest of the spreadsheet is still written.
constexpr qsizetype kMaxCellChars = 32767;

// Gives the UTF-8 bytes for a cell. The limit is measured on the QString, in UTF-16 units, before
// the conversion, not on the bytes.
QByteArray cellText(const QString& text) {
    if (text.size() <= kMaxCellChars)
        return text.toUtf8();
    const QString mark = QStringLiteral(" […] (texto cortado: %1 caracteres no original)").arg(text.size());
    // The mark counts towards the limit. For a text of 40000 characters the mark has 50, so 32717
    // are kept and the cell holds exactly 32767.
    qsizetype keep = kMaxCellChars - mark.size();
    // A high surrogate at the end means the cut fell inside a pair; half a character is not valid
    // text, so it is dropped.
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return (text.left(keep) + mark).toUtf8();
}

// A date without a time gets midnight, which makes its serial number whole. Milliseconds are
// dropped.
lxw_datetime excelDate(const QDate& d, const QTime& t = QTime(0, 0)) {
    lxw_datetime v{};
    v.year = d.year();
    v.month = d.month();
    v.day = d.day();
    v.hour = t.hour();
    v.min = t.minute();
    v.sec = t.second();
    return v;
}

QString numberFormatOf(const Column& c) {
    switch (c.kind) {
    case ColumnKind::Amount:
        return QString::fromLatin1(kAmountFormat);
    case ColumnKind::Integer:
        // Without a pattern an integer shows ungrouped, 1234 and not 1.234, which suits document
        // numbers; columns of counts bring "#,##0" as their pattern.
        return c.pattern.isEmpty() ? QStringLiteral("0") : c.pattern;
    case ColumnKind::Date:
        return QString::fromLatin1(kDateFormat);
    case ColumnKind::Text:
        break;
    }
    return QString();
}

// Width in characters of a column that fits its header and texts.
class Widths {
public:
    explicit Widths(std::size_t columns) : m_chars(columns, 0) {}
    // Keeps the largest width seen for the column; an index beyond the last column is ignored.
    void fit(std::size_t col, qsizetype chars) {
        if (col < m_chars.size())
            m_chars[col] = std::max(m_chars[col], chars);
    }
    // To be called after the last fit(). Two characters of margin are added before clamping: a
    // 10-character date gives 12, a 3-character text gives the minimum 6, and a 200-character
    // message stops at 70.
    void apply(lxw_worksheet* sheet, double minimum = 6, double maximum = 70) const {
        for (std::size_t c = 0; c < m_chars.size(); ++c)
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::clamp(static_cast<double>(m_chars[c]) + 2.0, minimum, maximum), nullptr);
    }

private:
    std::vector<qsizetype> m_chars;
};

// Takes the library's zero-based rows and column and gives Excel's notation: rows 1 to 10 of
// column 2 become C2:C11.
QString cellRange(lxw_row_t firstRow, lxw_col_t col, lxw_row_t lastRow) {
    char range[64];
    lxw_rowcol_to_range(range, firstRow, col, lastRow, col);
    return QString::fromLatin1(range);
}

// A text of the page's header or footer: "&" is the codes' sign, written twice to stand for itself;
// the whole string may hold at most 255 characters.
QString headerText(const QString& text, int room) {
    // The room is measured after doubling, so "A&B" takes 4 characters of it.
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (escaped.size() > room)
        escaped = escaped.left(room - 1).remove(QRegularExpression(QStringLiteral("&$"))) + QChar(0x2026);
    return escaped;
}

// The sheet as it prints: A4 landscape, every column across one page width (as many pages down as
// it takes), the heading row on every page, the company and period above and the page number below.
void pageSetup(lxw_worksheet* ws, const Report& r, bool headingRow) {
    constexpr std::uint8_t kA4 = 9;
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, kA4);
    worksheet_fit_to_pages(ws, 1, 0);
    if (headingRow)
        worksheet_repeat_rows(ws, 0, 0);
    // Left, centre and right; an empty part is left out (a code with nothing after it confuses readers).
    const auto sections = [](const QString& left, const QString& centre, const QString& right) {
        // Built in the order left, centre, right; each code switches the section that the text
        // after it goes to.
        QString text;
        for (const auto& [code, part] : {std::pair{QStringLiteral("&L"), left}, std::pair{QStringLiteral("&C"), centre},
                                         std::pair{QStringLiteral("&R"), right}})
            if (!part.isEmpty())
                text += code + part;
        return text;
    };
    // The three rooms add up to 200, and the section codes take 6 more, which keeps the header
    // within the 255 characters.
    const QString header =
        sections(headerText(r.company, 100), headerText(r.title, 60), headerText(periodText(r.from, r.to), 40));
    // The codes &P (page), &N (pages) and &A (sheet name) must not pass through headerText, which
    // would double their sign and print them as plain text.
    const QString footer =
        sections(headerText(formatCnpj(r.cnpj), 30), QStringLiteral("Página &P de &N"), QStringLiteral("&A"));
    worksheet_set_header(ws, header.toUtf8().constData());
    worksheet_set_footer(ws, footer.toUtf8().constData());
}

// Fills one sheet per call. Library errors do not stop a sheet midway: check() keeps the first
// one, and the sheet's closing ok() reports it. The failure is never cleared, so a writer that has
// failed once goes on returning false.
class SheetWriter {
public:
    SheetWriter(Workbook& book, const Report& report, QString* error)
        : m_book(book), m_report(report), m_error(error) {}

    // Captions go in the first column and values in the second, with `row` moving down as each
    // line is written.
    bool summary(const Report& r) {
        lxw_worksheet* ws = m_book.addSheet(QStringLiteral("Resumo"));
        if (!ws)
            return failed(QStringLiteral("planilha não criada"));
        Look title;
        title.bold = true;
        title.fontSize = 14;
        Look caption;
        caption.bold = true;
        Widths widths(2);
        lxw_row_t row = 0;
        check(worksheet_write_string(ws, row, 0, cellText(r.title).constData(), m_book.format(title)));
        row += 2;
        // An empty value leaves its cell unwritten, but the caption and the row stay, so the
        // reader sees that the item exists.
        const auto text = [&](const QString& cap, const QString& value) {
            check(worksheet_write_string(ws, row, 0, cellText(cap).constData(), m_book.format(caption)));
            if (!value.isEmpty())
                check(worksheet_write_string(ws, row, 1, cellText(value).constData(), nullptr));
            widths.fit(0, cap.size());
            widths.fit(1, value.size());
            ++row;
        };
        text(QStringLiteral("Empresa"), r.company);
        text(QStringLiteral("CNPJ"), formatCnpj(r.cnpj));
        // Both ends must be valid for the dates to be shown; with only one of them the sheet says
        // "sem período".
        if (r.from.isValid() && r.to.isValid()) {
            for (const auto& [cap, day] : {std::pair{QStringLiteral("Período inicial"), r.from},
                                           std::pair{QStringLiteral("Período final"), r.to}}) {
                check(worksheet_write_string(ws, row, 0, cellText(cap).constData(), m_book.format(caption)));
                lxw_datetime d = excelDate(day);
                check(worksheet_write_datetime(ws, row, 1, &d, m_book.format({QString::fromLatin1(kDateFormat)})));
                widths.fit(0, cap.size());
                // The length of dd/mm/yyyy.
                widths.fit(1, 10);
                ++row;
            }
        } else {
            text(QStringLiteral("Período"), QStringLiteral("sem período"));
        }
        text(r.terminals.size() > 1 ? QStringLiteral("Terminais") : QStringLiteral("Terminal"),
             r.terminals.join(QStringLiteral(", ")));
        check(worksheet_write_string(ws, row, 0, "Gerado em", m_book.format(caption)));
        lxw_datetime at = excelDate(r.runAt.date(), r.runAt.time());
        check(worksheet_write_datetime(ws, row, 1, &at, m_book.format({QString::fromLatin1(kDateTimeFormat)})));
        // The length of dd/mm/yyyy hh:mm.
        widths.fit(1, 16);
        // Leaves one empty row before the totals.
        row += 2;
        if (!r.totals.empty()) {
            check(worksheet_write_string(ws, row, 0, "Totais", m_book.format(title)));
            ++row;
        }
        for (const Field& f : r.totals) {
            check(worksheet_write_string(ws, row, 0, cellText(f.caption).constData(), m_book.format(caption)));
            widths.fit(0, f.caption.size());
            // The value keeps its type in the cell, so a total can be used in formulas; valueText
            // below serves only to measure the column.
            writeValue(ws, row, 1, f.value);
            widths.fit(1, valueText(f.value).size());
            ++row;
        }
        widths.apply(ws, 12);
        pageSetup(ws, m_report, false);
        return ok();
    }

    // Row 0 is the header, the data starts at row 1 and the total row comes right below it. The
    // total formulas and the filter rely on this layout.
    bool table(const Table& t) {
        lxw_worksheet* ws = m_book.addSheet(t.name);
        if (!ws)
            return failed(QStringLiteral("planilha não criada"));
        const auto columns = static_cast<lxw_col_t>(t.columns.size());
        Widths widths(t.columns.size());
        Look header;
        header.bold = true;
        header.fill = kHeaderFill;
        header.headerBorder = true;
        for (lxw_col_t c = 0; c < columns; ++c) {
            const QString h = t.columns[c].header.trimmed();
            check(worksheet_write_string(ws, 0, c, cellText(h).constData(), m_book.format(header)));
            widths.fit(c, h.size() + 2); // room for the filter's button
        }
        // The totals are also added up here, because the library does not calculate formulas and
        // needs a result to store beside each one.
        std::vector<Amount> sums(t.columns.size());
        lxw_row_t row = 1;
        for (std::size_t r = 0; r < t.rows.size(); ++r, ++row) {
            const Row& cells = t.rows[r];
            const RowMark mark = t.markOf(r);
            for (lxw_col_t c = 0; c < columns; ++c) {
                const Column& col = t.columns[c];
                // A row may be shorter than the table; the cells it lacks are treated as empty.
                const Cell text = c < cells.size() ? cells[c] : Cell();
                Look look;
                // The column's own colour is the starting point and a marked row's colour replaces
                // it. In a difference row the marker column gets the stronger red with white text.
                look.fill = col.fill;
                if (mark == RowMark::Difference) {
                    look.fill = kDifferenceFill;
                    if (static_cast<int>(c) == t.markerColumn) {
                        look.fill = kMarkerFill;
                        look.whiteFont = true;
                    }
                } else if (mark == RowMark::Error) {
                    look.fill = kErrorFill;
                } else if (mark == RowMark::Warning) {
                    look.fill = kWarningFill;
                }
                // cell() also adds a numeric value to the column's sum, so each cell must pass
                // here exactly once.
                widths.fit(c, cell(ws, row, c, col, text, look, &sums[c]));
            }
        }
        // With 3 data rows the loop ends at row 4: the data is in rows 1 to 3 and the total goes
        // in row 4. With no rows this is 0, the header's row.
        const lxw_row_t lastData = row - 1;
        if (t.totalRow) {
            Look bold;
            bold.bold = true;
            check(worksheet_write_string(ws, row, 0, "Total", m_book.format(bold)));
            for (lxw_col_t c = 0; c < columns; ++c) {
                const Column& col = t.columns[c];
                // Column 0 holds the word "Total", so it gets no sum even when it is marked for
                // one.
                if (!col.total || c == 0)
                    continue;
                Look look = bold;
                look.numberFormat = col.kind == ColumnKind::Amount ? QString::fromLatin1(kAmountFormat)
                                                                   : QString::fromLatin1(kCountFormat);
                // Without data the range would run from row 1 back to row 0 and take in the
                // header, so a plain zero is written instead.
                const QString formula =
                    t.rows.empty() ? QStringLiteral("=0") : QStringLiteral("=SUM(%1)").arg(cellRange(1, c, lastData));
                // The stored result is what viewers that do not recalculate will show.
                check(worksheet_write_formula_num(ws, row, c, formula.toUtf8().constData(), m_book.format(look),
                                                  sums[c].toDouble()));
                // A total can be wider than each of the values it adds, so the column must fit it
                // too.
                widths.fit(c, regional::formatThousands2(sums[c]).size());
            }
        }
        worksheet_freeze_panes(ws, 1, 0);
        // The range ends at the last data row, so sorting or filtering does not move the total.
        // With no rows it still reaches row 1 and keeps one row under the header. A table without
        // columns is skipped because columns - 1 would wrap to a huge column number.
        if (columns > 0)
            check(worksheet_autofilter(ws, 0, 0, std::max<lxw_row_t>(lastData, 1), columns - 1));
        widths.apply(ws);
        pageSetup(ws, m_report, true);
        return ok();
    }

private:
    // Writes one cell; returns the width of its text in characters.
    qsizetype cell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const Column& column, const Cell& c, Look look,
                   Amount* sum) {
        const QString trimmed = c.text.trimmed();
        // A typed value wins over the text and is written as a real number or date, so the
        // spreadsheet can sort and add it. A value of another type falls through to the text
        // below.
        if (c.value) {
            if (const auto* a = std::get_if<Amount>(&*c.value)) {
                look.numberFormat = QString::fromLatin1(kAmountFormat);
                // Only the cell gets a double; the running sum stays in Amount and gathers no
                // binary rounding.
                check(worksheet_write_number(ws, row, col, a->toDouble(), m_book.format(look)));
                *sum += *a;
                return regional::formatThousands2(*a).size();
            }
            if (const auto* n = std::get_if<std::int64_t>(&*c.value)) {
                // The column's pattern applies only if the column itself is an integer one; a
                // whole number elsewhere shows plain digits.
                look.numberFormat = column.kind == ColumnKind::Integer ? numberFormatOf(column) : QStringLiteral("0");
                // Cells hold doubles, which are exact for whole numbers up to 2^53.
                check(worksheet_write_number(ws, row, col, static_cast<double>(*n), m_book.format(look)));
                *sum += Amount::fromUnits(*n);
                // A pattern can show more characters than the text has: 42 under "000000" takes 6.
                return std::max(trimmed.size(), column.pattern.size());
            }
            if (const auto* d = std::get_if<QDate>(&*c.value)) {
                look.numberFormat = QString::fromLatin1(kDateFormat);
                lxw_datetime v = excelDate(*d);
                check(worksheet_write_datetime(ws, row, col, &v, m_book.format(look)));
                return 10;
            }
            if (const auto* t = std::get_if<QDateTime>(&*c.value)) {
                look.numberFormat = QString::fromLatin1(kDateTimeFormat);
                lxw_datetime v = excelDate(t->date(), t->time());
                check(worksheet_write_datetime(ws, row, col, &v, m_book.format(look)));
                return 16;
            }
        }
        if (trimmed.isEmpty()) {
            // A coloured cell must be written even when empty, or a marked row would have white
            // gaps. Without a fill there is nothing to store.
            if (look.fill)
                check(worksheet_write_blank(ws, row, col, m_book.format(look)));
            return 0;
        }
        check(worksheet_write_string(ws, row, col, cellText(trimmed).constData(), m_book.format(look)));
        return trimmed.size();
    }

    // Used for the summary's totals. Unlike cell(), it takes whole numbers as counts and groups
    // their thousands.
    void writeValue(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const Value& value) {
        if (const auto* s = std::get_if<QString>(&value)) {
            check(worksheet_write_string(ws, row, col, cellText(*s).constData(), nullptr));
        } else if (const auto* a = std::get_if<Amount>(&value)) {
            check(worksheet_write_number(ws, row, col, a->toDouble(),
                                         m_book.format({QString::fromLatin1(kAmountFormat)})));
        } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
            check(worksheet_write_number(ws, row, col, static_cast<double>(*n),
                                         m_book.format({QString::fromLatin1(kCountFormat)})));
        } else if (const auto* d = std::get_if<QDate>(&value)) {
            lxw_datetime v = excelDate(*d);
            check(worksheet_write_datetime(ws, row, col, &v, m_book.format({QString::fromLatin1(kDateFormat)})));
        } else if (const auto* t = std::get_if<QDateTime>(&value)) {
            lxw_datetime v = excelDate(t->date(), t->time());
            check(worksheet_write_datetime(ws, row, col, &v, m_book.format({QString::fromLatin1(kDateTimeFormat)})));
        }
    }

    // Later errors are often consequences of the first, so only the first is kept.
    void check(lxw_error e) {
        if (e != LXW_NO_ERROR && m_failure.isEmpty())
            m_failure = libraryFailure(e);
    }
    // Returns false, since a failure is on record by the time ok() is asked.
    bool failed(const QString& why) {
        if (m_failure.isEmpty())
            m_failure = why;
        return ok();
    }
    // Copies the recorded failure to the caller, who may pass a null `error` to go without the
    // message.
    bool ok() {
        if (m_failure.isEmpty())
            return true;
        if (m_error)
            *m_error = m_failure;
        return false;
    }

    Workbook& m_book;
    const Report& m_report;
    QString* m_error;
    // Empty means that nothing has failed so far.
    QString m_failure;
};

} // namespace

namespace {

// A day of the day tables; "sem data" for the documents without one.
Cell dayCell(const QDate& day) {
    return day.isValid() ? dateCell(day) : Cell(QStringLiteral("sem data"));
}

} // namespace

Table dayLinesTable(const DayTable& days) {
    Table t;
    t.name = QStringLiteral("Conciliação por dia");
    t.totalRow = true;
    t.columns.push_back({QStringLiteral("Dia"), ColumnKind::Date});
    // The last field marks the column for the total row. The day column goes without it, as the
    // word "Total" stands there.
    for (const DayColumn& c : days.columns)
        t.columns.push_back({c.caption, ColumnKind::Amount, QString(), true});
    // The i-th entry of each column's totals belongs to the i-th day; a list shorter than the days
    // counts as zero for the rest.
    for (std::size_t i = 0; i < days.days.size(); ++i) {
        Row row{dayCell(days.days[i])};
        for (const DayColumn& c : days.columns)
            row.push_back(amountCell(i < c.totals.size() ? c.totals[i] : Amount()));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// The headers and the row loop below must add their columns in the same order: day, count and
// value of each series, difference, lines. Two series with a difference and three lines give 1 + 4
// + 1 + 3 = 9 columns.
Table dayTable(const DayTable& days, bool withColumns) {
    Table t;
    t.name = QStringLiteral("Resumo diário");
    t.totalRow = true;
    t.columns.push_back({QStringLiteral("Dia"), ColumnKind::Date});
    for (const DaySeries& s : days.series) {
        t.columns.push_back({s.caption + QStringLiteral(" qtde"), ColumnKind::Integer, QStringLiteral("#,##0"), true});
        t.columns.push_back({s.caption + QStringLiteral(" valor"), ColumnKind::Amount, QString(), true});
    }
    // A difference needs two series, so a request for it with fewer is ignored.
    const bool difference = days.difference && days.series.size() >= 2;
    if (difference)
        t.columns.push_back({days.differenceCaption, ColumnKind::Amount, QString(), true});
    if (withColumns)
        for (const DayColumn& c : days.columns)
            t.columns.push_back({c.caption, ColumnKind::Amount, QString(), true});
    for (std::size_t i = 0; i < days.days.size(); ++i) {
        Row row{dayCell(days.days[i])};
        for (const DaySeries& s : days.series) {
            row.push_back(integerCell(i < s.counts.size() ? s.counts[i] : 0));
            row.push_back(amountCell(i < s.totals.size() ? s.totals[i] : Amount()));
        }
        if (difference) {
            // Reads a missing total as zero, so the difference agrees with the cells beside it.
            const auto total = [&](const DaySeries& s) { return i < s.totals.size() ? s.totals[i] : Amount(); };
            // Second series minus first: 100,00 in the first and 120,00 in the second give 20,00;
            // a negative result means the first is larger.
            row.push_back(amountCell(total(days.series[1]) - total(days.series[0])));
        }
        if (withColumns)
            for (const DayColumn& c : days.columns)
                row.push_back(amountCell(i < c.totals.size() ? c.totals[i] : Amount()));
        t.rows.push_back(std::move(row));
    }
    return t;
}

// Nothing reaches `out` before the workbook is complete, so a failure while building it leaves the
// device untouched.
bool writeXlsx(const Report& report, QIODevice& out, QString* error) {
    // Declared before the workbook, so it is destroyed after it. On an early return the workbook's
    // destructor still closes into this directory, which is then removed.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        if (error)
            *error =
                QStringLiteral("a pasta temporária da planilha não pôde ser criada (%1)").arg(scratch.errorString());
        return false;
    }
    const QString path = scratch.filePath(QStringLiteral("report.xlsx"));
    {
        Workbook book(path, scratch.path());
        if (!book.valid()) {
            if (error)
                *error = QStringLiteral("planilha não criada");
            return false;
        }
        // The properties hold plain pointers, so the bytes need variables that outlive the call
        // below.
        QByteArray title = report.title.toUtf8(), company = report.company.toUtf8();
        lxw_doc_properties properties{};
        properties.title = title.data();
        properties.company = company.data();
        workbook_set_properties(book.book(), &properties);

        SheetWriter writer(book, report, error);
        if (!writer.summary(report))
            return false;
        // A bridge sheet without a name means that the report has none.
        if (!report.bridgeSheet.name.isEmpty() && !writer.table(report.bridgeSheet))
            return false;
        for (const Table& t : report.sheets)
            if (!writer.table(t))
                return false;
        if (!report.days.empty() && !writer.table(dayTable(report.days)))
            return false;
        // The file is written to disk at this point, so a full disk shows up here rather than
        // while the sheets are filled.
        if (const lxw_error e = book.close(); e != LXW_NO_ERROR) {
            if (error)
                *error = libraryFailure(e);
            return false;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("a planilha montada não pôde ser lida (%1)").arg(file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A short write counts as a failure, as does the -1 of a device error.
    if (out.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("a planilha não pôde ser escrita (%1)").arg(out.errorString());
        return false;
    }
    return true;
}

bool saveXlsx(const Report& report, const QString& path, QString* error) {
    return savefile::saveFile(
        path, [&](QIODevice& out, QString* why) { return writeXlsx(report, out, why); }, error);
}

} // namespace report
