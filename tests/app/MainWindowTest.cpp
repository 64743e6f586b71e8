#include "app/TfrmPrincipal.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int L = 1, T = 2, R = 4, B = 8;
// The page's width and height at the window's designed size, for which the positions are given.
constexpr int PageWidth = 1016;
constexpr int PageHeight = 624;

struct Placed {
    const char* name;
    const char16_t* text; // nullptr: no text to check
    QRect design;         // empty size: only the top-left corner is checked
    int anchors;
};

// Every control of the NFC-e page with its text and designed place.
const Placed PageControls[] = {
    {"Label12", u"Terminal:", {3, 1, 0, 0}, L | T},
    {"DBGrid1", nullptr, {3, 19, 513, 58}, L | T | R},
    {"Button3", u"Comparar BD x XML", {526, 19, 236, 58}, T | R},
    {"GroupBox1", u"Período:", {772, 13, 236, 64}, T | R},
    {"Label2", u"Pasta dos XMLs:", {3, 81, 0, 0}, L | T},
    {"Edit1", nullptr, {3, 98, 418, 21}, L | T | R},
    {"SpeedButton1", u"Localizar", {427, 96, 94, 25}, T | R},
    {"Button2", u"Gerar CSV", {525, 96, 84, 25}, T | R},
    {"SpeedButton2", u"Limpar", {612, 96, 74, 25}, T | R},
    {"BitBtn2", u"&Sair", {692, 96, 70, 25}, T | R},
    {"Label20", u"XML  x  LIVRO SAÍDA:", {3, 123, 0, 0}, L | T},
    {"StringGrid1", nullptr, {3, 141, 759, 146}, L | T | R},
    {"Label27", u"Desconto:", {163, 293, 0, 0}, L | T},
    {"Label25", u"Vr. 5405:", {469, 293, 0, 0}, T | R},
    {"Label26", u"Vr. 5102:", {634, 293, 0, 0}, T | R},
    {"SpeedButton3", u"LIVRO - Banco de Dados", {3, 325, 430, 25}, L | T},
    {"SpeedButton4", u"XML", {474, 325, 288, 25}, L | T | R},
    {"StringGrid2", nullptr, {3, 348, 759, 122}, L | T | R | B},
    {"Label8", u"Relação de XMLs:", {3, 476, 0, 0}, L | B},
    {"Label11", u"Informações:", {510, 476, 0, 0}, L | B},
    {"FileListBox1", nullptr, {2, 495, 376, 127}, L | B},
    {"Memo1", nullptr, {384, 495, 346, 127}, L | R | B},
    {"GroupBox2", nullptr, {772, 87, 236, 402}, T | R | B},
};

// Value labels with their first text; the page's labels keep these names.
const std::pair<const char*, const char16_t*> ValueLabels[] = {
    {"Lbdesc", u"0,00"},         {"LBTot_5405", u"0,00"},
    {"LBTot_5102", u"0,00"},     {"Label3", u"0,00"},
    {"Label22", u"0,00"},        {"LBContBD", u"0"},
    {"LBContXML", u"0"},         {"LBContDif", u"0"},
    {"LBTotNFCe", u"0,00"},      {"LBTotalLivroSaida", u"0,00"},
    {"LBDifXMLxLivro", u"0,00"}, {"LBQtde", u"0"},
    {"LBToltalNFCe", u"0,00"},   {"LBNomeTerminal", u"TERMINAL"},
    {"Label15", u"0,00"},        {"Label18", u"0,00"},
};

// Captions of the counters and of the summary panel.
const char16_t* const Captions[] = {
    u"Total Registro BD.:", u"Total Registro XML:", u"Diferença de Reg..:", u"Total NFCe xml:",
    u"Total Livro Saída:",  u"Dif. XML x Livro",    u"Qtde NFCe:",          u"Total BD Geral NFCe:",
    u"SEM DIFERENÇA:",      u"LIVRO SAÍDA:",        u"TOTAL  XML:",
};

QString textOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QString();
}

QRect expectedPlace(const Placed& c, QSize page) {
    const int dx = page.width() - PageWidth;
    const int dy = page.height() - PageHeight;
    QRect r = c.design;
    if ((c.anchors & L) && (c.anchors & R))
        r.setWidth(r.width() + dx);
    else if (c.anchors & R)
        r.moveLeft(r.left() + dx);
    if ((c.anchors & T) && (c.anchors & B))
        r.setHeight(r.height() + dy);
    else if (c.anchors & B)
        r.moveTop(r.top() + dy);
    return r;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::ensureApplication();
        m_window = std::make_unique<TfrmPrincipal>(m_dm);
        m_window->show(); // not connected: the page's show part reports one error, the window opens
        QCoreApplication::processEvents();
    }
    void TearDown() override { m_window.reset(); }

    template <class W> W* find(const char* name) { return m_window->findChild<W*>(QString::fromLatin1(name)); }
    void expectPlaces() {
        const QSize page = m_window->TabSheet2->size();
        for (const Placed& c : PageControls) {
            QWidget* w = find<QWidget>(c.name);
            ASSERT_NE(w, nullptr) << c.name;
            const QRect want = expectedPlace(c, page);
            if (c.design.width() > 0)
                EXPECT_EQ(w->geometry(), want) << c.name;
            else
                EXPECT_EQ(w->pos(), want.topLeft()) << c.name;
        }
    }

    testsupport::TempHome m_home;
    guitest::RecordingDialogs m_dialogs;
    TDM m_dm;
    std::unique_ptr<TfrmPrincipal> m_window;
};

TEST_F(MainWindowTest, ShowsEveryNamedControlWithItsText) {
    EXPECT_EQ(m_window->objectName(), QStringLiteral("frmPrincipal"));
    EXPECT_EQ(m_window->size(), QSize(1020, 670));
    EXPECT_EQ(m_window->PageControl1->tabText(0), QStringLiteral("NFC-e"));
    EXPECT_EQ(m_window->PageControl1->currentWidget(), m_window->TabSheet2);
    for (const Placed& c : PageControls) {
        QWidget* w = find<QWidget>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_TRUE(w->isVisible()) << c.name;
        if (c.text) {
            EXPECT_EQ(textOf(w), QString::fromUtf16(c.text)) << c.name;
        }
    }
    for (const auto& [name, text] : ValueLabels) {
        auto* label = find<QLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->isVisible()) << name;
        EXPECT_EQ(label->text(), QString::fromUtf16(text)) << name;
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignRight)) << name;
    }
    QStringList captions;
    for (QLabel* l : m_window->findChildren<QLabel*>())
        captions << l->text();
    for (const char16_t* caption : Captions)
        EXPECT_TRUE(captions.contains(QString::fromUtf16(caption))) << QString::fromUtf16(caption).toStdString();
    // Hidden until a difference is found.
    EXPECT_FALSE(find<QLabel>("Label21")->isVisible());
    EXPECT_EQ(find<QLabel>("Label21")->text(), QStringLiteral("DIFERENÇA:"));
    EXPECT_FALSE(find<QLabel>("Label23")->isVisible());

    EXPECT_EQ(m_window->DTi->displayFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(m_window->DTi->parentWidget(), m_window->GroupBox1);
    EXPECT_EQ(m_window->DTi->geometry(), QRect(9, 25, 97, 21));
    EXPECT_EQ(m_window->DTf->geometry(), QRect(128, 25, 98, 21));
    EXPECT_TRUE(m_window->Memo1->isReadOnly());
    EXPECT_EQ(m_window->BitBtn2->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
}

TEST_F(MainWindowTest, ControlsSitWhereDesignedAndFollowTheirAnchors) {
    expectPlaces();
    EXPECT_EQ(m_window->Panel2->geometry(), QRect(740, 519, 272, 127));
    EXPECT_EQ(m_window->Panel2->palette().color(QPalette::Window), QColor(160, 207, 236));
    m_window->resize(1220, 770);
    QCoreApplication::processEvents();
    expectPlaces();
    EXPECT_EQ(m_window->Panel2->geometry(), QRect(940, 619, 272, 127)) << "anchored right and bottom";
}

TEST_F(MainWindowTest, StatusBarHasTwoPanels) {
    EXPECT_EQ(m_window->sStatusBar1->objectName(), QStringLiteral("sStatusBar1"));
    EXPECT_EQ(m_window->sStatusBar1->height(), 19);
    EXPECT_EQ(m_window->StatusPanel0->width(), 500);
    EXPECT_GE(m_window->StatusPanel1->width(), 50);
}

TEST_F(MainWindowTest, GridsShowThePageCellsWithTheirHeaderRow) {
    QTableView* grid = m_window->StringGrid1;
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("  NFCe"));
    EXPECT_EQ(grid->model()->headerData(9, Qt::Horizontal).toString(), QStringLiteral("     5102"));
    EXPECT_EQ(grid->columnWidth(5), 277);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 18);
    EXPECT_EQ(grid->model()->rowCount(), 1) << "header row plus one empty row";
    EXPECT_EQ(m_window->StringGrid2->model()->columnCount(), 18);
    EXPECT_EQ(m_window->StringGrid2->columnWidth(0), 52);
    EXPECT_EQ(m_window->StringGrid2->model()->headerData(13, Qt::Horizontal).toString(), QStringLiteral("vr 5405"));

    // Many cell writes reach the view together, once control returns to the event loop.
    TextGrid& cells = m_window->page().view.StringGrid1;
    cells.SetRowCount(30001);
    for (int r = 1; r <= 30000; ++r)
        cells.SetCell(1, r, QString::number(r));
    EXPECT_EQ(grid->model()->rowCount(), 1) << "not yet told";
    QElapsedTimer waited;
    waited.start();
    while (grid->model()->rowCount() != 30000 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(grid->model()->rowCount(), 30000) << "told by the event loop";
    EXPECT_EQ(grid->model()->index(29999, 1).data().toString(), QStringLiteral("30000"));
}

TEST_F(MainWindowTest, TheRunsButtonsAreDisabledWhileARunIsInProgress) {
    m_window->page().view.Running = true;
    m_window->SyncFromPage();
    for (QPushButton* b : {m_window->Button3, m_window->SpeedButton1, m_window->Button2, m_window->SpeedButton2})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(m_window->BitBtn2->isEnabled()) << "Sair stays available";
    m_window->page().view.Running = false;
    m_window->SyncFromPage();
    EXPECT_TRUE(m_window->Button3->isEnabled());
}

TEST_F(MainWindowTest, PageLabelsAndLogAreShown) {
    NfcePage& page = m_window->page();
    page.view.LBContXML.Caption = QStringLiteral("12");
    page.view.Label21.Visible = true;
    page.view.Label23.Visible = true;
    page.view.Memo1 << QStringLiteral("linha 1") << QStringLiteral("linha 2");
    page.view.StatusPanel0 = QStringLiteral("EMPRESA");
    m_window->Repaint();
    EXPECT_EQ(find<QLabel>("LBContXML")->text(), QStringLiteral("12"));
    EXPECT_TRUE(find<QLabel>("Label21")->isVisible());
    EXPECT_TRUE(find<QLabel>("Label23")->isVisible());
    EXPECT_EQ(m_window->Memo1->toPlainText(), QStringLiteral("linha 1\nlinha 2"));
    EXPECT_EQ(m_window->StatusPanel0->text(), QStringLiteral("EMPRESA"));
    page.view.Memo1.clear();
    page.view.Memo1 << QStringLiteral("nova");
    m_window->Repaint();
    EXPECT_EQ(m_window->Memo1->toPlainText(), QStringLiteral("nova"));
    // A terminal's name holding a line break and terminal escapes stays on its log line, shown.
    page.view.Memo1 << QString::fromLatin1("Terminal: CAIXA\x1b[2J\n01");
    m_window->Repaint();
    EXPECT_EQ(m_window->Memo1->toPlainText(), QStringLiteral("nova\nTerminal: CAIXA\\x1B[2J\\n01"));
}

TEST_F(MainWindowTest, SairSetsTheExitFlagAndClosesTheWindow) {
    EXPECT_FALSE(m_window->page().CancelRequested());
    m_window->BitBtn2->click();
    EXPECT_TRUE(m_window->page().CancelRequested());
    EXPECT_FALSE(m_window->isVisible());
}

// "Comparar BD x XML" on an empty folder: the scan ends with the focus on DTi, then the message that
// stops the run shows the error icon and an OK button.
TEST_F(MainWindowTest, TheRunsScanFocusesDTiAndItsStopMessageShowsTheErrorIcon) {
    QTemporaryDir folder;
    m_window->page().view.FileListBox1.SetDirectory(folder.path());
    m_window->Edit1->setText(folder.path());
    m_window->Edit1->setFocus();
    m_dialogs.shown.clear();
    m_window->Button3->click();
    QWidget* focused = m_window->focusWidget();
    EXPECT_TRUE(focused == m_window->DTi || m_window->DTi->isAncestorOf(focused))
        << (focused ? focused->objectName().toStdString() : std::string("none"));
    const auto messages = m_dialogs.ofKind(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("XML não carregado no GRID, VERIFIQUE!"));
    EXPECT_EQ(messages[0].caption, ApplicationTitle());
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
}

TEST_F(MainWindowTest, UnconnectedShowReportsThroughTheGeneralErrorDisplayAndStillOpens) {
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_dialogs.ofKind(QStringLiteral("error")).size(), 1u);
}

} // namespace

namespace {

TEST_F(MainWindowTest, TheComparisonGridPaintsCellsByThePagesColourRule) {
    m_window->resize(1300, 670); // every column in view
    TextGrid& cells = m_window->page().view.StringGrid2;
    cells.SetRowCount(2);
    cells.SetCell(17, 1, QStringLiteral("<- DIF"));
    m_window->SyncFromPage();
    QCoreApplication::processEvents();
    QTableView* grid = m_window->StringGrid2;
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
    const QImage image = grid->viewport()->grab().toImage();
    for (int col : {0, 9, 17}) {
        const QModelIndex index = grid->model()->index(0, col);
        const CellStyle want = StringGrid2DrawCell(col, index.data().toString(), CellState{});
        ASSERT_TRUE(want.fillBrush) << col;
        const QRect cell = grid->visualRect(index);
        ASSERT_TRUE(image.rect().contains(cell)) << col;
        EXPECT_EQ(image.pixelColor(cell.right() - 3, cell.top() + 3), QColor::fromRgb(want.brushRgb)) << col;
    }
}

} // namespace
