// The "Auditoria" tab: a run off the window's thread, its grids, filters, exports and settings.
#include "app/AuditTab.h"
#include "app/AuditModels.h"
#include "app/TfrmPrincipal.h"
#include "audit/AuditSettings.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/support/TempHome.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kMonth = QStringLiteral(VEXILO_TEST_FIXTURES "/audit/month");

// Answers each dialog with the path a test has put in the matching next field, and records what
// the tab opens or says, so the tests run without real dialogs.
class RecordingHost : public AuditTabHost {
public:
    QString chooseFolder(QWidget*, const QString&) override { return nextFolder; }
    QString chooseEfdFile(QWidget*, const QString&) override { return nextEfd; }
    QString saveFile(QWidget*, const QString&, const QString&) override { return nextFile; }
    void openFolder(const QString& folder) override { opened << folder; }
    void message(QWidget*, const QString& text) override { messages << text; }

    QString nextFolder, nextFile, nextEfd;
    QStringList opened, messages;
};

class AuditTabTest : public ::testing::Test {
protected:
    // The tab is shown because several tests depend on real visibility and layout.
    void SetUp() override {
        guitest::ensureApplication();
        m_tab = std::make_unique<AuditTab>(nullptr, &m_host);
        m_tab->resize(1000, 600);
        m_tab->show();
    }

    // Runs the audit of `folder` and pumps the window's events until it ends; false after a minute.
    bool audit(const QString& folder) { return guitest::runAudit(*m_tab, folder); }

    // Counts the rows of the model the view uses, so an active filter is taken into account.
    int shownRows() const { return m_tab->findingsView->model()->rowCount(); }
    QString shownCell(int row, int column) const {
        const QAbstractItemModel* m = m_tab->findingsView->model();
        return m->data(m->index(row, column)).toString();
    }

    // Members are destroyed in reverse order: the tab goes first, while the host it points to and
    // the temporary home still exist.
    testsupport::TempHome m_home;
    RecordingHost m_host;
    std::unique_ptr<AuditTab> m_tab;
};

} // namespace

// Checks the whole result of one run over the fixture month. The figures are the fixture's, so a
// change to its files changes them here.
TEST_F(AuditTabTest, ARunFillsBothGridsAndTheCounts) {
    EXPECT_FALSE(m_tab->cancelButton->isEnabled());
    EXPECT_FALSE(m_tab->progress->isTextVisible()) << "no progress text before a run";
    ASSERT_TRUE(audit(kMonth));
    EXPECT_TRUE(m_tab->progress->isTextVisible());
    EXPECT_FALSE(m_tab->running());
    EXPECT_TRUE(m_host.messages.isEmpty()) << m_host.messages.join(QLatin1Char('\n')).toStdString();
    // The bar ends full, with one step for each of the 31 files.
    EXPECT_EQ(m_tab->progress->value(), 31);
    EXPECT_EQ(m_tab->progress->maximum(), 31);
    EXPECT_FALSE(m_tab->cancelButton->isEnabled());
    EXPECT_TRUE(m_tab->runButton->isEnabled());
    EXPECT_EQ(m_tab->countsLabel->text(), QStringLiteral("Erros: 12   Avisos: 4   Informações: 8"));
    EXPECT_EQ(m_tab->progress->text(), QStringLiteral("31 de 31 arquivos lidos: 21 documentos"));

    // The 12 errors, 4 warnings and 8 notices of the counts label together.
    EXPECT_EQ(shownRows(), 24);
    EXPECT_EQ(shownCell(0, 0), QStringLiteral("Informação"));
    EXPECT_EQ(shownCell(0, 1), QStringLiteral("Arquivo sem documento")); // the label of not-a-document
    for (int r = 0; r < shownRows(); ++r) {
        const QString cnpj = shownCell(r, 2);
        EXPECT_TRUE(cnpj.isEmpty() || cnpj.contains(QLatin1Char('/')) || cnpj.size() == 14 + 3) << cnpj.toStdString();
    }

    // The day grid: one row per day, then the total.
    const QAbstractItemModel* days = m_tab->daysView->model();
    // Six days and the total row.
    ASSERT_EQ(days->rowCount(), 7);
    const auto dayRow = [days](int r) {
        QStringList cells;
        for (int c = 0; c < days->columnCount(); ++c)
            cells << days->data(days->index(r, c)).toString();
        return cells.join(QLatin1Char(';'));
    };
    // The day, then three pairs of count and value.
    EXPECT_EQ(dayRow(0), QStringLiteral("27/02/2026;1;5,55;0;0,00;0;0,00"));
    EXPECT_EQ(dayRow(6), QStringLiteral("Total;15;170,15;3;32,15;2;13,75"));

    // The folder is kept in the settings file.
    EXPECT_EQ(audit::settings::folder(), kMonth);
}

// The two filters narrow the grid together, and the expected counts follow from the 24 findings of
// the fixture month.
TEST_F(AuditTabTest, FiltersAndSorting) {
    ASSERT_TRUE(audit(kMonth));
    // The entry is found by the value stored with it, so the test does not depend on its label or
    // its place in the box.
    m_tab->severityBox->setCurrentIndex(m_tab->severityBox->findData(static_cast<int>(audit::Severity::Error)));
    EXPECT_EQ(shownRows(), 12);
    m_tab->codeBox->setCurrentIndex(m_tab->codeBox->findData(QStringLiteral("number-conflict")));
    // Both filters apply here: of the 12 errors, 2 have this code.
    EXPECT_EQ(shownRows(), 2);
    // The first entry lifts the filter. It goes back to it before the next code is chosen, so that
    // severity does not hide any of the three rows.
    m_tab->severityBox->setCurrentIndex(0);
    m_tab->codeBox->setCurrentIndex(m_tab->codeBox->findData(QStringLiteral("cancelled")));
    EXPECT_EQ(shownRows(), 3);
    m_tab->codeBox->setCurrentIndex(0);
    EXPECT_EQ(shownRows(), 24);

    // Numbers sort as numbers, descending: 99 before 30 before 21.
    m_tab->findingsView->sortByColumn(5, Qt::DescendingOrder);
    // Sorted as text, the 7 of the gap finding would come between 99 and 30.
    EXPECT_EQ(shownCell(0, 5), QStringLiteral("99"));
    EXPECT_EQ(shownCell(1, 5), QStringLiteral("30"));
    EXPECT_EQ(shownCell(2, 5), QStringLiteral("21"));
    // Severities sort in their order, errors first.
    m_tab->findingsView->sortByColumn(0, Qt::AscendingOrder);
    // In alphabetical order "Aviso" would come first, so this also shows that the sort does not
    // use the label.
    EXPECT_EQ(shownCell(0, 0), QStringLiteral("Erro"));
    EXPECT_EQ(shownCell(23, 0), QStringLiteral("Informação"));
}

// Asks the tab directly for the folder that belongs to a row, with an index of the filtered view
// as a click would give it.
TEST_F(AuditTabTest, DoubleClickOpensTheFoldersOfTheFile) {
    ASSERT_TRUE(audit(kMonth));
    m_tab->codeBox->setCurrentIndex(m_tab->codeBox->findData(QStringLiteral("cancelled")));
    QStringList folders;
    for (int r = 0; r < shownRows(); ++r)
        folders << m_tab->folderOfFinding(m_tab->findingsView->model()->index(r, 0));
    // The three files lie directly in the audited folder; the event checked next lies in its
    // "eventos" subfolder, which must be the one given.
    EXPECT_EQ(folders, QStringList(3, QDir(kMonth).absolutePath()));
    m_tab->codeBox->setCurrentIndex(m_tab->codeBox->findData(QStringLiteral("event-not-registered")));
    EXPECT_EQ(m_tab->folderOfFinding(m_tab->findingsView->model()->index(0, 0)),
              QDir(kMonth).absoluteFilePath(QStringLiteral("eventos")));
    m_tab->codeBox->setCurrentIndex(m_tab->codeBox->findData(QStringLiteral("gap")));
    EXPECT_EQ(m_tab->folderOfFinding(m_tab->findingsView->model()->index(0, 0)), QString()); // no file
}

TEST_F(AuditTabTest, ExportsBothGridsAsShown) {
    ASSERT_TRUE(audit(kMonth));
    // Leaves a single row in the grid, so the exported file shows whether the filter was
    // respected.
    m_tab->codeBox->setCurrentIndex(m_tab->codeBox->findData(QStringLiteral("gap")));
    QTemporaryDir out;
    m_host.nextFile = QDir(out.path()).filePath(QStringLiteral("achados.csv"));
    m_tab->exportFindingsButton->click();
    QFile findings(m_host.nextFile);
    ASSERT_TRUE(findings.open(QIODevice::ReadOnly));
    // The byte order mark lets Excel recognise UTF-8. The file carries the codes "error" and "gap"
    // where the grid shows labels, and the key and file columns are empty because a gap is a
    // document that is not there.
    EXPECT_EQ(findings.readAll(),
              QByteArray("\xEF\xBB\xBF"
                         "Gravidade;Código;CNPJ;Modelo;Série;Número;Chave;Arquivo;Mensagem\r\n"
                         "error;gap;11222333000181;65;1;7;;;Número 7 sem documento e sem inutilização.\r\n"));

    m_host.nextFile = QDir(out.path()).filePath(QStringLiteral("dias.csv"));
    m_tab->exportDaysButton->click();
    QFile days(m_host.nextFile);
    ASSERT_TRUE(days.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each row, hence the \r expected
    // below.
    const QList<QByteArray> rows = days.readAll().split('\n');
    ASSERT_EQ(rows.size(), 9); // heading, 6 days, total, nothing after the last line end
    EXPECT_EQ(rows[7], "Total;15;170,15;3;32,15;2;13,75\r");
    EXPECT_EQ(m_host.messages.size(), 2); // "Arquivo gravado: ..." twice
}

TEST_F(AuditTabTest, AFolderThatDoesNotExistIsRefused) {
    m_tab->folderEdit->setText(QStringLiteral("/no/such/folder"));
    m_tab->runButton->click();
    // The refusal comes within the click itself, so no events need to be processed before
    // checking.
    EXPECT_FALSE(m_tab->running());
    EXPECT_EQ(m_host.messages, QStringList{QStringLiteral("Escolha uma pasta que exista.")});
}

TEST_F(AuditTabTest, CancelEndsTheRun) {
    m_tab->folderEdit->setText(kMonth);
    bool finished = false;
    // Connected before the click, so the end of even a very short run is not missed.
    QObject::connect(m_tab.get(), &AuditTab::auditFinished, [&finished] { finished = true; });
    m_tab->runButton->click();
    // The click returns while the audit is still going on, which is what makes cancelling
    // possible.
    EXPECT_TRUE(m_tab->running());
    EXPECT_FALSE(m_tab->runButton->isEnabled());
    m_tab->cancelButton->click();
    QElapsedTimer t;
    t.start();
    // The end of the run is announced through this thread's event loop, so the events must be
    // processed while waiting. The minute's limit keeps a stuck run from hanging the test.
    while (!finished && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop also ends on the time limit, so this tells a finished run from one that was given
    // up on.
    EXPECT_TRUE(finished);
    EXPECT_FALSE(m_tab->running());
    EXPECT_TRUE(m_tab->runButton->isEnabled());
}

// Uses the real main window instead of the fixture, since the tab's place among the others is what
// matters here.
TEST(AuditTabInWindow, TheMainWindowHasTheTab) {
    guitest::ensureApplication();
    testsupport::TempHome home;
    guitest::RecordingDialogs dialogs;
    TDM dm;
    TfrmPrincipal window(dm);
    ASSERT_EQ(window.PageControl1->count(), 3);
    EXPECT_EQ(window.PageControl1->tabText(0), QStringLiteral("NFC-e"));
    EXPECT_EQ(window.PageControl1->tabText(1), QStringLiteral("Auditoria"));
    // The cast gives null when the page is of another class, so the label alone is not enough to
    // pass.
    EXPECT_NE(qobject_cast<AuditTab*>(window.PageControl1->widget(1)), nullptr);
    EXPECT_EQ(window.PageControl1->tabText(2), QStringLiteral("Conciliação"));

    // The NFC-e page's summary panel is not shown over the audit's grids.
    window.show();
    // The panel is visible at first and again after returning to the page, so the test would
    // notice if it were simply hidden for good.
    EXPECT_TRUE(window.Panel2->isVisible());
    window.PageControl1->setCurrentIndex(1);
    EXPECT_FALSE(window.Panel2->isVisible());
    window.PageControl1->setCurrentIndex(0);
    EXPECT_TRUE(window.Panel2->isVisible());
}

// The tab's period is the NFC-e page's until the user changes it; at 1366 pixels the counts are in
// view in full.
TEST_F(AuditTabTest, ThePeriodFollowsThePageUntilChangedAndTheCountsShowAt1366) {
    m_tab->followPeriod(QDate(2026, 3, 1), QDate(2026, 3, 31));
    EXPECT_EQ(m_tab->fromEdit->date(), QDate(2026, 3, 1));
    EXPECT_EQ(m_tab->toEdit->date(), QDate(2026, 3, 31));
    m_tab->toEdit->setDate(QDate(2026, 3, 15)); // the user's own choice
    m_tab->followPeriod(QDate(2026, 4, 1), QDate(2026, 4, 30));
    // Changing one end fixes the whole period: the start was never edited, and still it does not
    // move to April.
    EXPECT_EQ(m_tab->fromEdit->date(), QDate(2026, 3, 1));
    EXPECT_EQ(m_tab->toEdit->date(), QDate(2026, 3, 15));

    m_tab->resize(1366 - 20, 600);
    ASSERT_TRUE(audit(kMonth));
    // The counts text has just changed; the pending events let the layout give the label its new
    // size before it is measured.
    QCoreApplication::processEvents();
    QLabel* counts = m_tab->countsLabel;
    EXPECT_TRUE(counts->isVisible());
    // A label narrower than its text would show it cut off.
    EXPECT_GE(counts->width(), counts->fontMetrics().horizontalAdvance(counts->text())) << counts->text().toStdString();
    // The label's rectangle is moved to the tab's coordinates, since a label wide enough could
    // still stick out past the tab's edge.
    EXPECT_TRUE(m_tab->rect().contains(QRect(counts->mapTo(m_tab.get(), QPoint(0, 0)), counts->size())));
}

// Runs an audit with an EFD file beside the folder, then tries a file that is missing.
TEST_F(AuditTabTest, TheEfdFileChosenWithItsOwnButtonIsHeldAgainstTheFolder) {
    const QString efd = QStringLiteral(VEXILO_TEST_FIXTURES "/efd");
    m_host.nextEfd = efd + QStringLiteral("/efd-com-achados.txt");
    m_tab->efdButton->click();
    // The box shows the path with the platform's own separators, so the expected text is converted
    // too.
    EXPECT_EQ(m_tab->efdEdit->text(), QDir::toNativeSeparators(m_host.nextEfd));
    ASSERT_TRUE(audit(efd + QStringLiteral("/month")));
    EXPECT_TRUE(m_host.messages.isEmpty()) << m_host.messages.join(QLatin1Char('\n')).toStdString();
    int efdRows = 0;
    // Findings that come from the EFD are told apart by the prefix of their label.
    for (int r = 0; r < shownRows(); ++r)
        if (shownCell(r, 1).startsWith(QLatin1String("EFD: ")))
            ++efdRows;
    EXPECT_EQ(efdRows, 14);
    // The day grid gains the EFD's count and value.
    const QAbstractItemModel* days = m_tab->daysView->model();
    // The usual 7 columns plus the EFD's count and value.
    ASSERT_EQ(days->columnCount(), 9);
    EXPECT_EQ(days->headerData(7, Qt::Horizontal).toString(), QStringLiteral("NFC-e na EFD"));
    // The last row is the total and column 8 is the EFD's value.
    EXPECT_EQ(days->data(days->index(days->rowCount() - 1, 8)).toString(), QStringLiteral("121,00"));

    // A file that does not exist is said, and nothing runs.
    m_tab->efdEdit->setText(efd + QStringLiteral("/nada.txt"));
    m_tab->startAudit();
    EXPECT_FALSE(m_tab->running());
    // The first run left no message, so this one belongs to the missing file.
    ASSERT_EQ(m_host.messages.size(), 1);
    EXPECT_TRUE(m_host.messages[0].startsWith(QLatin1String("O arquivo EFD"))) << m_host.messages[0].toStdString();
}
