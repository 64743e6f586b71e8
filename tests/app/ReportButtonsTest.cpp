// The report buttons of the NFC-e page and the progress under the status text, offscreen.
// With VEXILO_TEST_SCREENSHOTS naming a folder, the window and the status window are saved there.
#include "app/ReportActions.h"
#include "app/TfrmPrincipal.h"
#include "app/TfrmStatus.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Renders the widget itself rather than the desktop, so it works offscreen. Without the variable
// nothing is written, and the result of save is not checked, so a folder that cannot be written
// does not fail a test.
void screenshot(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("VEXILO_TEST_SCREENSHOTS");
    if (!folder.isEmpty())
        w->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
}

// Reads at most n bytes, enough to recognise a format by its signature. A file that was not
// written gives an empty array, so the comparison in the test fails with a plain mismatch.
QByteArray head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

// Each test gets a shown window on a data module that is not connected, with one filled grid row
// to report. The home folder and the dialog recorder are declared before the data module and the
// window, so they are in place when those are built.
class ReportButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::ensureApplication();
        m_window = std::make_unique<TfrmPrincipal>(m_dm);
        m_window->show(); // not connected: the page's show part reports one error, the window opens
        QCoreApplication::processEvents();
        // Drops the error raised by showing the window unconnected. The tests expect an empty list
        // or exactly one error, and this one would be counted among theirs.
        m_dialogs.shown.clear();
        NfcePage& page = m_window->page();
        // Row 1 is the one filled below; row 2 stays empty.
        page.view.StringGrid1.SetRowCount(3);
        const QStringList cells = {QStringLiteral("05/03/2026"), QStringLiteral("000000101"),
                                   QStringLiteral("       10,00"), QStringLiteral("        0,00"),
                                   QStringLiteral("       10,00")};
        for (int c = 0; c < cells.size(); ++c)
            page.view.StringGrid1.SetCell(c, 1, cells[c]);
        page.view.LBTotNFCe.Caption = QStringLiteral("10,00");
        // The period the reports cover. Its month is where the "2026-03" in the proposed file name
        // comes from.
        page.input.DTi = QDate(2026, 3, 1);
        page.input.DTf = QDate(2026, 3, 31);
        // The values above were written straight into the page, so the widgets have to be brought
        // in line with it before a button is clicked.
        m_window->SyncFromPage();
    }
    // Destroys the window while the data module and the dialog recorder still exist.
    void TearDown() override { m_window.reset(); }

    testsupport::TempHome m_home;
    guitest::RecordingDialogs m_dialogs;
    TDM m_dm;
    std::unique_ptr<TfrmPrincipal> m_window;
    QTemporaryDir m_out;
};

} // namespace

TEST_F(ReportButtonsTest, ThreeButtonsUnderTheCountersDisabledDuringARun) {
    ASSERT_NE(m_window->Reports, nullptr);
    for (QPushButton* b :
         {m_window->Reports->BtnPlanilha, m_window->Reports->BtnRelatorio, m_window->Reports->BtnImprimir}) {
        // Geometry is relative to the parent, so the comparison with the height of GroupBox2 below
        // means something only if this holds.
        EXPECT_EQ(b->parentWidget(), m_window->GroupBox2);
        EXPECT_TRUE(b->isVisible());
        EXPECT_LE(b->geometry().bottom(), m_window->GroupBox2->height());
    }
    EXPECT_EQ(m_window->Reports->BtnPlanilha->text(), QStringLiteral("Exportar planilha"));
    EXPECT_EQ(m_window->Reports->BtnRelatorio->text(), QStringLiteral("Relatório PDF"));
    EXPECT_EQ(m_window->Reports->BtnImprimir->text(), QStringLiteral("Imprimir"));
    // The flag lives in the page's view; the buttons change when SyncFromPage carries it over, in
    // both directions.
    m_window->page().view.Running = true;
    m_window->SyncFromPage();
    EXPECT_FALSE(m_window->Reports->BtnPlanilha->isEnabled());
    m_window->page().view.Running = false;
    m_window->SyncFromPage();
    EXPECT_TRUE(m_window->Reports->BtnPlanilha->isEnabled());
    screenshot(m_window.get(), "main-window.png");
}

TEST_F(ReportButtonsTest, EachButtonWritesTheFileTheUserChose) {
    const QString xlsx = m_out.filePath(QStringLiteral("planilha.xlsx"));
    const QString pdf = m_out.filePath(QStringLiteral("relatorio.pdf"));
    // The recorder answers the next file dialog with this path, so it must be set before each
    // click.
    m_dialogs.nextFile = xlsx;
    m_window->Reports->BtnPlanilha->click();
    m_dialogs.nextFile = pdf;
    m_window->Reports->BtnRelatorio->click();
    // An xlsx file is a ZIP archive, which begins with "PK"; a PDF begins with "%PDF-". This
    // proves that each button wrote its own format.
    EXPECT_EQ(head(xlsx, 2), QByteArray("PK"));
    EXPECT_EQ(head(pdf, 5), QByteArray("%PDF-"));
    EXPECT_TRUE(m_dialogs.shown.empty());
    ASSERT_EQ(m_dialogs.fileRequests.size(), 2u);
    // The recorded initialDir holds the proposed file name as well as the folder, hence the check
    // of its end.
    EXPECT_TRUE(m_dialogs.fileRequests[0].initialDir.endsWith(QStringLiteral("Conciliacao NFC-e 2026-03.xlsx")))
        << m_dialogs.fileRequests[0].initialDir.toStdString();
    // For this request the recorded defaultSuffix is the filter text shown to the user, not a bare
    // "pdf".
    EXPECT_EQ(m_dialogs.fileRequests[1].defaultSuffix, QStringLiteral("Documentos PDF (*.pdf)"));
}

TEST_F(ReportButtonsTest, CancelledDialogWritesNothingAndAFailureIsShown) {
    m_window->Reports->BtnPlanilha->click(); // no file chosen
    EXPECT_TRUE(QDir(m_out.path()).isEmpty());
    EXPECT_TRUE(m_dialogs.shown.empty());

    // The folder nao-existe is not there, so the file cannot be created and the export fails after
    // a path was chosen.
    m_dialogs.nextFile = m_out.filePath(QStringLiteral("nao-existe/relatorio.pdf"));
    m_window->Reports->BtnRelatorio->click();
    const auto errors = m_dialogs.ofKind(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Não foi possível gravar o arquivo")))
        << errors[0].text.toStdString();
    // The failed export leaves nothing behind, neither the folder nor part of a file.
    EXPECT_TRUE(QDir(m_out.path()).isEmpty());
}

TEST_F(ReportButtonsTest, StatusWindowShowsDoneOfTotalAndTimeLeftUnderTheText) {
    Status(QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"));
    ASSERT_NE(frmStatus, nullptr);
    EXPECT_EQ(frmStatus->height(), 55);
    // The label is derived from these numbers: 1234 / 3000 is 41.1%, shown as 41%, and 42000
    // milliseconds left become 0:42. Thousands are grouped with a dot.
    m_window->Progress(ProgressInfo{QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"), 1234, 3000, 42000});
    EXPECT_TRUE(frmStatus->pbProgress->isVisible());
    EXPECT_EQ(frmStatus->pbProgress->maximum(), 3000);
    EXPECT_EQ(frmStatus->pbProgress->value(), 1234);
    EXPECT_EQ(frmStatus->lblProgress->text(), QStringLiteral("1.234 de 3.000 (41%) - restam 0:42"));
    EXPECT_EQ(frmStatus->lblStatus->text(), QStringLiteral("Comparando LIVRO DE SAÍDA  x  XML"));
    // The window grows from its plain height of 55 to make room for the bar. The same window is
    // used again for later texts, so the height must also go back, which is checked after the next
    // Status call.
    EXPECT_GT(frmStatus->height(), 55);
    EXPECT_GE(frmStatus->lblProgress->geometry().top(), frmStatus->lblStatus->geometry().bottom());
    screenshot(frmStatus, "status-window.png");

    Status(QString()); // hidden: back to the plain window for the next text
    EXPECT_FALSE(frmStatus->isVisible());
    Status(QStringLiteral("Conectando"));
    EXPECT_FALSE(frmStatus->pbProgress->isVisible());
    EXPECT_EQ(frmStatus->height(), 55);
    Status(QString());
    // Progress while the window is hidden shows nothing.
    m_window->Progress(ProgressInfo{QStringLiteral("x"), 1, 2, -1});
    EXPECT_FALSE(frmStatus->isVisible());
}
