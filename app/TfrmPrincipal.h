#pragma once

#include "nfce/NfcePage.h"
#include "nfce/PageHost.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <vector>

class Anchors;
class AuditTab;
class BridgeTab;
class FileListModel;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QFrame;
class ReportActions;
class AuditTabHost;
class TDM;
class TerminalModel;
class TextGridModel;

// The main window: the NFC-e page with its grids, counters and buttons, the summary panel and the
// status bar. The page's state and operations live in NfcePage; this window shows that state and
// is the page's host (message boxes, status window, file dialog).
class TfrmPrincipal : public QMainWindow, public PageHost {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 1020;
    static constexpr int DesignHeight = 670;
    // The smallest size at which every control of the designed layout stays whole and apart.
    static constexpr int MinimumWidth = DesignWidth;
    static constexpr int MinimumHeight = DesignHeight;

    explicit TfrmPrincipal(TDM& dm, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    NfcePage& page() { return m_page; }
    TDM& dm() { return m_dm; }

    // --- handlers --------------------------------------------------------------------------
    // Caption from vBuildApp, then the page's part (period, terminals, status bar, company).
    void FormShow();
    void BitBtn2Click(); // "&Sair"
    // The page's cancel flag: set from any thread, it stops a run as "Sair" does.
    std::shared_ptr<std::atomic<bool>> RunCancelFlag() const { return m_page.CancelFlag(); }
    void Button3Click();
    void SpeedButton1Click();
    void Button2Click();
    void SpeedButton2Click();

    // Shows the page's current state (labels, grids, log, inputs, status bar, buttons); the grids
    // only when gridsNow (else their models tell the views on their own, a few times a second).
    void SyncFromPage(bool gridsNow = true);

    // --- PageHost --------------------------------------------------------------------------
    void ShowMessage(const QString& text) override;
    void ShowStopMessage(const QString& text) override;
    void MessageBox(const QString& text, const QString& caption, Icon icon) override;
    void ShowError(const QString& text) override;
    void Status(const QString& text) override;
    bool OpenFile(const QString& initialDir, QString* chosenPath) override;
    void Repaint() override;
    void FocusDTi() override;
    void Progress(const ProgressInfo& info) override;

    // --- controls --------------------------------------------------------------------------
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QTableView* StringGrid1 = nullptr;
    QTableView* StringGrid2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* SpeedButton2 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* SpeedButton3 = nullptr;
    QPushButton* SpeedButton4 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QDateEdit* DTi = nullptr;
    QDateEdit* DTf = nullptr;
    QLineEdit* Edit1 = nullptr;
    QListView* FileListBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Panel2 = nullptr;
    QStatusBar* sStatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    ReportActions* Reports = nullptr; // "Exportar planilha", "Relatório PDF", "Imprimir"

    // The value label of the page with that name (LBContXML, Label15, ...), or null.
    QLabel* valueLabel(const QString& name) const;
    // The summary panel's caption before the terminal's name: "COM DIFERENÇA:" while the red
    // "DIFERENÇA:" pair is shown, else "SEM DIFERENÇA:".
    static QString summaryCaption(bool differenceShown);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPage();
    void buildTopRow();
    void buildFolderRow();
    void buildGrids();
    void buildBottom();
    void buildCounters();
    void buildSummaryPanel();
    void buildStatusBar();
    QLabel* addLabel(QWidget* parent, Anchors* anchors, const QString& name, const QString& text, QPoint at,
                     int sides = 3, int pixels = 13);
    QLabel* addValueLabel(QWidget* parent, Anchors* anchors, const QString& name, QPoint at, int sides = 3,
                          int rightEdge = -1, int pixels = 13);
    QTableView* makeGrid(const QString& name, TextGridModel* model, bool resizableColumns);
    void applyColumnWidths(QTableView* view, const TextGrid& grid, std::vector<int>& applied);
    // Runs one of the page's operations with the run's buttons and inputs disabled, then shows the
    // result; when the window was closed meanwhile ("Sair"), ends the program instead.
    void runPageOperation(void (NfcePage::*operation)());
    // The buttons that start an operation and every input an operation reads (terminal, period,
    // folder, "Localizar"); "Sair" stays enabled.
    void setRunControlsEnabled(bool enabled);
    void syncMemo();
    // Keeps the window's size and place and the columns the user resized, in the user's settings.
    void rememberLayout() const;
    // A caption and the value label after it on one line: the value keeps its right edge and is as
    // wide as its text; the caption moves left before it (on the page) or both take a smaller font
    // (in the fixed-width panels) so that the value never touches its caption.
    void addLabelPair(const QString& caption, const QString& value, Anchors* anchors);
    void layoutLabelPairs();

    TDM& m_dm;
    NfcePage m_page;
    // What the "Auditoria" tab asks of the window and the desktop.
    std::unique_ptr<AuditTabHost> m_auditHost;
    BridgeTab* m_bridgeTab = nullptr; // "Conciliação"
    TextGridModel* m_grid1Model = nullptr;
    TextGridModel* m_grid2Model = nullptr;
    TerminalModel* m_terminalModel = nullptr;
    FileListModel* m_fileListModel = nullptr;
    Anchors* m_clientAnchors = nullptr;
    Anchors* m_pageAnchors = nullptr;
    Anchors* m_counterAnchors = nullptr;
    std::map<QString, QLabel*> m_valueLabels;
    AuditTab* m_auditTab = nullptr;
    QLabel* m_terminalCaption = nullptr; // "SEM DIFERENÇA:" / "COM DIFERENÇA:"
    struct LabelPair {
        QLabel* caption = nullptr;
        QLabel* value = nullptr;
        Anchors* anchors = nullptr;     // null: placed in a panel of fixed width
        QRect captionPlace, valuePlace; // as designed
        int pixels = 13;                // the designed font size
    };
    std::vector<LabelPair> m_labelPairs;
    std::vector<int> m_grid1Widths, m_grid2Widths;
    qsizetype m_memoLines = 0;
    QString m_memoLastLine;
    bool m_shown = false;
    bool m_syncingInputs = false;
    bool m_operationRunning = false; // inside runPageOperation
    // The page asked for the focus on DTi while the run's inputs were disabled: given when they
    // are enabled again.
    bool m_focusDTiPending = false;
    bool m_closed = false; // closed by "Sair" or the window system: the program is ending
};

extern TfrmPrincipal* frmPrincipal;
