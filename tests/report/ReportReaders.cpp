/*
 * Runs outside programs on a finished report and turns what they print into values a test can
 * compare. runTool starts the program, waits for it and gives back its standard output, or fills
 * an error text. readXlsx parses that output as JSON into one Sheet per entry, and findRow
 * searches those sheets through cell(). pdfText and pdfPages work on plain text and show a failed
 * run as an empty text or -1, dropping the error text.
 */
#include "tests/report/ReportReaders.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

namespace reporttest {

namespace {

QByteArray runTool(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    p.start(program, args);
    // The wait lasts at most 120000 ms, two minutes. It also returns false for a program that
    // could not be started, where errorString tells why.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

} // namespace

QJsonObject Sheet::cell(int row, int col) const {
    if (row < 0 || row >= rows.size())
        return QJsonObject();
    const QJsonArray cells = rows[row].toArray();
    return col >= 0 && col < cells.size() ? cells[col].toObject() : QJsonObject();
}

int Sheet::findRow(int col, const QString& wanted) const {
    for (int r = 0; r < rowCount(); ++r) {
        const QJsonValue v = cell(r, col).value(QStringLiteral("v"));
        // A numeric cell is compared through its text of up to 15 significant digits, so 3.0 is
        // found as "3" and 20.5 as "20.5".
        if (v.toString() == wanted || (v.isDouble() && QString::number(v.toDouble(), 'g', 15) == wanted))
            return r;
    }
    return -1;
}

const Sheet* Workbook::sheet(const QString& name) const {
    for (const Sheet& s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

Workbook readXlsx(const QString& path) {
    Workbook book;
    const QByteArray json =
        runTool(QStringLiteral(VEXILO_PYTHON), {QStringLiteral(VEXILO_XLSX_DUMP), path}, &book.error);
    if (!book.error.isEmpty())
        return book;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (const QJsonValue& v : root.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject o = v.toObject();
        Sheet s;
        s.name = o.value(QStringLiteral("name")).toString();
        s.freeze = o.value(QStringLiteral("freeze")).toString();
        s.filter = o.value(QStringLiteral("filter")).toString();
        s.widths = o.value(QStringLiteral("widths")).toObject();
        s.page = o.value(QStringLiteral("page")).toObject();
        s.rows = o.value(QStringLiteral("rows")).toArray();
        book.sheets.push_back(s);
    }
    // Output that is not valid JSON parses to an empty object, so it ends here too.
    if (book.sheets.empty())
        book.error = QStringLiteral("no sheet read");
    return book;
}

QString pdfText(const QString& path) {
    QString error;
    return QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &error));
}

int pdfPages(const QString& path) {
    QString error;
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {path}, &error));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    // QGuiApplication keeps referring to argc and argv after its constructor, so they must outlive
    // this call.
    static int argc = 1;
    static char name[] = "vexilo_report_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives until the process ends
}

} // namespace reporttest
