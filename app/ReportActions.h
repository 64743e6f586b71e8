#pragma once

#include <QObject>

class NfcePage;
class QPushButton;
class QWidget;

// The NFC-e page's report buttons: "Exportar planilha" (.xlsx), "Relatório PDF" and "Imprimir",
// each on the page's current grids and labels. A file is replaced only once complete; a failure is
// shown by the general error display.
class ReportActions : public QObject {
    Q_OBJECT
public:
    // Places the three buttons one under the other in `parent`, from `top`, `left` wide `width`;
    // the reports are of `page` (read only), the dialogs over `dialogParent`.
    ReportActions(const NfcePage& page, QWidget* dialogParent, QWidget* parent, int left, int top, int width);

    QPushButton* BtnPlanilha = nullptr;
    QPushButton* BtnRelatorio = nullptr;
    QPushButton* BtnImprimir = nullptr;

    void ExportarPlanilha();
    void RelatorioPdf();
    void Imprimir();
    void setEnabled(bool enabled);

    // The file name offered for a report of the page: "Conciliacao NFC-e CAIXA 01 2026-03.xlsx".
    QString SuggestedPath(const QString& suffix) const;

private:
    const NfcePage& m_page;
    QWidget* m_dialogParent;
};
