// The "Auditoria" tab's reports: "Exportar planilha" and "Relatório PDF".
#include "app/AuditTab.h"

#include "app/Dialogs.h"
#include "app/TfrmStatus.h"
#include "report/FolderAuditReport.h"
#include "report/PdfReport.h"
#include "report/XlsxReport.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

// The row only places the buttons: `this` is their parent and destroys them. Both start disabled,
// so neither report can be asked for until other code of the tab enables them.
void AuditTab::addReportButtons(QBoxLayout* row) {
    spreadsheetButton = new QPushButton(QStringLiteral("Exportar planilha"), this);
    spreadsheetButton->setObjectName(QStringLiteral("BtPlanilhaAuditoria"));
    row->addWidget(spreadsheetButton);
    pdfButton = new QPushButton(QStringLiteral("Relatório PDF"), this);
    pdfButton->setObjectName(QStringLiteral("BtRelatorioAuditoria"));
    row->addWidget(pdfButton);
    spreadsheetButton->setEnabled(false);
    pdfButton->setEnabled(false);
    connect(spreadsheetButton, &QPushButton::clicked, this, &AuditTab::exportSpreadsheet);
    connect(pdfButton, &QPushButton::clicked, this, &AuditTab::exportPdf);
}

// Builds one report::Report from the stored result, whatever the format, and leaves the writing to
// savePdf or saveXlsx. The folder and period come from the m_audited fields and not from the boxes
// on screen, which the user may have changed since the run.
bool AuditTab::saveReport(bool pdf, const QString& path, QString* error) const {
    report::AuditRunInfo info;
    info.folder = m_auditedFolder;
    info.from = m_auditedFrom;
    info.to = m_auditedTo;
    info.runAt = QDateTime::currentDateTime();
    info.company = m_host.company();
    const report::Report r = report::auditReport(m_result, info);
    return pdf ? report::savePdf(r, path, error) : report::saveXlsx(r, path, error);
}

namespace {

// "Auditoria <folder name>.xlsx" in the audited folder.
QString suggested(const QString& folder, const QString& suffix) {
    // For the folder "D:/notas/2026.03" and the suffix "xlsx" the result is
    // "D:/notas/2026.03/Auditoria 2026.03.xlsx"; fileName() keeps the part after the dot, which
    // baseName() would drop.
    const QString name = QStringLiteral("Auditoria ") + QFileInfo(folder).fileName() + QLatin1Char('.') + suffix;
    return QDir(folder).filePath(name);
}

} // namespace

void AuditTab::exportSpreadsheet() {
    const QString path = Dialogs::instance().SaveFile(this, QStringLiteral("Exportar planilha"),
                                                      suggested(m_auditedFolder, QStringLiteral("xlsx")),
                                                      QStringLiteral("Planilhas (*.xlsx)"));
    if (path.isEmpty())
        return;
    // Only a false return from saveReport leads to `error` being shown; a cancelled dialog has
    // already left without a message.
    QString error;
    if (!saveReport(false, path, &error))
        ShowApplicationError(error);
}

void AuditTab::exportPdf() {
    const QString path = Dialogs::instance().SaveFile(this, QStringLiteral("Relatório PDF"),
                                                      suggested(m_auditedFolder, QStringLiteral("pdf")),
                                                      QStringLiteral("Documentos PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveReport(true, path, &error))
        ShowApplicationError(error);
}
