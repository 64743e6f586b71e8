/*
 * Drives the main window over a data module that is not connected: a fresh window is opened for
 * each test, the page's view is filled or clicks and keys are sent, and the widgets are compared
 * with the expected result. Flags, captions and log lines written into the view reach the widgets
 * through SyncFromPage or Repaint, so the tests call one of them before looking, while grid cells
 * can also arrive through the event loop. Dialogs opened on the way land in the recorder, and the
 * remembered window settings are forgotten after each test so that none starts from another's
 * size.
 */
#include "app/ColumnFitter.h"
#include "app/TfrmPrincipal.h"
#include "app/WindowMemory.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each edge is a bit of its own, so edges combine with | and are tested one by one with &: L | R
// is 5.
constexpr int L = 1, T = 2, R = 4, B = 8;
// The page's width and height at the window's designed size, for which the positions are given.
constexpr int PageWidth = 1016;
constexpr int PageHeight = 624;

// The rectangle holds for the designed page size and the anchors name the edges whose distance
// stays fixed as the page grows; expectedPlace combines the two.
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

// A widget of another kind gives an empty string, so a table row that has a text to check must
// name a label, a button or a group box.
QString textOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return QString();
}

// Computes where a control belongs on a page of the given size. On a page of 1216 x 724, dx is 200
// and dy is 100: StringGrid2, anchored on four sides, stays at (3, 348) and grows from 759 x 122
// to 959 x 222; BitBtn2 (T | R) moves from left 692 to 892; Memo1 (L | R | B) widens from 346 to
// 546 and moves down from 495 to 595.
QRect expectedPlace(const Placed& c, QSize page) {
    const int dx = page.width() - PageWidth;
    const int dy = page.height() - PageHeight;
    QRect r = c.design;
    // Both edges fixed means stretching; the far edge alone means moving with the size kept, which
    // is why moveLeft is used and not setLeft. With the left edge alone nothing changes.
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
        // Qt aborts when a widget is created before the application object exists.
        guitest::ensureApplication();
        m_window = std::make_unique<TfrmPrincipal>(m_dm);
        m_window->show(); // not connected: the page's show part reports one error, the window opens
        // Handles the events that show() posted, so that the tests find the layout done.
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first, so that settings it might still write are removed as well and the
        // next test opens at the designed size.
        m_window.reset();
        windowmemory::forget();
    }

    // Gives nullptr when no descendant has both this object name and this type.
    template <class W> W* find(const char* name) { return m_window->findChild<W*>(QString::fromLatin1(name)); }
    void expectPlaces() {
        // The expectation follows the page's present size, so the same check serves before and
        // after a resize.
        const QSize page = m_window->TabSheet2->size();
        for (const Placed& c : PageControls) {
            QWidget* w = find<QWidget>(c.name);
            // A failed ASSERT leaves expectPlaces only; the test that called it goes on.
            ASSERT_NE(w, nullptr) << c.name;
            const QRect want = expectedPlace(c, page);
            if (c.design.width() > 0)
                EXPECT_EQ(w->geometry(), want) << c.name;
            else
                EXPECT_EQ(w->pos(), want.topLeft()) << c.name;
        }
    }

    // Members are built in this order and destroyed in reverse, so the home folder and the
    // recorder are in place before the data module and the window, and outlast both.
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
        // A widget is visible only when its ancestors are too, so this also depends on TabSheet2
        // being the current tab, as checked above.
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
    // These labels are sought by text, not by object name. The comparison takes whole strings, so
    // the two spaces in "TOTAL  XML:" count.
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
    // Qt derives Alt+S from the ampersand in "&Sair"; a caption without it would lose the
    // shortcut.
    EXPECT_EQ(m_window->BitBtn2->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
}

TEST_F(MainWindowTest, ControlsSitWhereDesignedAndFollowTheirAnchors) {
    expectPlaces();
    EXPECT_EQ(m_window->Panel2->geometry(), QRect(740, 519, 272, 127));
    EXPECT_EQ(m_window->Panel2->palette().color(QPalette::Window), QColor(160, 207, 236));
    // The window grows from 1020 x 670 by 200 x 100, so Panel2 has to move from (740, 519) to
    // (940, 619) with its size unchanged.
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
    // The designed 52 pixels where "NFCe BD" fits in the font in use, else as wide as it needs.
    EXPECT_EQ(m_window->StringGrid2->columnWidth(0), std::max(52, ColumnFitter::neededWidth(m_window->StringGrid2, 0)));
    EXPECT_EQ(m_window->StringGrid2->model()->headerData(13, Qt::Horizontal).toString(), QStringLiteral("vr 5405"));

    // Many cell writes reach the view together, once control returns to the event loop.
    TextGrid& cells = m_window->page().view.StringGrid1;
    // Row 0 of the page's grid is the header, which the model does not count: 30001 rows here are
    // 30000 in the view, and grid row 30000 is model row 29999.
    cells.SetRowCount(30001);
    for (int r = 1; r <= 30000; ++r)
        cells.SetCell(1, r, QString::number(r));
    // If the view were told of each write, it would have 30000 rows already.
    EXPECT_EQ(grid->model()->rowCount(), 1) << "not yet told";
    QElapsedTimer waited;
    waited.start();
    // The wait ends as soon as the rows arrive. The limit of 5 seconds makes a notification that
    // never comes fail the assertion below instead of hanging the test.
    while (grid->model()->rowCount() != 30000 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(grid->model()->rowCount(), 30000) << "told by the event loop";
    EXPECT_EQ(grid->model()->index(29999, 1).data().toString(), QStringLiteral("30000"));
}

TEST_F(MainWindowTest, TheRunsButtonsAreDisabledWhileARunIsInProgress) {
    // The flag is set by hand and no run starts, so this checks how the buttons follow the flag.
    // They change when SyncFromPage is called, not when the flag is written.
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
    // The log now has one line where the widget shows two, so the widget has to replace its text
    // and not just append what is new.
    page.view.Memo1.clear();
    page.view.Memo1 << QStringLiteral("nova");
    m_window->Repaint();
    EXPECT_EQ(m_window->Memo1->toPlainText(), QStringLiteral("nova"));
    // A terminal's name holding a line break and terminal escapes stays on its log line, shown.
    page.view.Memo1 << QString::fromLatin1("Terminal: CAIXA\x1b[2J\n01");
    m_window->Repaint();
    // The doubled backslashes stand for real ones: the log has two lines, and the second shows the
    // escape byte as the four characters \x1B and the line feed as the two characters \n.
    EXPECT_EQ(m_window->Memo1->toPlainText(), QStringLiteral("nova\nTerminal: CAIXA\\x1B[2J\\n01"));
}

TEST_F(MainWindowTest, SairSetsTheExitFlagAndClosesTheWindow) {
    EXPECT_FALSE(m_window->page().CancelRequested());
    // click() runs the handler before it returns, so the flag can be read at once. Closing only
    // hides the window: the object stays owned by m_window, and its page can still be asked.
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
    // Opening the window unconnected has already recorded an error; after the clearing, the list
    // holds just what this run reports.
    m_dialogs.shown.clear();
    m_window->Button3->click();
    // The window's focusWidget() is the child that has the focus or would get it on activation, so
    // the check does not need the window to be active. A child of DTi holding the focus counts as
    // DTi.
    QWidget* focused = m_window->focusWidget();
    EXPECT_TRUE(focused == m_window->DTi || m_window->DTi->isAncestorOf(focused))
        << (focused ? focused->objectName().toStdString() : std::string("none"));
    const auto messages = m_dialogs.ofKind(QStringLiteral("message"));
    // Ends the test on an empty list, before messages[0] is read.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("XML não carregado no GRID, VERIFIQUE!"));
    EXPECT_EQ(messages[0].caption, ApplicationTitle());
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
}

TEST_F(MainWindowTest, UnconnectedShowReportsThroughTheGeneralErrorDisplayAndStillOpens) {
    EXPECT_TRUE(m_window->isVisible());
    // The entry was made during SetUp, as the recorder is installed before the window is shown. A
    // size of 2 would mean the same failure was reported twice.
    EXPECT_EQ(m_dialogs.ofKind(QStringLiteral("error")).size(), 1u);
}

} // namespace

namespace {

TEST_F(MainWindowTest, TheComparisonGridPaintsCellsByThePagesColourRule) {
    m_window->resize(1300, 670); // every column in view
    TextGrid& cells = m_window->page().view.StringGrid2;
    // Two rows are the header and one data row, so grid row 1 is the model's row 0 read below.
    cells.SetRowCount(2);
    cells.SetCell(17, 1, QStringLiteral("<- DIF"));
    m_window->SyncFromPage();
    QCoreApplication::processEvents();
    QTableView* grid = m_window->StringGrid2;
    // A selected or current cell may be painted differently, so both are cleared. The cells are
    // then in the plain state that CellState{} describes.
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
    const QImage image = grid->viewport()->grab().toImage();
    for (int col : {0, 9, 17}) {
        const QModelIndex index = grid->model()->index(0, col);
        // The expected colour comes from the page's own rule, so this checks that the view applies
        // the rule, not which colours the rule picks.
        const CellStyle want = StringGrid2DrawCell(col, index.data().toString(), CellState{});
        ASSERT_TRUE(want.fillBrush) << col;
        const QRect cell = grid->visualRect(index);
        ASSERT_TRUE(image.rect().contains(cell)) << col;
        // The viewport's picture and visualRect share one coordinate system. The point 3 pixels in
        // from the top right corner keeps off the grid line at the cell's edge.
        EXPECT_EQ(image.pixelColor(cell.right() - 3, cell.top() + 3), QColor::fromRgb(want.brushRgb)) << col;
    }
}

} // namespace

namespace {

// The caption before the terminal's name says what the panel shows: no difference, or the red pair.
TEST_F(MainWindowTest, TheSummaryCaptionFollowsTheResult) {
    const auto caption = [this] { return find<QLabel>("LBNomeTerminalCaption")->text(); };
    EXPECT_EQ(caption(), QStringLiteral("SEM DIFERENÇA:"));
    NfcePage& page = m_window->page();
    page.view.Label21.Visible = true;
    page.view.Label23.Visible = true;
    page.view.Label23.Caption = QStringLiteral("-2,05");
    m_window->SyncFromPage();
    EXPECT_EQ(caption(), QStringLiteral("COM DIFERENÇA:"));
    // The width is measured against the text now shown: a label still sized for the former caption
    // could cut the new one.
    EXPECT_GE(find<QLabel>("LBNomeTerminalCaption")->width(),
              find<QLabel>("LBNomeTerminalCaption")->fontMetrics().horizontalAdvance(caption()));
    page.view.Label21.Visible = false;
    page.view.Label23.Visible = false;
    m_window->SyncFromPage();
    EXPECT_EQ(caption(), QStringLiteral("SEM DIFERENÇA:"));
}

// Tab moves from control to control: out of the terminal list without changing the terminal, and
// out of the grids; the arrow keys still move within them.
TEST_F(MainWindowTest, TabLeavesTheTerminalListAndTheGridsWithoutMovingInThem) {
    // The terminals are put straight into the data module, so the list has two rows to move
    // between without a database.
    m_dm.DSTerminal.rows = {{QStringLiteral("CAIXA 01"), QStringLiteral("a.fdb")},
                            {QStringLiteral("CAIXA 02"), QStringLiteral("b.fdb")}};
    m_dm.DSTerminal.current = 0;
    m_window->SyncFromPage();
    QTableView* list = m_window->DBGrid1;
    const auto press = [](QWidget* w, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    const int before = list->currentIndex().row();
    for (QTableView* view : {list, m_window->StringGrid1, m_window->StringGrid2}) {
        view->setFocus();
        ASSERT_EQ(m_window->focusWidget(), view);
        // With tabKeyNavigation on, an item view uses Tab to go to its next cell. With it off, the
        // key is left to QWidget, which passes the focus on.
        EXPECT_FALSE(view->tabKeyNavigation()) << view->objectName().toStdString();
        press(view, Qt::Key_Tab);
        EXPECT_NE(m_window->focusWidget(), view) << view->objectName().toStdString() << " kept the focus";
    }
    EXPECT_EQ(list->currentIndex().row(), before);
    EXPECT_EQ(m_dm.DSTerminal.current, 0) << "the terminal did not change";
    // The loop left the focus elsewhere, so the list gets it back before the arrow key. Two rows
    // with the first one current leave room for one step down.
    list->setFocus();
    press(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), before + 1) << "the arrow keys choose the terminal";
}

// The disabled "Comparar BD x XML" is drawn greyed, not in the black of the enabled button.
TEST_F(MainWindowTest, TheDisabledCompareButtonLooksDisabled) {
    const QPalette& pal = m_window->Button3->palette();
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::ButtonText), QColor(0, 0, 0));
    EXPECT_NE(pal.color(QPalette::Disabled, QPalette::ButtonText), QColor(0, 0, 0));
    m_window->page().view.Running = true;
    m_window->SyncFromPage();
    // Enables the button by hand for one picture while Running stays true. Both pictures show the
    // same button with the same caption, so the difference looked for is that of the enabled
    // state.
    const QImage enabledLook = [this] {
        m_window->Button3->setEnabled(true);
        return m_window->Button3->grab().toImage();
    }();
    // Running is still true, so this disables the button again for the second picture.
    m_window->SyncFromPage();
    EXPECT_NE(m_window->Button3->grab().toImage(), enabledLook);
    m_window->page().view.Running = false;
    m_window->SyncFromPage();
}

// Qt's own texts speak Portuguese: the buttons of a question, the calendar's month.
TEST_F(MainWindowTest, QtsOwnTextsArePortuguese) {
    // The box need not be shown: its standard buttons get their translated texts when they are
    // created.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Excluir"), QStringLiteral("Excluir?"),
                    QMessageBox::Yes | QMessageBox::No);
    // A translation may carry an ampersand for the keyboard shortcut, so it is taken out before
    // comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sim"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Não"));
    EXPECT_EQ(m_window->DTi->locale().monthName(3), QStringLiteral("março"));
}

} // namespace

namespace {

// Each grid column holds its widest text and each label its whole text, and no two labels touch,
// with the figures of a large month (9-digit totals), at 1366 x 768 and at the minimum size.
// The figures of a large month: 9-digit totals, a whole store, a difference, full grids.
void fillLargeMonth(NfcePage& page) {
    // The present caption decides what a label gets: "0,00" has a comma and becomes an amount, "0"
    // begins with a digit and becomes a count, and a text such as "TERMINAL" stays. The comma is
    // tested first because an amount begins with a digit too.
    for (auto& [name, label] : page.view.Labels()) {
        const QString caption = label->Caption;
        if (caption.contains(QLatin1Char(',')))
            label->Caption = QStringLiteral("123.456.789,01");
        else if (!caption.isEmpty() && caption.at(0).isDigit())
            label->Caption = QStringLiteral("123.456.789");
    }
    page.view.LBNomeTerminal.Caption = QStringLiteral("TODOS OS TERMINAIS");
    page.view.Label21.Visible = true;
    page.view.Label23.Visible = true;
    page.view.Label23.Caption = QStringLiteral("-123.456.789,01");
    for (TextGrid* cells : {&page.view.StringGrid1, &page.view.StringGrid2}) {
        // One header row and two data rows. The first data row is short and the second long, so a
        // column fitted to its first row alone would be too narrow.
        cells->SetRowCount(3);
        for (int c = 0; c < cells->ColCount(); ++c) {
            cells->SetCell(c, 1, QStringLiteral("217,15"));
            // Odd columns get an amount and even ones a run of 44 digits, so that both kinds of
            // long text are tried in each grid.
            cells->SetCell(c, 2, c % 2 ? QStringLiteral("123.456.789,01") : QString(44, QLatin1Char('3')));
        }
    }
}

TEST_F(MainWindowTest, FiguresStayWholeAndApartAtEverySize) {
    fillLargeMonth(m_window->page());
    const auto check = [&](const char* size) {
        m_window->SyncFromPage();
        for (QTableView* view : {m_window->StringGrid1, m_window->StringGrid2}) {
            // Fits the columns at once, so that the widths measured below belong to the texts just
            // written.
            if (auto* fitter = view->findChild<ColumnFitter*>())
                fitter->fit();
            // Qt's item views leave the focus frame's margin plus one pixel on both sides of a
            // cell's text: a style margin of 2 gives 2 * (2 + 1) = 6 pixels besides the text.
            const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
            const QAbstractItemModel* model = view->model();
            for (int c = 0; c < model->columnCount(); ++c) {
                const QString header = model->headerData(c, Qt::Horizontal).toString();
                EXPECT_GE(view->columnWidth(c), view->horizontalHeader()->fontMetrics().horizontalAdvance(header))
                    << size << " " << view->objectName().toStdString() << " header " << c;
                for (int r = 0; r < model->rowCount(); ++r) {
                    const QString text = model->index(r, c).data().toString();
                    EXPECT_GE(view->columnWidth(c), view->fontMetrics().horizontalAdvance(text) + margin)
                        << size << " " << view->objectName().toStdString() << " column " << c << ": "
                        << text.toStdString();
                }
            }
        }
        std::vector<QLabel*> labels;
        // Hidden and empty labels show nothing that could be cut or overlap, and the status bar's
        // labels are not part of this check.
        for (QLabel* l : m_window->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty() && !m_window->sStatusBar1->isAncestorOf(l))
                labels.push_back(l);
        // The labels have different parents, so their own geometry() values cannot be compared;
        // mapTo brings them all into the window's coordinates.
        const auto place = [this](QLabel* l) { return QRect(l->mapTo(m_window.get(), QPoint(0, 0)), l->size()); };
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_GE(labels[i]->width(), labels[i]->fontMetrics().horizontalAdvance(labels[i]->text()))
                << size << " " << labels[i]->objectName().toStdString() << " is cut";
            // Starting at i + 1 takes each pair once and no label with itself. Labels that merely
            // border each other pass, since intersects needs a shared pixel.
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(place(labels[i]).intersects(place(labels[j])))
                    << size << " " << labels[i]->objectName().toStdString() << " touches "
                    << labels[j]->objectName().toStdString();
        }
    };
    m_window->resize(1366, 768);
    QCoreApplication::processEvents();
    check("1366x768");
    m_window->resize(m_window->minimumSize());
    QCoreApplication::processEvents();
    // Makes sure the window really took its minimum size, so that the second round measures what
    // its name says.
    EXPECT_EQ(m_window->size(), m_window->minimumSize());
    check("minimum");
}

// The size, the place and the columns the user widened come back the next time the window opens,
// from the user's own settings, not from the installation's.
TEST_F(MainWindowTest, TheWindowRemembersItsSizeAndTheUsersColumns) {
    m_window->resize(1200, 700);
    m_window->StringGrid2->setColumnWidth(3, 140); // as the user drags the header
    // Closing is the step after which the settings file must exist, so the size and the column are
    // changed before it.
    m_window->close();
    EXPECT_TRUE(QFileInfo::exists(windowmemory::path()));
    EXPECT_FALSE(QFileInfo::exists(m_home.file(QStringLiteral("window.ini"))));
    // A second data module and window stand for the next start of the program; the first window is
    // closed but still exists.
    TDM other;
    TfrmPrincipal again(other);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again.size(), QSize(1200, 700));
    EXPECT_EQ(again.StringGrid2->columnWidth(3), 140);
    again.hide();
    // The second window is still alive here. TearDown forgets the settings once more, when both
    // windows are gone.
    windowmemory::forget();
}

} // namespace

namespace {

// Every window shows the application's icon, and the windows' class is the desktop entry's.
TEST_F(MainWindowTest, WindowsCarryTheIconAndTheDesktopIdentity) {
    EXPECT_FALSE(m_window->windowIcon().isNull());
    // An icon can be non-null and still have no picture to draw, so a pixmap of a definite size is
    // asked for.
    EXPECT_FALSE(QApplication::windowIcon().pixmap(48, 48).isNull());
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.vexilo.vexilo"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vexilo KERU NFC-e")) << "StartupWMClass";
}

} // namespace

namespace {

// Not a check: with VEXILO_SCREENSHOTS=FOLDER, the window with a large month's figures is saved as
// PNG files at the sizes a user meets (run also with QT_SCALE_FACTOR=2), to be looked at.
TEST_F(MainWindowTest, Screenshots) {
    const QString folder = qEnvironmentVariable("VEXILO_SCREENSHOTS");
    // GTEST_SKIP returns from the test, so nothing below runs without a folder.
    if (folder.isEmpty())
        GTEST_SKIP() << "VEXILO_SCREENSHOTS not set";
    fillLargeMonth(m_window->page());
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    for (const QSize size : {QSize(1366, 768 - 40), QSize(1920, 1080 - 40), m_window->minimumSize()}) {
        m_window->resize(size);
        m_window->SyncFromPage();
        // The columns are fitted before the grab, so that the picture shows them at widths that
        // suit the large figures.
        for (QTableView* view : {m_window->StringGrid1, m_window->StringGrid2})
            if (auto* fitter = view->findChild<ColumnFitter*>())
                fitter->fit();
        QCoreApplication::processEvents();
        // The name takes the size the window really has after the resize: 1366 x 728 at scale 1
        // gives window-1366x728-scale1.png.
        const QString name = QStringLiteral("%1/window-%2x%3-scale%4.png")
                                 .arg(folder)
                                 .arg(m_window->width())
                                 .arg(m_window->height())
                                 .arg(scale);
        // Saving does not create the folder, so a missing one fails the test here.
        EXPECT_TRUE(m_window->grab().save(name)) << name.toStdString();
    }
    m_window->PageControl1->setCurrentIndex(1);
    // The loop ended at the minimum size, so the width is set back for the pictures of the other
    // two tabs.
    m_window->resize(1366, 768 - 40);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->grab().save(folder + QStringLiteral("/audit-tab-1366-scale%1.png").arg(scale)));
    m_window->PageControl1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->grab().save(folder + QStringLiteral("/bridge-tab-1366-scale%1.png").arg(scale)));
}

} // namespace

namespace {

// A complete date typed over the box is the date typed, though its day is not in the month shown
// before (31 over November).
TEST_F(MainWindowTest, ACompleteDateTypedIsTakenAsTyped) {
    QDateEdit* box = m_window->DTi;
    // The events carry the character as text as well as the key code, because the box takes what
    // is typed from the text. A digit maps to its key by its value, '3' to Key_0 + 3; anything
    // else is sent as a slash.
    const auto type = [box](const QString& keys) {
        for (const QChar c : keys) {
            const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_Slash;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &release);
        }
    };
    // Without slashes, the box itself has to go on to the next section once the day and the month
    // have their two digits.
    for (const QString& keys : {QStringLiteral("31/03/2026"), QStringLiteral("31032026")}) {
        // Set anew for each form, since the first one leaves the box in March, where the 31st is a
        // valid day from the start.
        box->setDate(QDate(2026, 11, 30));
        box->setFocus();
        // Typing goes to the current section, so it must begin at the day.
        box->setSelectedSection(QDateTimeEdit::DaySection);
        type(keys);
        EXPECT_EQ(box->date(), QDate(2026, 3, 31)) << keys.toStdString();
        // The page has to receive the date too, not just the box.
        EXPECT_EQ(m_window->page().input.DTi, QDate(2026, 3, 31)) << keys.toStdString();
    }
    // A date that does not exist, typed whole, leaves the box on its date.
    box->setDate(QDate(2026, 11, 30));
    box->setSelectedSection(QDateTimeEdit::DaySection);
    type(QStringLiteral("31/02/2026"));
    // Leaving the box ends the typing, so the date is read after the box has settled on one.
    m_window->Edit1->setFocus();
    EXPECT_TRUE(box->date().isValid());
    // February 2026 has 28 days, so counting its 31st onwards would land on 3 March (31 - 28 = 3).
    // That carried-over date is the one ruled out here; otherwise the check asks only for a valid
    // date.
    EXPECT_NE(box->date(), QDate(2026, 3, 3));
}

} // namespace
