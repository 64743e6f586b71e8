/*
 * Draws a report as an A4 PDF with header, summary, tables and a bar chart of the days. savePdf
 * hands a file to writePdf, which sets up the writer and calls paintReport; that runs the layout
 * class twice over the same painter, first to count pages and then to paint, so that the footer
 * can say "1 de N". Both runs share one vertical position that each block moves down as it is
 * placed. Code that moves this position or breaks a page must therefore run whether or not
 * painting is on.
 */
#include "report/PdfReport.h"

#include "report/XlsxReport.h"
#include "util/Regional.h"
#include "util/SaveFile.h"

#include <QFontMetricsF>
#include <QIODevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

namespace {

// Margin in millimetres on all four sides of the page.
constexpr double kMarginMm = 14;
const QColor kInk(0x20, 0x20, 0x20);
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kRule(0xC8, 0xC8, 0xC8);
const QColor kHeaderFill(0xC0, 0xC0, 0xC0);
// Fills of highlighted rows: difference and error rows share this one, and warnings have their
// own. The marker fill covers a single cell on top of the row's fill.
const QColor kDifferenceFill(0xFF, 0xC7, 0xCE);
const QColor kMarkerFill(0xFF, 0x00, 0x00);
const QColor kWarningFill(0xFF, 0xEB, 0x9C);

// The families are tried in order, and the style hint asks for another sans serif when none of
// them is installed. Measuring and drawing both get their fonts here, so they agree on the widths.
QFont font(double points, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    // No ligatures: "fi" stays two letters, so the text is found and copied as written.
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// A cell as the list shows it: counts with thousands separators.
QString shownCell(const Column& column, const Cell& cell) {
    // The comma in the pattern tells counts from identifiers: 1234 in a "#,##0" column gets a
    // thousands separator, while a document number with the pattern "0" or none keeps the cell's
    // text.
    if (column.kind == ColumnKind::Integer && column.pattern.contains(QLatin1Char(',')) && cell.value)
        if (const auto* n = std::get_if<std::int64_t>(&*cell.value))
            return countText(*n);
    return cell.text.trimmed();
}

// "1.234" for a whole amount: the axis of the chart.
QString wholeAmount(double v) {
    // Rounds first and then cuts the decimals off: 1234.4 is rounded to 1234, formatted as
    // "1.234,00" and cut at the last decimal separator to "1.234".
    const QString text = regional::formatThousands2(Amount::fromDouble(std::round(v)));
    return text.left(text.lastIndexOf(regional::current().decimalSeparator));
}

// Picks a step of 1, 2, 2.5, 5 or 10 times a power of ten that divides the axis into about five
// parts. For 8300 the raw step is 1660, the magnitude 1000 and n 1.66, so the step is 2000. The
// argument must be above zero because of the logarithm; chart sees to that.
double niceStep(double max) {
    const double raw = max / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / magnitude;
    return (n <= 1 ? 1 : n <= 2 ? 2 : n <= 2.5 ? 2.5 : n <= 5 ? 5 : 10) * magnitude;
}

// Lays the report out page by page; the first pass only counts the pages, the second paints.
class Pages {
public:
    Pages(const Report& report, QPagedPaintDevice& device, QPainter& painter, bool paint, int pageCount)
        : m_report(report), m_device(device), m_p(painter), m_paint(paint), m_pageCount(pageCount) {
        // Sizes are in device units: at 300 dots per inch a millimetre is about 11.8 of them. They
        // are read once here, so the page layout must be set before.
        m_width = device.width();
        m_height = device.height();
        m_mm = device.logicalDpiX() / 25.4;
    }

    // Fixes the order of the document and returns the number of its last page, which is also the
    // page count. The bridge lists come before the chart, the other lists after the day tables.
    int run() {
        startPage();
        summary();
        for (const Table& t : m_report.bridgeLists)
            list(t, t.name);
        chart();
        if (!m_report.days.empty()) {
            list(dayTable(m_report.days, false), QStringLiteral("Resumo por dia"));
            if (!m_report.days.columns.empty())
                list(dayLinesTable(m_report.days), QStringLiteral("Conciliação por dia"));
        }
        for (const Table& t : m_report.lists)
            list(t, t.name);
        endPage();
        return m_page;
    }

private:
    double mm(double v) const { return v * m_mm; }
    // The metrics are asked for the device, because a size in points takes up a different number
    // of units on a screen than at the PDF's resolution.
    double lineHeight(const QFont& f) const { return QFontMetricsF(f, &m_device).height(); }
    double textWidth(const QFont& f, const QString& s) const {
        return QFontMetricsF(f, &m_device).horizontalAdvance(s);
    }
    // Keeps the last 9 mm of the page free for the footer that endPage draws there.
    double bottom() const { return m_height - mm(9); }

    void text(const QRectF& r, const QString& s, const QFont& f, int flags, const QColor& colour = kInk) {
        // Returning here skips only the drawing. The callers move the position themselves, so the
        // counting pass breaks pages at the same places.
        if (!m_paint)
            return;
        m_p.setFont(f);
        m_p.setPen(colour);
        // A text wider than its rectangle ends in an ellipsis; cells that must stay complete go
        // through wrappedText.
        const QString shown = QFontMetricsF(f, &m_device).elidedText(s, Qt::ElideRight, r.width());
        m_p.drawText(r, flags | Qt::TextSingleLine, shown);
    }
    // A list's cell on as many lines as it takes, never cut: words kept whole, a text without blanks
    // (an access key, a file name) broken where the line ends.
    int wrapFlags(const QFont& f, const QString& s, double width) const {
        const QFontMetricsF fm(f, &m_device);
        // One word wider than the column switches the whole text to breaking anywhere, since
        // wrapping at words alone would let that word run into the next column.
        for (const QString& word : s.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > width)
                return Qt::TextWrapAnywhere;
        return Qt::TextWordWrap;
    }
    double wrappedHeight(const QFont& f, const QString& s, double width) const {
        // An empty cell still counts as one line, so a row of blanks keeps the normal height.
        if (s.isEmpty() || width <= 0)
            return lineHeight(f);
        // The rectangle is practically unlimited in height, so the result is what the wrapped text
        // needs at this width.
        return QFontMetricsF(f, &m_device).boundingRect(QRectF(0, 0, width, 1e6), wrapFlags(f, s, width), s).height();
    }
    void wrappedText(const QRectF& r, const QString& s, const QFont& f, int flags, const QColor& colour = kInk) {
        if (!m_paint)
            return;
        m_p.setFont(f);
        m_p.setPen(colour);
        // Uses the same wrapFlags as wrappedHeight; different flags here would break the text into
        // other lines than those the row's height was computed for.
        m_p.drawText(r, flags | wrapFlags(f, s, r.width()), s);
    }
    void fill(const QRectF& r, const QColor& c) {
        if (m_paint)
            m_p.fillRect(r, c);
    }
    void rule(double y, const QColor& c = kRule) {
        if (!m_paint)
            return;
        m_p.setPen(QPen(c, mm(0.25)));
        m_p.drawLine(QPointF(0, y), QPointF(m_width, y));
    }

    void startPage() {
        ++m_page;
        const QFont head = font(8.5, true), small = font(8);
        const double h = lineHeight(head);
        text(QRectF(0, 0, m_width * 0.6, h), m_report.company, head, Qt::AlignLeft | Qt::AlignVCenter);
        QString right = m_report.title;
        const QString period = periodText(m_report.from, m_report.to);
        if (!period.isEmpty())
            right += QStringLiteral(" - ") + period;
        text(QRectF(m_width * 0.4, 0, m_width * 0.6, h), right, small, Qt::AlignRight | Qt::AlignVCenter);
        rule(h + mm(1), kGrey);
        // Content starts 4 mm below the header line's text; every page begins at this position.
        m_y = h + mm(4);
    }

    // Draws into the strip that bottom() reserves and leaves m_y alone, so it does not matter how
    // full the page is.
    void endPage() {
        const QFont small = font(7.5);
        const double h = lineHeight(small);
        const double y = m_height - h;
        rule(y - mm(1.5), kGrey);
        text(QRectF(0, y, m_width / 2, h),
             QStringLiteral("Gerado em ") + m_report.runAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")), small,
             Qt::AlignLeft | Qt::AlignVCenter, kGrey);
        text(QRectF(m_width / 2, y, m_width / 2, h),
             QStringLiteral("Página %1 de %2").arg(m_page).arg(std::max(m_pageCount, m_page)), small,
             Qt::AlignRight | Qt::AlignVCenter, kGrey);
    }

    void newPage() {
        // The footer must be drawn before the device moves to the next page and the header after
        // it. The counting pass goes through the same steps without touching the device.
        endPage();
        if (m_paint)
            m_device.newPage();
        startPage();
    }

    // Room for `h` more on this page, else a new one; true when a new page was started.
    bool need(double h) {
        if (m_y + h <= bottom())
            return false;
        newPage();
        return true;
    }

    // Leaves 2 mm above the title and 1.5 mm below it, and moves m_y past both.
    void heading(const QString& s, double points = 11) {
        const QFont f = font(points, true);
        const double h = lineHeight(f);
        need(h * 3); // never a heading alone at the foot of a page
        m_y += mm(2);
        text(QRectF(0, m_y, m_width, h), s, f, Qt::AlignLeft | Qt::AlignVCenter);
        m_y += h + mm(1.5);
    }

    // Caption and value pairs in `columns` columns.
    void pairs(const std::vector<std::pair<QString, QString>>& items, int columns) {
        const QFont cap = font(8.5, true), val = font(8.5);
        const double h = lineHeight(val) * 1.3;
        const double gap = mm(6);
        const double colWidth = (m_width - gap * (columns - 1)) / columns;
        double capWidth = 0;
        for (const auto& [c, v] : items)
            capWidth = std::max(capWidth, textWidth(cap, c) + mm(3));
        // Captions take the width of the longest one, but at most 60 percent of the column, so
        // that the values keep room.
        capWidth = std::min(capWidth, colWidth * 0.6);
        // Rounds up, and the items run down each column: seven items in two columns give four
        // rows, with items 0 to 3 on the left and 4 to 6 on the right. The index c * rows + r
        // below follows from this.
        const std::size_t rows = (items.size() + static_cast<std::size_t>(columns) - 1) / columns;
        for (std::size_t r = 0; r < rows; ++r) {
            need(h);
            for (int c = 0; c < columns; ++c) {
                const std::size_t i = static_cast<std::size_t>(c) * rows + r;
                // The last column can be shorter than the others, as with the seven items, where
                // row 3 has nothing on the right.
                if (i >= items.size())
                    continue;
                const double x = c * (colWidth + gap);
                text(QRectF(x, m_y, capWidth, h), items[i].first, cap, Qt::AlignLeft | Qt::AlignVCenter);
                text(QRectF(x + capWidth, m_y, colWidth - capWidth, h), items[i].second, val,
                     (columns > 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            }
            m_y += h;
        }
    }

    void summary() {
        const QFont title = font(16, true);
        const double h = lineHeight(title);
        text(QRectF(0, m_y, m_width, h), m_report.title, title, Qt::AlignLeft | Qt::AlignVCenter);
        m_y += h + mm(2);
        std::vector<std::pair<QString, QString>> info{
            {QStringLiteral("Empresa"), m_report.company},
            {QStringLiteral("CNPJ"), formatCnpj(m_report.cnpj)},
            {QStringLiteral("Período"),
             m_report.from.isValid() ? periodText(m_report.from, m_report.to) : QStringLiteral("sem período")},
        };
        // A report without terminals gets no such line; with more than one the caption turns to
        // the plural.
        if (!m_report.terminals.isEmpty())
            info.emplace_back(m_report.terminals.size() > 1 ? QStringLiteral("Terminais") : QStringLiteral("Terminal"),
                              m_report.terminals.join(QStringLiteral(", ")));
        info.emplace_back(QStringLiteral("Gerado em"), m_report.runAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        pairs(info, 1);
        if (!m_report.totals.empty()) {
            heading(QStringLiteral("Totais"));
            std::vector<std::pair<QString, QString>> totals;
            for (const Field& f : m_report.totals)
                totals.emplace_back(f.caption, valueText(f.value));
            pairs(totals, 2);
        }
    }

    void chart() {
        const DayTable& days = m_report.days;
        if (days.empty())
            return;
        heading(QStringLiteral("Total por dia"));
        const double height = mm(88);
        // Axis, bars, day labels and legend are placed within this fixed height, so the chart is
        // never split over two pages.
        need(height);
        const QFont axis = font(6.5), legendFont = font(7.5);
        const double axisH = lineHeight(axis);
        double max = 0;
        for (const DaySeries& s : days.series)
            for (const Amount& a : s.totals)
                max = std::max(max, a.toDouble());
        // With only zero or negative totals the scale becomes 1, which avoids a logarithm of zero
        // in niceStep and a division by zero when bars are scaled.
        if (max <= 0)
            max = 1;
        const double step = niceStep(max);
        // Rounds up to a whole number of steps, so the tallest bar stays inside the plot: 8300
        // with a step of 2000 gives 10000.
        const double top = std::ceil(max / step) * step;
        // The axis in reais: "R$ 1.000".
        const auto axisLabel = [](double v) -> QString { return QStringLiteral("R$ ") + wholeAmount(v); };
        const double labelW = textWidth(axis, axisLabel(top)) + mm(2);
        // The legend has two captions per row, so three series reserve two rows. The plot gets
        // what remains of the fixed height.
        const double legendH = lineHeight(legendFont) * 1.4 * static_cast<double>(days.series.size() + 1) / 2 + mm(2);
        const QRectF plot(labelW, m_y + mm(2), m_width - labelW, height - legendH - axisH - mm(4));

        // The half step of tolerance keeps the top line even when repeated addition of the step
        // ends slightly above the top value.
        for (double v = 0; v <= top + step / 2; v += step) {
            const double y = plot.bottom() - v / top * plot.height();
            if (m_paint) {
                m_p.setPen(QPen(v == 0 ? kGrey : kRule, mm(0.2)));
                m_p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
            text(QRectF(0, y - axisH / 2, labelW - mm(1), axisH), axisLabel(v), axis, Qt::AlignRight | Qt::AlignVCenter,
                 kGrey);
        }
        std::vector<std::size_t> shown; // the days with a date
        for (std::size_t i = 0; i < days.days.size(); ++i)
            if (days.days[i].isValid())
                shown.push_back(i);
        // At least one group, so the division below works when the table holds only the undated
        // day.
        const std::size_t n = std::max<std::size_t>(shown.size(), 1);
        const double group = plot.width() / static_cast<double>(n);
        // Bars fill 80 percent of a day's group; the remaining tenth on either side separates the
        // days.
        const double barW = group * 0.8 / static_cast<double>(days.series.size());
        // Compares the first and last dated day only, which relies on the days being in date
        // order. Within one month the day alone is enough as a label; otherwise the month is
        // added.
        const bool oneMonth = shown.empty() || (days.days[shown.front()].month() == days.days[shown.back()].month() &&
                                                days.days[shown.front()].year() == days.days[shown.back()].year());
        const QString pattern = oneMonth ? QStringLiteral("dd") : QStringLiteral("dd/MM");
        const double dayLabelW = textWidth(axis, QStringLiteral("00/00")) * (oneMonth ? 0.5 : 1) + mm(1);
        // Thins out the labels when they do not fit: a label 30 units wide over groups of 12 gives
        // 2.5, rounded up to 3, so every third day is labelled.
        const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(dayLabelW / group)));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::size_t day = shown[i];
            const double x0 = plot.left() + group * static_cast<double>(i) + group * 0.1;
            for (std::size_t s = 0; s < days.series.size(); ++s) {
                const DaySeries& series = days.series[s];
                // A series with fewer totals than days counts as zero for the rest. Zero and
                // negative totals draw no bar, since the axis starts at zero.
                const double v = day < series.totals.size() ? series.totals[day].toDouble() : 0;
                if (v <= 0)
                    continue;
                const double h = v / top * plot.height();
                fill(QRectF(x0 + barW * static_cast<double>(s), plot.bottom() - h, barW, h),
                     QColor::fromRgb(series.colour));
            }
            if (i % every == 0)
                text(QRectF(plot.left() + group * static_cast<double>(i) - group, plot.bottom() + mm(0.8), group * 3,
                            axisH),
                     days.days[day].toString(pattern), axis, Qt::AlignHCenter | Qt::AlignTop, kInk);
        }
        // Legend: a swatch, the caption and the period's count and total of each series.
        double y = plot.bottom() + axisH + mm(3);
        const double lh = lineHeight(legendFont) * 1.4;
        const double colW = m_width / 2;
        for (std::size_t s = 0; s < days.series.size(); ++s) {
            const DaySeries& series = days.series[s];
            // The sums run over all entries of the series, the undated day included, so the legend
            // can show more than the bars add up to.
            Amount total;
            std::int64_t count = 0;
            for (const Amount& a : series.totals)
                total += a;
            for (std::int64_t c : series.counts)
                count += c;
            const double x = static_cast<double>(s % 2) * colW;
            const double rowY = y + static_cast<double>(s / 2) * lh;
            fill(QRectF(x, rowY + lh * 0.2, lh * 0.6, lh * 0.6), QColor::fromRgb(series.colour));
            text(QRectF(x + lh, rowY, colW - lh, lh),
                 QStringLiteral("%1: %2 (%3)")
                     .arg(series.caption, regional::formatThousands2(total), valueText(Value(count))),
                 legendFont, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Moves by the whole reserved height, whatever the legend really used.
        m_y += height;
    }

    // Width of each column: its widest text, shrunk to the page when needed.
    std::vector<double> columnWidths(const Table& t, const QFont& body, const QFont& head) const {
        std::vector<double> w(t.columns.size());
        // Starts from the headings, so a table with empty columns still gets usable widths.
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            w[c] = textWidth(head, t.columns[c].header.trimmed());
        for (const Row& row : t.rows)
            for (std::size_t c = 0; c < t.columns.size() && c < row.size(); ++c)
                w[c] = std::max(w[c], textWidth(body, shownCell(t.columns[c], row[c])));
        // Every heading whole: a column narrower than the page allows gives up only what its cells
        // need beyond its heading.
        std::vector<double> least(t.columns.size());
        double sum = 0, leastSum = 0;
        for (std::size_t c = 0; c < w.size(); ++c) {
            least[c] = textWidth(head, t.columns[c].header.trimmed()) + mm(2.4);
            // A column is limited to 60 percent of the page but never drops below its heading; the
            // 2.4 mm cover the 1 mm inset on both sides of a cell.
            w[c] = std::max(std::min(w[c] + mm(2.4), m_width * 0.6), least[c]);
            sum += w[c];
            leastSum += least[c];
        }
        if (sum > m_width) {
            // Shares out what the headings leave over. On a page of 1000, headings needing 600 and
            // columns wanting 1400 give (1000 - 600) / (1400 - 600) = 0.5, so each column keeps
            // half of its extra width. When the headings alone fill the page the scale is 0.
            const double scale = leastSum < m_width ? (m_width - leastSum) / (sum - leastSum) : 0;
            for (std::size_t c = 0; c < w.size(); ++c)
                w[c] = least[c] + (w[c] - least[c]) * scale;
        }
        return w;
    }

    // Draws the headings at m_y and moves below them. listPart calls it for the first page and
    // again after each page break.
    void tableHeader(const Table& t, const std::vector<double>& w, const QFont& head, double h) {
        fill(QRectF(0, m_y, std::accumulate(w.begin(), w.end(), 0.0), h), kHeaderFill);
        double x = 0;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            const bool number = t.columns[c].kind == ColumnKind::Amount || t.columns[c].kind == ColumnKind::Integer;
            text(QRectF(x + mm(1), m_y, w[c] - mm(2), h), t.columns[c].header.trimmed(), head,
                 (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            x += w[c];
        }
        m_y += h;
    }

    // A table of figures too wide for the page (a day table with many columns) in parts that fit,
    // each with the first column again; one part when it fits or holds texts that may wrap.
    std::vector<Table> partsFitting(const Table& t, const QFont& body, const QFont& head) const {
        const auto numeric = [](const Column& c) {
            return c.kind == ColumnKind::Amount || c.kind == ColumnKind::Integer;
        };
        // The first column may be of any kind, as a date is, because it is repeated in each part.
        // With fewer than three columns there is nothing to split.
        if (t.columns.size() < 3 || !std::all_of(t.columns.begin() + 1, t.columns.end(), numeric))
            return {t};
        // Full widths without the 60 percent limit of columnWidths, to find out whether the
        // figures fit without shrinking.
        std::vector<double> natural(t.columns.size());
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            natural[c] = textWidth(head, t.columns[c].header.trimmed());
            for (const Row& row : t.rows)
                if (c < row.size())
                    natural[c] = std::max(natural[c], textWidth(body, shownCell(t.columns[c], row[c])));
            natural[c] += mm(2.4);
        }
        if (std::accumulate(natural.begin(), natural.end(), 0.0) <= m_width)
            return {t};
        std::vector<std::vector<std::size_t>> groups{{}};
        // Each part starts with the first column's width already used. With a page of 100, a first
        // column of 20 and others of 30, two fit (80) and the third would make 110, so it opens
        // the next part.
        double used = natural[0];
        for (std::size_t c = 1; c < t.columns.size(); ++c) {
            // The test for an empty group keeps a very wide column from leaving a part without any
            // figures in front of it.
            if (!groups.back().empty() && used + natural[c] > m_width) {
                groups.emplace_back();
                used = natural[0];
            }
            groups.back().push_back(c);
            used += natural[c];
        }
        std::vector<Table> parts;
        for (const std::vector<std::size_t>& group : groups) {
            Table part;
            part.name = t.name;
            // Every part has all the rows in the same order, so the marks can be copied unchanged.
            part.marks = t.marks;
            part.totalRow = t.totalRow;
            std::vector<std::size_t> kept{0};
            kept.insert(kept.end(), group.begin(), group.end());
            for (std::size_t k = 0; k < kept.size(); ++k) {
                part.columns.push_back(t.columns[kept[k]]);
                // The marker column is an index into the whole table and has to be translated to
                // its place in this part; parts without it keep the default.
                if (static_cast<int>(kept[k]) == t.markerColumn)
                    part.markerColumn = static_cast<int>(k);
            }
            for (const Row& row : t.rows) {
                Row cells;
                // Short rows are filled up with blank cells, so that each row has one cell per
                // kept column.
                for (const std::size_t c : kept)
                    cells.push_back(c < row.size() ? row[c] : Cell());
                part.rows.push_back(std::move(cells));
            }
            parts.push_back(std::move(part));
        }
        return parts;
    }

    void list(const Table& t, const QString& title) {
        // The fonts must be the ones listPart draws with, otherwise the parts are cut for other
        // widths than those used on the page.
        const std::vector<Table> parts = partsFitting(t, font(7.5), font(7.5, true));
        for (std::size_t i = 0; i < parts.size(); ++i)
            listPart(parts[i], i == 0 ? title : title + QStringLiteral(" (continuação)"));
    }

    void listPart(const Table& t, const QString& title) {
        heading(title);
        const QFont body = font(7.5), head = font(7.5, true);
        const double h = lineHeight(body) * 1.35;
        // An empty table still shows its title with a note, and returns before the column headings
        // and the total row.
        if (t.rows.empty()) {
            text(QRectF(0, m_y, m_width, h), QStringLiteral("Nenhum registro."), body, Qt::AlignLeft | Qt::AlignVCenter,
                 kGrey);
            m_y += h;
            return;
        }
        const std::vector<double> w = columnWidths(t, body, head);
        tableHeader(t, w, head, h);
        for (std::size_t r = 0; r < t.rows.size(); ++r) {
            const Row& row = t.rows[r];
            double rowH = h;
            // The row is as high as its tallest wrapped cell plus the same padding as a one-line
            // row. The height is needed before the page check below, which moves the whole row to
            // the next page.
            for (std::size_t c = 0; c < t.columns.size() && c < row.size(); ++c)
                rowH = std::max(rowH, wrappedHeight(body, shownCell(t.columns[c], row[c]), w[c] - mm(2)) +
                                          (h - lineHeight(body)));
            if (need(rowH))
                tableHeader(t, w, head, h);
            const RowMark mark = t.markOf(r);
            const double rowWidth = std::accumulate(w.begin(), w.end(), 0.0);
            // A mark takes precedence over the shading of alternate rows. The shading follows the
            // row's index in the table, so it does not restart on a new page.
            if (mark == RowMark::Difference || mark == RowMark::Error)
                fill(QRectF(0, m_y, rowWidth, rowH), kDifferenceFill);
            else if (mark == RowMark::Warning)
                fill(QRectF(0, m_y, rowWidth, rowH), kWarningFill);
            else if (r % 2 == 1)
                fill(QRectF(0, m_y, rowWidth, rowH), QColor(0xF4, 0xF4, 0xF4));
            double x = 0;
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                const Cell cell = c < row.size() ? row[c] : Cell();
                const bool number = t.columns[c].kind == ColumnKind::Amount || t.columns[c].kind == ColumnKind::Integer;
                QColor ink = kInk;
                // The red cell needs a difference mark, the table's marker column and some text; a
                // row marked as error gets only the row fill, even though that colour is the same.
                if (mark == RowMark::Difference && static_cast<int>(c) == t.markerColumn &&
                    !cell.text.trimmed().isEmpty()) {
                    fill(QRectF(x, m_y, w[c], rowH), kMarkerFill);
                    ink = Qt::white;
                }
                wrappedText(QRectF(x + mm(1), m_y, w[c] - mm(2), rowH), shownCell(t.columns[c], cell), body,
                            (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, ink);
                x += w[c];
            }
            m_y += rowH;
        }
        if (t.totalRow)
            totalRow(t, w, h);
        m_y += mm(2);
    }

    // "Total" and the sums of the table's total columns, in bold under a rule.
    void totalRow(const Table& t, const std::vector<double>& w, double h) {
        const QFont bold = font(7.5, true);
        // The total moves to a new page when it no longer fits; the column headings are not
        // repeated for it.
        need(h);
        if (m_paint) {
            m_p.setPen(QPen(kGrey, mm(0.25)));
            m_p.drawLine(QPointF(0, m_y), QPointF(std::accumulate(w.begin(), w.end(), 0.0), m_y));
        }
        double x = 0;
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            const Column& col = t.columns[c];
            QString cell;
            // The first column holds the word "Total" even if it is flagged for summing, so a sum
            // there would not be shown.
            if (c == 0) {
                cell = QStringLiteral("Total");
            } else if (col.total) {
                Amount sum;
                for (const Row& row : t.rows) {
                    // Cells that carry only text are left out of the sum.
                    if (c >= row.size() || !row[c].value)
                        continue;
                    // Counts and amounts are added in one Amount: a count of 3 enters as 3 whole
                    // units, and an integer column divides the raw sum by the scale to show a
                    // whole number again.
                    if (const auto* n = std::get_if<std::int64_t>(&*row[c].value))
                        sum += Amount::fromUnits(*n);
                    else if (const auto* a = std::get_if<Amount>(&*row[c].value))
                        sum += *a;
                }
                cell = col.kind == ColumnKind::Integer ? valueText(Value(sum.raw() / Amount::Scale))
                                                       : regional::formatThousands2(sum);
            }
            const bool number = col.kind == ColumnKind::Amount || col.kind == ColumnKind::Integer;
            text(QRectF(x + mm(1), m_y, w[c] - mm(2), h), cell, bold,
                 (number && c > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            x += w[c];
        }
        m_y += h;
    }

    // References only: report, device and painter must outlive the object, which paintReport
    // ensures by using each one as a temporary.
    const Report& m_report;
    QPagedPaintDevice& m_device;
    QPainter& m_p;
    bool m_paint;
    int m_pageCount;
    // m_y is the next free position on the current page, measured from the top edge; m_mm is the
    // number of device units per millimetre.
    double m_width = 0, m_height = 0, m_mm = 1, m_y = 0;
    int m_page = 0;
};

} // namespace

// Returns the number of pages painted, or 0 when the painter cannot start on the device, which
// writePdf reports as a failure. Each pass uses a new Pages object, so page number and position
// start afresh.
int paintReport(const Report& report, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    const int pages = Pages(report, device, painter, false, 0).run();
    const int painted = Pages(report, device, painter, true, pages).run();
    painter.end();
    return painted;
}

bool writePdf(const Report& report, QIODevice& out, QString* error) {
    QPdfWriter writer(&out);
    // Resolution and page layout are set before painting because the layout reads the device's
    // size and dots per inch at the start. The margins belong to the page layout, so the drawing
    // code can begin at 0, 0.
    writer.setResolution(300);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("Vexilo"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
    if (paintReport(report, writer) == 0) {
        // The caller may pass no error text; the return value alone then tells of the failure.
        if (error)
            *error = QStringLiteral("o relatório não pôde ser desenhado");
        return false;
    }
    return true;
}

// Leaves the handling of the file to saveFile, which supplies the device to write to and the place
// for the writer's message.
bool savePdf(const Report& report, const QString& path, QString* error) {
    return savefile::saveFile(
        path, [&](QIODevice& out, QString* why) { return writePdf(report, out, why); }, error);
}

} // namespace report
