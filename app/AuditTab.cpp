/*
 * Lets a person audit a folder of documents, then browse, filter and export the result.
 * startAudit() checks the inputs on the GUI thread and starts a worker that audits the folder,
 * then holds it against the terminals' books and the EFD file, all into one result. The worker
 * touches no widget itself: it posts its updates and finally finish() to the tab's event queue.
 * finish() joins the thread and fills the models that the views, the filter and the CSV exports
 * read. Both threads share m_cancel, and a worker must be joined before the next starts or the tab
 * goes away.
 */
#include "app/AuditTab.h"

#include "app/AuditModels.h"
#include "app/DateEdit.h"
#include "audit/AuditReport.h"
#include "audit/AuditSettings.h"
#include "audit/CodeLabels.h"
#include "audit/EfdAudit.h"
#include "audit/FolderAudit.h"
#include "audit/PosChecks.h"
#include "db/DataModule.h"
#include "util/IniFile.h"
#include "util/Progress.h"
#include "util/SaveFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The file dialogs return an empty string when the person cancels, which the callers in AuditTab
// take as no choice made.
class DesktopHost : public AuditTabHost {
public:
    QString chooseFolder(QWidget* parent, const QString& start) override {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Pasta a auditar"), start);
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& name) override {
        return QFileDialog::getSaveFileName(parent, title, name, QStringLiteral("CSV (*.csv)"));
    }
    QString chooseEfdFile(QWidget* parent, const QString& start) override {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Arquivo EFD ICMS/IPI"), start,
                                            QStringLiteral("EFD (*.txt *.TXT);;Todos os arquivos (*)"));
    }
    void openFolder(const QString& folder) override { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }
    void message(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QStringLiteral("Auditoria"), text);
    }
};

QTableView* makeView(QWidget* parent, const QString& name) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    // Rows follow the font, with 6 pixels to spare: a font 15 high gives rows of 21. finish()
    // reads this size again to work out the height of the terminals' grid.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    return view;
}

} // namespace

// The static object lives until the program ends, so a tab can refer to it for its whole life. A
// host given to the constructor instead has to outlive the tab.
AuditTabHost& AuditTabHost::desktop() {
    static DesktopHost host;
    return host;
}

AuditTab::AuditTab(QWidget* parent, AuditTabHost* host)
    : QWidget(parent), m_host(host ? *host : AuditTabHost::desktop()) {
    setObjectName(QStringLiteral("TabAuditoria"));
    // Has to come first: the lines below fill the folder box and switch the buttons made here.
    build();
    try {
        folderEdit->setText(audit::settings::folder());
    } catch (const std::exception&) {
        // No settings file to read: the box starts empty.
    }
    setRunning(false);
}

// The worker uses this tab, so it has to end first: the flag asks it to stop and join() waits
// until it has. Destroying a std::thread that is still joinable would end the program. A finish()
// already posted is dropped, since Qt removes the queued events of a destroyed object.
AuditTab::~AuditTab() {
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

// Creates the widgets and models, lays them out and connects the signals last. That order matters:
// filling the severity and code boxes changes their current index, and applyFilter() would then
// run before the filter exists.
void AuditTab::build() {
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Pasta:"), this));
    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("EdPastaAuditoria"));
    top->addWidget(folderEdit, 1);
    chooseButton = new QPushButton(QStringLiteral("..."), this);
    chooseButton->setObjectName(QStringLiteral("BtEscolherPasta"));
    chooseButton->setFixedWidth(32);
    top->addWidget(chooseButton);
    periodBox = new QCheckBox(QStringLiteral("Período:"), this);
    periodBox->setObjectName(QStringLiteral("CkPeriodo"));
    top->addWidget(periodBox);
    // The period starts as the whole previous month: on any day in March, from the first to the
    // last day of February. The boxes stay disabled until the period box is checked.
    const QDate firstOfMonth(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    fromEdit = new DateEdit(firstOfMonth.addMonths(-1), this);
    toEdit = new DateEdit(firstOfMonth.addDays(-1), this);
    for (QDateEdit* e : {fromEdit, toEdit}) {
        e->setCalendarPopup(true);
        e->setEnabled(false);
    }
    top->addWidget(fromEdit);
    top->addWidget(new QLabel(QStringLiteral("a"), this));
    top->addWidget(toEdit);
    top->addWidget(new QLabel(QStringLiteral("Livro de:"), this));
    terminalBox = new QComboBox(this);
    terminalBox->setObjectName(QStringLiteral("CbTerminalAuditoria"));
    terminalBox->setToolTip(QStringLiteral("Confronta a pasta com o livro de vendas do terminal (ou de todos)."));
    top->addWidget(terminalBox);
    refreshTerminals();
    runButton = new QPushButton(QStringLiteral("Auditar"), this);
    runButton->setObjectName(QStringLiteral("BtAuditar"));
    top->addWidget(runButton);

    auto* efdRow = new QHBoxLayout;
    efdRow->addWidget(new QLabel(QStringLiteral("Arquivo EFD:"), this));
    efdEdit = new QLineEdit(this);
    efdEdit->setObjectName(QStringLiteral("EdArquivoEfd"));
    efdEdit->setPlaceholderText(QStringLiteral("Opcional: o arquivo EFD ICMS/IPI do mês, confrontado com a pasta"));
    efdRow->addWidget(efdEdit, 1);
    efdButton = new QPushButton(QStringLiteral("Localizar"), this);
    efdButton->setObjectName(QStringLiteral("BtLocalizarEfd"));
    efdRow->addWidget(efdButton);

    auto* run = new QHBoxLayout;
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("PbAuditoria"));
    progress->setFormat(QStringLiteral("%v de %m arquivos"));
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setTextVisible(false); // no "0 de 1 arquivos" before the first run
    run->addWidget(progress, 1);
    // The counts beside the progress, where the row has room for them at any window size.
    countsLabel = new QLabel(this);
    countsLabel->setObjectName(QStringLiteral("LbContagens"));
    run->addWidget(countsLabel);
    cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelButton->setObjectName(QStringLiteral("BtCancelarAuditoria"));
    run->addWidget(cancelButton);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Gravidade:"), this));
    severityBox = new QComboBox(this);
    severityBox->setObjectName(QStringLiteral("CbGravidade"));
    // applyFilter() reads the item data, not the text: -1 stands for no condition, the other
    // entries carry the enum's value.
    severityBox->addItem(QStringLiteral("Todas"), -1);
    for (audit::Severity s : {audit::Severity::Error, audit::Severity::Warning, audit::Severity::Info})
        severityBox->addItem(audit::severityCaption(s), static_cast<int>(s));
    filters->addWidget(severityBox);
    filters->addWidget(new QLabel(QStringLiteral("Achado:"), this));
    codeBox = new QComboBox(this);
    codeBox->setObjectName(QStringLiteral("CbCodigo"));
    // Empty data lets every code through. The entries added below show a label but carry the code,
    // which is what the filter compares.
    codeBox->addItem(QStringLiteral("Todos"), QString());
    int count = 0;
    const audit::CodeInfo* codes = audit::codes(&count);
    for (int i = 0; i < count; ++i)
        codeBox->addItem(audit::codeLabel(QString::fromLatin1(codes[i].code)), QString::fromLatin1(codes[i].code));
    filters->addWidget(codeBox);
    filters->addStretch(1);
    exportFindingsButton = new QPushButton(QStringLiteral("Exportar achados..."), this);
    exportFindingsButton->setObjectName(QStringLiteral("BtExportarAchados"));
    filters->addWidget(exportFindingsButton);
    exportDaysButton = new QPushButton(QStringLiteral("Exportar dias..."), this);
    exportDaysButton->setObjectName(QStringLiteral("BtExportarDias"));
    filters->addWidget(exportDaysButton);
    addReportButtons(filters);

    findingsModel = new AuditFindingsModel(this);
    findingsFilter = new AuditFindingsFilter(this);
    findingsFilter->setSourceModel(findingsModel);
    daysModel = new AuditDaysModel(this);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    findingsView = makeView(splitter, QStringLiteral("GridAchados"));
    // The view shows the filter, so its indexes must go through mapToSource() before they are used
    // on findingsModel. The model is set before the heading is rearranged, as the header has no
    // sections without one. Moving a section changes only its place on screen; the message is
    // still column 8 to the models.
    findingsView->setModel(findingsFilter);
    findingsView->setSortingEnabled(true);
    findingsView->sortByColumn(-1, Qt::AscendingOrder); // the report's order until a heading is clicked
    // The message is read before the key and the file (the exports keep the command's order).
    findingsView->horizontalHeader()->moveSection(8, 6);
    daysView = makeView(splitter, QStringLiteral("GridDias"));
    daysView->setModel(daysModel);
    daysView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    terminalsModel = new AuditTerminalsModel(this);
    terminalsView = makeView(this, QStringLiteral("GridTerminais"));
    terminalsView->setModel(terminalsModel);
    terminalsView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    terminalsView->horizontalHeader()->setStretchLastSection(true);
    // Stays hidden until finish() gets a result that was held against the books.
    terminalsView->hide();
    splitter->addWidget(findingsView);
    splitter->addWidget(daysView);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(efdRow);
    layout->addLayout(run);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);
    layout->addWidget(terminalsView);

    connect(chooseButton, &QPushButton::clicked, this, [this] { chooseFolder(); });
    // The signal comes for changes made by code as well as by the person. Any change while
    // m_settingPeriod is down counts as the person's choice, after which followPeriod() leaves the
    // dates alone.
    for (QDateEdit* e : {fromEdit, toEdit})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            if (!m_settingPeriod)
                m_periodChosen = true;
        });
    connect(efdButton, &QPushButton::clicked, this, [this] { chooseEfdFile(); });
    connect(periodBox, &QCheckBox::toggled, this, [this](bool on) {
        fromEdit->setEnabled(on);
        toEdit->setEnabled(on);
    });
    connect(runButton, &QPushButton::clicked, this, [this] { startAudit(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelAudit(); });
    connect(severityBox, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(codeBox, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(exportFindingsButton, &QPushButton::clicked, this, [this] { exportGrid(true); });
    connect(exportDaysButton, &QPushButton::clicked, this, [this] { exportGrid(false); });
    // A finding without a file gives an empty folder, and then nothing is opened.
    connect(findingsView, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const QString folder = folderOfFinding(index);
        if (!folder.isEmpty())
            m_host.openFolder(folder);
    });
}

// Only the pointer is kept and it is read again later, on showing the tab and on starting an
// audit, so the list has to stay alive meanwhile. With null the box offers the folder alone.
void AuditTab::setTerminals(const TerminalList* terminals) {
    m_terminals = terminals;
    refreshTerminals();
}

void AuditTab::refreshTerminals() {
    // The choice is remembered by its item data, since clear() below loses it, and looked up again
    // at the end. If row 3 was chosen and only two terminals remain, the lookup fails and the
    // first entry, the folder alone, is selected.
    const QVariant chosen = terminalBox->currentData();
    QStringList names;
    if (m_terminals)
        for (const TerminalRow& row : m_terminals->rows)
            names << row.TERMINAL.trimmed();
    // Item data: -2 the folder alone, -1 every terminal, else the terminal's row.
    terminalBox->clear();
    terminalBox->addItem(QStringLiteral("Nenhum (só a pasta)"), -2);
    if (!names.isEmpty())
        terminalBox->addItem(kAllTerminals, TerminalList::All);
    for (int i = 0; i < names.size(); ++i)
        terminalBox->addItem(names[i], i);
    const int index = terminalBox->findData(chosen);
    terminalBox->setCurrentIndex(index >= 0 ? index : 0);
}

// The list may have changed while the tab was hidden, so it is read again on each showing, except
// during a run, when the box keeps the choice the run was started with.
void AuditTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_running)
        refreshTerminals();
}

void AuditTab::chooseFolder() {
    const QString chosen = m_host.chooseFolder(this, folderEdit->text());
    if (!chosen.isEmpty())
        folderEdit->setText(QDir::toNativeSeparators(chosen));
}

void AuditTab::chooseEfdFile() {
    // The dialog opens at the EFD file already entered, or at the folder to audit while that box
    // is blank.
    const QString start = efdEdit->text().trimmed().isEmpty() ? folderEdit->text() : efdEdit->text();
    const QString chosen = m_host.chooseEfdFile(this, start);
    if (!chosen.isEmpty())
        efdEdit->setText(QDir::toNativeSeparators(chosen));
}

// Hands both choices to the filter, where they hold together: errors and one code show only the
// errors with that code. A negative number is no severity and becomes an empty optional.
void AuditTab::applyFilter() {
    const int severity = severityBox->currentData().toInt();
    findingsFilter->setSeverity(severity < 0 ? std::nullopt
                                             : std::optional<audit::Severity>(static_cast<audit::Severity>(severity)));
    findingsFilter->setCode(codeBox->currentData().toString());
}

void AuditTab::followPeriod(const QDate& from, const QDate& to) {
    // Once the person has changed a date, or when either date given is invalid, the boxes keep
    // what they have.
    if (m_periodChosen || !from.isValid() || !to.isValid())
        return;
    // setDate() emits dateChanged before it returns, so the flag must be up around both calls.
    // Otherwise the handler in build() would take these dates for the person's own, and later
    // calls would be ignored.
    m_settingPeriod = true;
    fromEdit->setDate(from);
    toEdit->setDate(to);
    m_settingPeriod = false;
}

// The export and report buttons depend on m_result, so a new result has to be stored before this
// is called. An audit without findings leaves their export off, while the spreadsheet and the PDF
// need only one file counted.
void AuditTab::setRunning(bool running) {
    m_running = running;
    runButton->setEnabled(!running);
    chooseButton->setEnabled(!running);
    folderEdit->setEnabled(!running);
    efdEdit->setEnabled(!running);
    efdButton->setEnabled(!running);
    periodBox->setEnabled(!running);
    terminalBox->setEnabled(!running);
    cancelButton->setEnabled(running);
    exportFindingsButton->setEnabled(!running && !m_result.findings.empty());
    exportDaysButton->setEnabled(!running && !m_result.days.empty());
    spreadsheetButton->setEnabled(!running && m_result.counts.files > 0);
    pdfButton->setEnabled(!running && m_result.counts.files > 0);
}

// Checks the folder, the period and the EFD file first; each early return leaves the last result
// and the state of the tab as they were.
void AuditTab::startAudit() {
    if (m_running)
        return;
    audit::AuditOptions options;
    options.folder = QDir::fromNativeSeparators(folderEdit->text().trimmed());
    if (options.folder.isEmpty() || !QFileInfo(options.folder).isDir()) {
        m_host.message(this, QStringLiteral("Escolha uma pasta que exista."));
        return;
    }
    if (periodBox->isChecked()) {
        options.from = fromEdit->date();
        options.to = toEdit->date();
        // Equal dates pass and give a period of one day. With the box unchecked, both dates stay
        // as AuditOptions creates them.
        if (options.from > options.to) {
            m_host.message(this, QStringLiteral("A data inicial do período é posterior à final."));
            return;
        }
    }
    const QString efdFile = QDir::fromNativeSeparators(efdEdit->text().trimmed());
    if (!efdFile.isEmpty() && !QFileInfo(efdFile).isFile()) {
        m_host.message(this, QStringLiteral("O arquivo EFD \"%1\" não existe.").arg(efdEdit->text().trimmed()));
        return;
    }
    // Kept for the next start, when the constructor puts the folder back in the box. A failed
    // write is reported, but the audit still goes on.
    try {
        audit::settings::setFolder(folderEdit->text().trimmed());
    } catch (const IniWriteError& e) {
        m_host.message(this, e.message());
    }
    // The books to hold the folder against: read on the audit's thread, each over a connection of its own.
    audit::BookAuditOptions books;
    // The folder alone, -2, fails the test below and leaves books.terminals empty, so the worker
    // skips the books. The choice -1 takes every row and sets wholeStore; a choice of 1 takes only
    // the second row.
    const int terminal = terminalBox->currentData().toInt();
    if (m_terminals && terminal >= TerminalList::All) {
        books.wholeStore = terminal == TerminalList::All;
        for (int i = 0; i < static_cast<int>(m_terminals->rows.size()); ++i)
            if (books.wholeStore || i == terminal)
                books.terminals.push_back({m_terminals->rows[static_cast<std::size_t>(i)].TERMINAL.trimmed(),
                                           m_terminals->rows[static_cast<std::size_t>(i)].ENDERECO});
        books.from = options.from;
        books.to = options.to;
    }
    // Assigning to a std::thread that is still joinable would end the program. Waiting here also
    // makes sure that no earlier worker sees m_cancel cleared below.
    if (m_worker.joinable())
        m_worker.join();
    // The boxes can be edited after the run, so its inputs are kept apart: folderOfFinding() and
    // exportGrid() build their paths from this folder.
    m_auditedFolder = options.folder;
    m_auditedEfd = efdFile;
    m_auditedFrom = options.from;
    m_auditedTo = options.to;
    // Must be cleared before the thread starts, as the flag set by an earlier cancel would stop
    // the new run too.
    m_cancel = false;
    progress->setFormat(QStringLiteral("%v de %m arquivos"));
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setTextVisible(true);
    // The base from which showProgress() works out the time left.
    m_startedAt = QDateTime::currentMSecsSinceEpoch();
    setRunning(true);
    // The options, books and file name are captured by value, so later edits in the tab do not
    // reach the run. Through this the worker uses only m_cancel and the calls it posts.
    m_worker = std::thread([this, options, books, efdFile] {
        // Shared, because the result has to outlive this function: the posted call holds it until
        // finish() has run on the tab's thread.
        auto result = std::make_shared<audit::AuditResult>();
        QString error;
        try {
            *result = audit::runAudit(
                options,
                [this](int done, int total) {
                    // Widgets may be used only on the GUI thread, so the call is queued to the
                    // tab. Queued calls run in the order they were posted, so no progress update
                    // can arrive after finish() and overwrite its text.
                    QMetaObject::invokeMethod(
                        this, [this, done, total] { showProgress(done, total); }, Qt::QueuedConnection);
                },
                &m_cancel);
            // The books and the EFD file are held against what the folder audit found, so both
            // steps come after it and neither runs once the result is marked cancelled.
            if (!result->cancelled && !books.terminals.empty()) {
                QMetaObject::invokeMethod(
                    this, [this] { progress->setFormat(QStringLiteral("Lendo os livros dos terminais...")); },
                    Qt::QueuedConnection);
                audit::auditAgainstBooks(*result, books, &m_cancel);
                // A cancel during the books step becomes the result's own mark here. That skips
                // the EFD step and makes finish() drop the result.
                if (m_cancel)
                    result->cancelled = true;
            }
            if (!result->cancelled && !efdFile.isEmpty())
                audit::auditAgainstEfd(*result, efdFile);
        } catch (const audit::AuditError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // Posted after success, a cancel and a caught exception alike, since only finish() brings
        // the tab out of its running state.
        QMetaObject::invokeMethod(
            this, [this, result, error] { finish(result, error); }, Qt::QueuedConnection);
    });
}

// This only asks: the tab stays in its running state until the worker has noticed the flag and
// finish() arrives. The button goes off at once, as a second click would add nothing.
void AuditTab::cancelAudit() {
    m_cancel = true;
    cancelButton->setEnabled(false);
}

void AuditTab::showProgress(int done, int total) {
    // The maximum is at least 1, because a range of 0 to 0 turns a QProgressBar into a moving busy
    // indicator.
    progress->setRange(0, std::max(total, 1));
    progress->setValue(done);
    // Estimated from the time spent so far: at 50 of 200 files the text reads "50 de 200 arquivos
    // - " and the time left. After the last file, or when the estimate gives no text, the dash is
    // left out too.
    const QString left =
        done < total ? timeLeftText(estimateMsLeft(QDateTime::currentMSecsSinceEpoch() - m_startedAt, done, total))
                     : QString();
    progress->setFormat(QStringLiteral("%v de %m arquivos") +
                        (left.isEmpty() ? QString() : QStringLiteral(" - ") + left));
}

// Called through the event queue as the worker's last act, so join() waits at most for the thread
// function to return. Only a complete audit replaces m_result and the grids; after an error or a
// cancel they still show the previous one.
void AuditTab::finish(const std::shared_ptr<audit::AuditResult>& result, const QString& error) {
    if (m_worker.joinable())
        m_worker.join();
    if (!error.isEmpty()) {
        // Released before the message, as the desktop host's dialog holds this function until it
        // is closed. The signal goes out after that, at each of the three ends.
        setRunning(false);
        m_host.message(this, error);
        emit auditFinished();
        return;
    }
    if (result->cancelled) {
        progress->setValue(0);
        countsLabel->setText(QStringLiteral("Auditoria cancelada."));
        setRunning(false);
        emit auditFinished();
        return;
    }
    // Stored before anything else, since the models are filled from it and setRunning(false) reads
    // it for the buttons. The models get copies, so m_result stays whole.
    m_result = std::move(*result);
    findingsModel->setFindings(m_result.findings);
    daysModel->setDays(m_result.days, m_result.againstBooks, m_result.againstEfd);
    terminalsModel->setTerminals(m_result.terminals);
    terminalsView->setVisible(m_result.againstBooks);
    // As high as its rows (a few), the rest of the height for the findings and the days.
    const int shown = std::min<int>(static_cast<int>(m_result.terminals.size()), 6);
    // With 3 terminals the grid may grow to its heading and 3 rows; with 9 it stops at 6 rows and
    // scrolls. The frame counts twice, for top and bottom.
    terminalsView->setMaximumHeight(terminalsView->horizontalHeader()->sizeHint().height() +
                                    shown * terminalsView->verticalHeader()->defaultSectionSize() +
                                    2 * terminalsView->frameWidth() + 2);
    const audit::AuditCounts& c = m_result.counts;
    countsLabel->setText(
        QStringLiteral("Erros: %1   Avisos: %2   Informações: %3").arg(c.errors).arg(c.warnings).arg(c.infos));
    countsLabel->setToolTip(QStringLiteral("%1 documentos em %2 arquivos").arg(c.documents).arg(c.files));
    // arg() replaces only %1; %v and %m stay in the text for the bar, which puts in its value and
    // maximum.
    progress->setFormat(QStringLiteral("%v de %m arquivos lidos: %1 documentos").arg(c.documents));
    findingsView->resizeColumnsToContents();
    setRunning(false);
    // A terminal that could not be read does not fail the audit: the rest is already on screen,
    // and all such terminals share one message with a line each.
    QStringList unread;
    for (const audit::TerminalSummary& t : m_result.terminals)
        if (!t.reached)
            unread << QStringLiteral("Não foi possível conectar no banco do terminal %1: %2").arg(t.name, t.error);
    if (!unread.isEmpty())
        m_host.message(this, unread.join(QLatin1Char('\n')));
    emit auditFinished();
}

QString AuditTab::folderOfFinding(const QModelIndex& viewIndex) const {
    if (!viewIndex.isValid())
        return QString();
    // The row number of the view changes with sorting and filtering, so it must not be used on the
    // findings directly.
    const QModelIndex source = findingsFilter->mapToSource(viewIndex);
    const audit::Finding& f = findingsModel->findings()[static_cast<std::size_t>(source.row())];
    if (f.file.isEmpty())
        return QString();
    // With the audited folder C:/notas, the file "maio/lote.zip!a.xml" is cut to "maio/lote.zip"
    // and gives the folder C:/notas/maio. A name without "!" is kept whole.
    const QString onDisk = f.file.section(QLatin1Char('!'), 0, 0); // a ZIP member: its archive
    return QFileInfo(QDir(m_auditedFolder).filePath(onDisk)).absolutePath();
}

bool AuditTab::exportFindings(const QString& path) {
    // The rows as shown, in the file as findings.csv has them (codes, for programs).
    std::vector<audit::Finding> shown;
    // Walking the filter's rows makes the chosen severity, code and sort order shape the file,
    // while mapToSource() leads back to the complete finding.
    for (int r = 0; r < findingsFilter->rowCount(); ++r) {
        const QModelIndex source = findingsFilter->mapToSource(findingsFilter->index(r, 0));
        shown.push_back(findingsModel->findings()[static_cast<std::size_t>(source.row())]);
    }
    QString error;
    if (!savefile::saveBytes(path, audit::report::findingsCsv(shown), &error)) {
        m_host.message(const_cast<AuditTab*>(this), error);
        return false;
    }
    return true;
}

bool AuditTab::exportDays(const QString& path) {
    QStringList heading;
    // Heading and cells are taken from the model as the grid shows them, so the book and EFD
    // columns are in the file only if the model has them, and the total row comes last.
    for (int c = 0; c < daysModel->columnCount(); ++c)
        heading << daysModel->headerData(c, Qt::Horizontal).toString();
    std::vector<QStringList> rows;
    for (int r = 0; r < daysModel->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < daysModel->columnCount(); ++c)
            row << daysModel->data(daysModel->index(r, c)).toString();
        rows.push_back(row);
    }
    QString error;
    if (!savefile::saveBytes(path, audit::report::csv(heading, rows), &error)) {
        m_host.message(this, error);
        return false;
    }
    return true;
}

void AuditTab::exportGrid(bool findings) {
    const QString name = findings ? QStringLiteral("findings.csv") : QStringLiteral("days.csv");
    // Suggests the audited folder as the place to save; before the first audit only the bare file
    // name is offered.
    const QString start = m_auditedFolder.isEmpty() ? name : QDir(m_auditedFolder).filePath(name);
    const QString path =
        m_host.saveFile(this, findings ? QStringLiteral("Exportar achados") : QStringLiteral("Exportar dias"), start);
    if (path.isEmpty())
        return;
    // Only success is reported here, as exportFindings() and exportDays() have already shown the
    // error when they return false.
    if (findings ? exportFindings(path) : exportDays(path))
        m_host.message(this, QStringLiteral("Arquivo gravado: %1").arg(QDir::toNativeSeparators(path)));
}
