#pragma once

#include "audit/AuditResult.h"

#include <QDate>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class AuditDaysModel;
class AuditTerminalsModel;
class QBoxLayout;
class TerminalList;
class AuditFindingsFilter;
class AuditFindingsModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTableView;

// What the "Auditoria" tab asks of the user and the desktop; tests answer without dialogs.
class AuditTabHost {
public:
    virtual ~AuditTabHost() = default;
    // A folder chosen from `start`; empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& start) = 0;
    // A file to write, suggested `name`; empty when cancelled.
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& name) = 0;
    // Shows a folder in the desktop's file manager.
    virtual void openFolder(const QString& folder) = 0;
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The company the reports name (the back office's); empty when unknown.
    virtual QString company() const { return QString(); }

    // The real dialogs and desktop.
    static AuditTabHost& desktop();
};

// The "Auditoria" tab of the main window: a folder (kept in the settings file), an optional period,
// "Auditar"; the audit runs on a thread of its own with a progress bar of files done and "Cancelar";
// then the findings grid (sortable, filtered by severity and code; a double click opens the file's
// folder), the grid of days with a total row, the counts per severity, and both grids as CSV files.
class AuditTab : public QWidget {
    Q_OBJECT
public:
    explicit AuditTab(QWidget* parent = nullptr, AuditTabHost* host = nullptr);
    ~AuditTab() override;

    // The active terminals the audit may be held against (the data module's list, opened by the
    // NFC-e page when the window is shown); the box offers them after "Todos os terminais".
    void setTerminals(const TerminalList* terminals);
    // Fills the terminal box again from the list, keeping the choice when it is still there.
    void refreshTerminals();

    // "Auditar": starts the audit of the folder in the box (nothing when one runs).
    void startAudit();
    // "Cancelar": asks the running audit to stop.
    void cancelAudit();
    bool running() const { return m_running; }
    const audit::AuditResult& result() const { return m_result; }

    // The grids as shown (filtered and sorted), as CSV files; false with a message on failure.
    bool exportFindings(const QString& path);
    bool exportDays(const QString& path);
    // The audit as a spreadsheet and as an A4 report, through the file chosen in a dialog
    // (AuditTabReports.cpp); a failure is shown.
    void exportSpreadsheet();
    void exportPdf();
    // The folder that holds a finding's file (the archive's, for a ZIP member); empty without a file.
    QString folderOfFinding(const QModelIndex& viewIndex) const;

    QLineEdit* folderEdit = nullptr;
    QPushButton* chooseButton = nullptr;
    QCheckBox* periodBox = nullptr;
    QDateEdit* fromEdit = nullptr;
    QDateEdit* toEdit = nullptr;
    QComboBox* terminalBox = nullptr; // "Nenhum (só a pasta)", "Todos os terminais", each terminal
    QPushButton* runButton = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cancelButton = nullptr;
    QComboBox* severityBox = nullptr;
    QComboBox* codeBox = nullptr;
    QLabel* countsLabel = nullptr;
    QTableView* findingsView = nullptr;
    QTableView* daysView = nullptr;
    QTableView* terminalsView = nullptr; // shown when the audit was held against the books
    QPushButton* exportFindingsButton = nullptr;
    QPushButton* exportDaysButton = nullptr;
    QPushButton* spreadsheetButton = nullptr; // "Exportar planilha"
    QPushButton* pdfButton = nullptr;         // "Relatório PDF"

    AuditFindingsModel* findingsModel = nullptr;
    AuditFindingsFilter* findingsFilter = nullptr;
    AuditDaysModel* daysModel = nullptr;
    AuditTerminalsModel* terminalsModel = nullptr;

signals:
    void auditFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void chooseFolder();
    void applyFilter();
    void showProgress(int done, int total);
    void finish(const std::shared_ptr<audit::AuditResult>& result, const QString& error);
    void setRunning(bool running);
    void exportGrid(bool findings);
    void addReportButtons(QBoxLayout* row);
    bool saveReport(bool pdf, const QString& path, QString* error) const;

    AuditTabHost& m_host;
    const TerminalList* m_terminals = nullptr;
    audit::AuditResult m_result;
    QString m_auditedFolder;
    QDate m_auditedFrom, m_auditedTo; // the period of the audit shown (invalid: none)
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::int64_t m_startedAt = 0; // when the running audit started (ms of a steady clock), for the time left
    bool m_running = false;
};
