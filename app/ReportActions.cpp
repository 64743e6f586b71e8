/*
 * Puts three buttons on a window and turns each click into a report of what the page holds at that
 * moment. The two file exports follow one path: suggest a name, ask where to save, stop on an
 * empty answer, set a status text, write the report, clear the status and show the error if
 * writing failed. Printing asks for a printer instead and paints the same report onto it. The page
 * and the dialog parent are only referenced, so both must outlive this object.
 */
#include "app/ReportActions.h"

#include "app/Dialogs.h"
#include "app/TfrmStatus.h"
#include "db/DataModule.h"
#include "nfce/NfcePage.h"
#include "report/NfceReport.h"
#include "report/PdfReport.h"
#include "report/XlsxReport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>

ReportActions::ReportActions(const NfcePage& page, QWidget* dialogParent, QWidget* parent, int left, int top, int width)
    : QObject(parent), m_page(page), m_dialogParent(dialogParent) {
    const auto make = [&](const char* name, const QString& text, int row) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        // Rows are 29 pixels apart and buttons 25 high, which leaves a gap of 4: with top 100 they
        // start at 100, 129 and 158.
        b->setGeometry(left, top + row * 29, width, 25);
        // Inside a QDialog, Enter could otherwise press this button as the dialog's default.
        b->setAutoDefault(false);
        return b;
    };
    BtnPlanilha = make("BtnPlanilha", QStringLiteral("Exportar planilha"), 0);
    BtnRelatorio = make("BtnRelatorio", QStringLiteral("Relatório PDF"), 1);
    BtnImprimir = make("BtnImprimir", QStringLiteral("Imprimir"), 2);
    connect(BtnPlanilha, &QPushButton::clicked, this, &ReportActions::ExportarPlanilha);
    connect(BtnRelatorio, &QPushButton::clicked, this, &ReportActions::RelatorioPdf);
    connect(BtnImprimir, &QPushButton::clicked, this, &ReportActions::Imprimir);
}

void ReportActions::setEnabled(bool enabled) {
    for (QPushButton* b : {BtnPlanilha, BtnRelatorio, BtnImprimir})
        b->setEnabled(enabled);
}

QString ReportActions::SuggestedPath(const QString& suffix) const {
    const NfcePage& page = m_page;
    QString terminal = page.view.LBNomeTerminal.Caption;
    // The caption "TERMINAL" counts as no name, and the data module's terminal takes its place.
    if (terminal == QLatin1String("TERMINAL"))
        terminal = page.DM().DSTerminal.Terminal();
    // A blank terminal or an invalid date drops its part together with the space before it, so
    // with neither the name is just "Conciliacao NFC-e".
    QString name = QStringLiteral("Conciliacao NFC-e");
    if (!terminal.trimmed().isEmpty())
        name += QLatin1Char(' ') + terminal.trimmed();
    if (page.input.DTi.isValid())
        name += QLatin1Char(' ') + page.input.DTi.toString(QStringLiteral("yyyy-MM"));
    // Characters that Windows forbids in file names become hyphens: "CX/01" gives "CX-01". This
    // comes before the folder is joined, so the path's own separators survive.
    for (QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        name.replace(c, QLatin1Char('-'));
    QString folder = page.input.folder().trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(name + QLatin1Char('.') + suffix);
}

void ReportActions::ExportarPlanilha() {
    const QString path =
        Dialogs::instance().SaveFile(m_dialogParent, QStringLiteral("Exportar planilha"),
                                     SuggestedPath(QStringLiteral("xlsx")), QStringLiteral("Planilhas (*.xlsx)"));
    if (path.isEmpty())
        return;
    Status(QStringLiteral("Aguarde, gerando planilha"));
    QString error;
    const bool ok = report::saveXlsx(report::nfceReport(m_page, QDateTime::currentDateTime()), path, &error);
    // Cleared before the error display, so the wait text does not stay up behind the message.
    Status(QString());
    if (!ok)
        ShowApplicationError(error);
}

void ReportActions::RelatorioPdf() {
    const QString path =
        Dialogs::instance().SaveFile(m_dialogParent, QStringLiteral("Relatório PDF"),
                                     SuggestedPath(QStringLiteral("pdf")), QStringLiteral("Documentos PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    Status(QStringLiteral("Aguarde, gerando relatório"));
    QString error;
    const bool ok = report::savePdf(report::nfceReport(m_page, QDateTime::currentDateTime()), path, &error);
    Status(QString());
    if (!ok)
        ShowApplicationError(error);
}

void ReportActions::Imprimir() {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so these are the settings the user starts from.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(14, 14, 14, 14), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Conciliação NFC-e"));
    QPrintDialog dialog(&printer, m_dialogParent);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (Dialogs::instance().ExecModal(dialog) != QDialog::Accepted)
        return;
    // A result of 0 counts as failure. No error text comes with it, so the message is fixed.
    if (report::paintReport(report::nfceReport(m_page, QDateTime::currentDateTime()), printer) == 0)
        ShowApplicationError(QStringLiteral("Não foi possível imprimir o relatório."));
}
