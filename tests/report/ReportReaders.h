#pragma once

// Second readers of the reports, for the tests: the spreadsheet through openpyxl (xlsx_dump.py),
// the PDF through poppler-utils (pdftotext, pdfinfo).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace reporttest {

struct Sheet {
    QString name;
    QString freeze; // the first cell below and right of the frozen panes ("A2")
    QString filter; // the filter's range ("A1:M20")
    QJsonObject widths;
    // How it prints: orientation, paper, fitToPage, fitToWidth, fitToHeight, titleRows ("$1:$1"),
    // header and footer (left, centre, right texts).
    QJsonObject page;
    QJsonArray rows;

    int rowCount() const { return static_cast<int>(rows.size()); }
    // Cell (row, col), both from 0: {v, t, f (number format), fill, font, bold, formula}.
    QJsonObject cell(int row, int col) const;
    double number(int row, int col) const { return cell(row, col).value(QStringLiteral("v")).toDouble(); }
    QString text(int row, int col) const { return cell(row, col).value(QStringLiteral("v")).toString(); }
    // The first row whose cell in `col` reads `text`, or -1.
    int findRow(int col, const QString& text) const;
};

struct Workbook {
    QString error; // empty when read
    std::vector<Sheet> sheets;
    const Sheet* sheet(const QString& name) const;
};

Workbook readXlsx(const QString& path);
// The PDF's text in its layout, or empty when it cannot be read.
QString pdfText(const QString& path);
// The PDF's page count, -1 when it cannot be read.
int pdfPages(const QString& path);
// A QGuiApplication for the PDF's fonts (created once).
void ensureGuiApplication();

} // namespace reporttest
