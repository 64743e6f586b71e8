/*
 * Builds the main window and ties its widgets to an NfcePage, which holds the state and runs the
 * operations. User input goes into the page and the terminal list through signal handlers, and
 * SyncFromPage() carries the state back to the widgets with m_syncingInputs set. Button clicks
 * pass through runPageOperation(), which lets one operation run at a time, while the page calls
 * back through ShowMessage, Status, Repaint and the like. Once m_closed is set, several of those
 * callbacks show nothing more. Construction has a fixed order: models before views, and labels
 * before they are paired.
 */
#include "app/TfrmPrincipal.h"
#include "app/WidgetStyle.h"

#include "app/Anchors.h"
#include "app/AuditTab.h"
#include "app/BridgeTab.h"
#include "app/ColumnFitter.h"
#include "app/DateEdit.h"
#include "app/Dialogs.h"
#include "app/FileListModel.h"
#include "app/ReportActions.h"
#include "app/TerminalModel.h"
#include "app/TextGridModel.h"
#include "app/TfrmStatus.h"
#include "app/UDM.h"
#include "app/WindowMemory.h"
#include "db/DataModule.h"
#include "util/TextEscape.h"
#include "util/Version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <array>
#include <limits>

TfrmPrincipal* frmPrincipal = nullptr;

namespace {

// The "Auditoria" tab's host in the window: the desktop's dialogs, the company of the NFC-e page.
class WindowAuditHost : public AuditTabHost {
public:
    // Keeps a reference, so the page must outlive the host. company() reads the status text at
    // each call and therefore follows a later change of it.
    explicit WindowAuditHost(const NfcePage& page) : m_page(page) {}
    QString chooseFolder(QWidget* parent, const QString& start) override {
        return desktop().chooseFolder(parent, start);
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& name) override {
        return desktop().saveFile(parent, title, name);
    }
    void openFolder(const QString& folder) override { desktop().openFolder(folder); }
    void message(QWidget* parent, const QString& text) override { desktop().message(parent, text); }
    QString company() const override { return m_page.view.StatusPanel0; }

private:
    const NfcePage& m_page;
};

} // namespace

namespace {

constexpr int StatusBarHeight = 19;
// The NFC-e page's client size when the window's client area is 1020 x 670 (measured with the Fusion
// style; other styles differ by a few pixels, and anchored controls then move by as much).
const QSize PageDesignSize(1016, 624);
// The status bar lies outside the central widget, so its height comes off the design height.
// buildStatusBar() fixes the bar to the same constant; if the two differed, the anchored controls
// would be placed against a wrong design size.
const QSize ClientDesignSize(TfrmPrincipal::DesignWidth, TfrmPrincipal::DesignHeight - StatusBarHeight);

constexpr int L = Anchors::Left;
constexpr int T = Anchors::Top;
constexpr int R = Anchors::Right;
constexpr int B = Anchors::Bottom;

const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);
const QColor Navy(0, 0, 128);
const QColor Black(0, 0, 0);
const QColor MenuColour(240, 240, 240);
const QColor InfoBackground(255, 255, 225);
const QColor Panel2Colour(160, 207, 236);

// Works on a copy of the widget's palette and changes one role, so the text colour set earlier on
// the same widget is kept.
void setBaseColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, colour);
    w->setPalette(pal);
}

// The comparison grid's cells drawn with the page's colour rule.
class ComparisonCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        // Fills opt.text from the model, which the colour rule below needs together with the
        // column; it must run before the rule is asked.
        initStyleOption(&opt, index);
        CellState state;
        state.selected = opt.state.testFlag(QStyle::State_Selected);
        state.focused = opt.state.testFlag(QStyle::State_HasFocus);
        const CellStyle style = StringGrid2DrawCell(index.column(), opt.text, state);
        if (style.fillBrush) {
            const QColor brush = QColor::fromRgb(style.brushRgb);
            // The style would paint its own highlight over the rule's colour, so the selected flag
            // is taken off once the rule gives a brush. The same colour goes into backgroundBrush
            // for the part the style paints itself.
            painter->fillRect(opt.rect, brush);
            opt.backgroundBrush = brush;
            opt.state &= ~QStyle::State_Selected;
        }
        if (style.whiteFont) {
            // Both roles turn white because the style picks one or the other by the selected flag,
            // and that flag is still set when the rule asked for a white font without a brush.
            opt.palette.setColor(QPalette::Text, Qt::white);
            opt.palette.setColor(QPalette::HighlightedText, Qt::white);
        }
        const QWidget* widget = opt.widget;
        QStyle* s = widget ? widget->style() : nullptr;
        if (s)
            s->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
};

} // namespace

// The page gets this window as its host before any widget exists. SyncFromPage() uses the grids,
// date boxes and status labels without null tests, so it may first run after all the build methods
// below.
TfrmPrincipal::TfrmPrincipal(TDM& dm, QWidget* parent) : QMainWindow(parent), m_dm(dm), m_page(dm, *this) {
    setObjectName(QStringLiteral("frmPrincipal"));
    setFont(makeFont(QStringLiteral("Segoe UI"), 11));
    resize(DesignWidth, DesignHeight);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    m_clientAnchors = new Anchors(client, ClientDesignSize);

    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    m_clientAnchors->add(PageControl1, QRect(QPoint(0, 0), ClientDesignSize), L | T | R | B);
    // Created without a parent because addTab() takes the page over. Its anchors use the page's
    // own design size, which is smaller than the client area by the tab bar and frame.
    TabSheet2 = new QWidget();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("NFC-e"));
    m_pageAnchors = new Anchors(TabSheet2, PageDesignSize);

    // The audit tab gets only a raw pointer to this host. The destructor deletes the central
    // widget, and the tab with it, while the members are still alive, so the pointer holds for the
    // tab's whole life.
    m_auditHost = std::make_unique<WindowAuditHost>(m_page);
    // The models must exist before buildPage(), which hands them to the views and connects to the
    // selection models that setModel() creates.
    m_grid1Model = new TextGridModel(m_page.view.StringGrid1, this);
    m_grid2Model = new TextGridModel(m_page.view.StringGrid2, this);
    m_terminalModel = new TerminalModel(m_dm.DSTerminal, this);
    m_fileListModel = new FileListModel(m_page.view.FileListBox1, this);

    // m_auditTab is still unset while this runs, hence the null tests in the date handler. The tab
    // gets its first period from SyncFromPage() at the end of the construction.
    buildPage();
    auto* auditTab = new AuditTab(nullptr, m_auditHost.get());
    auditTab->setTerminals(&m_dm.DSTerminal);
    m_auditTab = auditTab;
    PageControl1->addTab(auditTab, QStringLiteral("Auditoria"));
    m_bridgeTab = new BridgeTab();
    PageControl1->addTab(m_bridgeTab, QStringLiteral("Conciliação"));
    buildSummaryPanel();
    // The summary panel belongs to the NFC-e page; it stands over the other tabs' grids otherwise.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this] { Panel2->setVisible(PageControl1->currentWidget() == TabSheet2); });
    buildStatusBar();
    // Each caption with the value after it, on the page, in the counters and in the summary panel.
    static const std::array<std::pair<const char*, const char*>, 4> pagePairs{
        {{"Label27", "Lbdesc"}, {"Label25", "LBTot_5405"}, {"Label26", "LBTot_5102"}, {"Label3", "Label22"}}};
    // The pairs are looked up by object name, so these loops must come after every builder that
    // creates labels.
    for (const auto& [caption, value] : pagePairs)
        addLabelPair(QString::fromLatin1(caption), QString::fromLatin1(value), m_pageAnchors);
    for (const char* name : {"LBContBD", "LBContXML", "LBContDif", "LBTotNFCe", "LBTotalLivroSaida", "LBDifXMLxLivro",
                             "LBQtde", "LBToltalNFCe"})
        addLabelPair(QString::fromLatin1(name) + QStringLiteral("Caption"), QString::fromLatin1(name), nullptr);
    static const std::array<std::pair<const char*, const char*>, 4> panelPairs{
        {{"LBNomeTerminalCaption", "LBNomeTerminal"},
         {"Label15Caption", "Label15"},
         {"Label18Caption", "Label18"},
         {"Label21", "Label23"}}};
    for (const auto& [caption, value] : panelPairs)
        addLabelPair(QString::fromLatin1(caption), QString::fromLatin1(value), nullptr);
    SyncFromPage();

    // Never smaller than the designed layout needs, or controls would overlap.
    setMinimumSize(MinimumWidth, MinimumHeight);
    // Centred before the restore below, so that a remembered place wins over the centre. The
    // minimum size is already set by then.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    windowmemory::restoreGeometry(*this); // the size and place the user left it at
    frmPrincipal = this;
}

TfrmPrincipal::~TfrmPrincipal() {
    // Clears the global only when it still names this window; a window built later has put its own
    // address there and stays registered.
    if (frmPrincipal == this)
        frmPrincipal = nullptr;
    // The views and models go before the page whose cells they show.
    delete takeCentralWidget();
    // The models are children of this window, but Qt would delete them only in the base class
    // destructor, after m_page is gone. TextGridModel's destructor still writes to the page's
    // grids, so they are deleted here.
    delete m_grid1Model;
    delete m_grid2Model;
    delete m_terminalModel;
    delete m_fileListModel;
}

// --- construction -------------------------------------------------------------------------------

QLabel* TfrmPrincipal::addLabel(QWidget* parent, Anchors* anchors, const QString& name, const QString& text, QPoint at,
                                int sides, int pixels) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(makeFont(QStringLiteral("Arial"), pixels));
    setTextColour(label, Blue);
    // Measured from the label, so the font must be set first. Without anchors the rectangle is a
    // plain place inside the parent, which suits parents that keep their size.
    const QRect r(at, QSize(label->sizeHint().width(), label->fontMetrics().height() + 1));
    if (anchors)
        anchors->add(label, r, sides);
    else
        label->setGeometry(r);
    return label;
}

QLabel* TfrmPrincipal::addValueLabel(QWidget* parent, Anchors* anchors, const QString& name, QPoint at, int sides,
                                     int rightEdge, int pixels) {
    // A right-aligned label: its right edge stays where the initial text ends; it grows leftwards.
    QString initial;
    // Starts with the page's caption of the same name. A name the page does not list gives an
    // empty label, whose right edge is then at.x() unless rightEdge is given.
    for (auto& [n, l] : m_page.view.Labels()) {
        if (n == name)
            initial = l->Caption;
    }
    auto* label = new QLabel(initial, parent);
    label->setObjectName(name);
    label->setFont(makeFont(QStringLiteral("Arial"), pixels));
    setTextColour(label, Blue);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A negative rightEdge means "where the initial text ends". For Lbdesc at x 260 with a text 30
    // pixels wide the edge is 290, and the 120-pixel box covers 170 to 289. With rightEdge 222 the
    // box covers 102 to 221.
    const int right = rightEdge >= 0 ? rightEdge : at.x() + label->fontMetrics().horizontalAdvance(initial);
    constexpr int Width = 120;
    const QRect r(right - Width, at.y(), Width, label->fontMetrics().height() + 1);
    if (anchors)
        anchors->add(label, r, sides);
    else
        label->setGeometry(r);
    // SyncFromPage() finds the label by this name to set its text and visibility, so the name must
    // match the page's and be unique in the window.
    m_valueLabels[name] = label;
    return label;
}

void TfrmPrincipal::applyColumnWidths(QTableView* view, const TextGrid& grid, std::vector<int>& applied) {
    // Only when the page changed the widths: the user may resize columns in between. The page's
    // widths are where the columns start; each widens to its widest text.
    if (applied == grid.ColWidths)
        return;
    if (auto* fitter = view->findChild<ColumnFitter*>())
        fitter->setStartingWidths(grid.ColWidths);
    // Keeps the page's widths, not the view's. The test above compares page with page, so a column
    // the user has resized is not set back by the next sync.
    applied = grid.ColWidths;
}

QTableView* TfrmPrincipal::makeGrid(const QString& name, TextGridModel* model, bool resizableColumns) {
    auto* view = new QTableView(TabSheet2);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    // One fixed height for all rows spares the view from measuring them, which counts in a grid of
    // tens of thousands of rows.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(18);
    view->verticalHeader()->setMinimumSectionSize(18);
    view->horizontalHeader()->setFixedHeight(19);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setSectionResizeMode(resizableColumns ? QHeaderView::Interactive : QHeaderView::Fixed);
    // The fitter belongs to the view, and applyColumnWidths() and rememberLayout() find it there
    // by type. The grid's name is also the key of its saved column widths, so renaming a grid
    // loses the widths the user had set.
    auto* fitter = new ColumnFitter(view);
    fitter->setUserWidths(windowmemory::columnWidths(name));
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideNone); // cells clip their text, as a text grid does
    view->setTabKeyNavigation(false);      // Tab leaves the grid; the arrow keys move between cells
    return view;
}

// Qt's default Tab order follows the order in which widgets are created, so reordering these
// calls, or the widgets inside them, also changes how Tab walks through the page.
void TfrmPrincipal::buildPage() {
    buildTopRow();
    buildFolderRow();
    buildGrids();
    buildBottom();
    buildCounters();
}

void TfrmPrincipal::buildTopRow() {
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label12"), QStringLiteral("Terminal:"), QPoint(3, 1));

    DBGrid1 = new QTableView(TabSheet2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_terminalModel);
    DBGrid1->horizontalHeader()->hide();
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setColumnWidth(0, 90);
    // Tab goes to the next control, never to the next terminal: the arrow keys choose the terminal.
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    m_pageAnchors->add(DBGrid1, QRect(3, 19, 513, 58), L | T | R);
    // The selection model exists only after setModel(), and another setModel() call would replace
    // it and lose this connection.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Row 0 stores TerminalList::All and row 3 stores entry 2. An invalid index leaves
                // the choice as it was, and a change made by SyncFromPage() is not written back,
                // since it came from this same value.
                if (current.isValid() && !m_syncingInputs)
                    m_dm.DSTerminal.current = TerminalModel::entryOfRow(current.row());
            });

    Button3 = new QPushButton(QStringLiteral("Comparar BD x XML"), TabSheet2);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setFont(makeFont(QStringLiteral("Segoe UI"), 18, true));
    setTextColour(Button3, Black);
    m_pageAnchors->add(Button3, QRect(526, 19, 236, 58), T | R);
    connect(Button3, &QPushButton::clicked, this, &TfrmPrincipal::Button3Click);

    GroupBox1 = new QGroupBox(QStringLiteral("Período:"), TabSheet2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    m_pageAnchors->add(GroupBox1, QRect(772, 13, 236, 64), T | R);
    const auto makeDate = [this](const QString& name, const QRect& r) {
        auto* edit = new DateEdit(GroupBox1);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setGeometry(r);
        // One handler serves both boxes and tells them apart when the signal arrives, by comparing
        // with DTi. That works because DTi is assigned as soon as makeDate() returns, before any
        // date is set.
        connect(edit, &QDateEdit::dateChanged, this, [this, edit](QDate d) {
            if (!m_syncingInputs)
                (edit == DTi ? m_page.input.DTi : m_page.input.DTf) = d;
            // Not held back during a sync: the audit tab follows the boxes whether the user or the
            // page changed them.
            if (m_auditTab && DTi && DTf)
                m_auditTab->followPeriod(DTi->date(), DTf->date());
        });
        return edit;
    };
    DTi = makeDate(QStringLiteral("DTi"), QRect(9, 25, 97, 21));
    // Children of the group box need no anchors: the box is tied to the top and right only, so it
    // moves but keeps its size.
    addLabel(GroupBox1, nullptr, QStringLiteral("LabelA"), QStringLiteral("à"), QPoint(114, 28));
    DTf = makeDate(QStringLiteral("DTf"), QRect(128, 25, 98, 21));
}

void TfrmPrincipal::buildFolderRow() {
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label2"), QStringLiteral("Pasta dos XMLs:"), QPoint(3, 81));

    Edit1 = new QLineEdit(TabSheet2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    setBaseColour(Edit1, MenuColour);
    m_pageAnchors->add(Edit1, QRect(3, 98, 418, 21), L | T | R);
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        // textChanged is also sent for setText(), so without this test the sync's own write would
        // go back to the page as if it had been typed.
        if (m_syncingInputs)
            return;
        // The file list follows the box whenever it names a folder.
        if (m_page.setFolder(text))
            m_fileListModel->refresh();
    });

    const auto makeButton = [this](const QString& name, const QString& text, const QRect& r) {
        auto* button = new QPushButton(text, TabSheet2);
        button->setObjectName(name);
        m_pageAnchors->add(button, r, T | R);
        return button;
    };
    SpeedButton1 = makeButton(QStringLiteral("SpeedButton1"), QStringLiteral("Localizar"), QRect(427, 96, 94, 25));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("Gerar CSV"), QRect(525, 96, 84, 25));
    SpeedButton2 = makeButton(QStringLiteral("SpeedButton2"), QStringLiteral("Limpar"), QRect(612, 96, 74, 25));
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    // Left out of the list in setRunControlsEnabled(), so it stays usable during a run and is the
    // button that cancels it. The ampersand makes Alt+S its shortcut.
    BitBtn2 = makeButton(QStringLiteral("BitBtn2"), QStringLiteral("&Sair"), QRect(692, 96, 70, 25));
    BitBtn2->setFont(makeFont(QStringLiteral("Segoe UI"), 11, true));
    setTextColour(BitBtn2, Red);
    for (QPushButton* b : {SpeedButton1, Button2, SpeedButton2, BitBtn2})
        b->setAutoDefault(false);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmPrincipal::SpeedButton1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmPrincipal::Button2Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmPrincipal::SpeedButton2Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmPrincipal::BitBtn2Click);
}

void TfrmPrincipal::buildGrids() {
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label20"), QStringLiteral("XML  x  LIVRO SAÍDA:"),
             QPoint(3, 123));
    StringGrid1 = makeGrid(QStringLiteral("StringGrid1"), m_grid1Model, true);
    m_pageAnchors->add(StringGrid1, QRect(3, 141, 759, 146), L | T | R);

    // The places given here are only the design. addLabelPair() records them, and
    // layoutLabelPairs() shifts a pair to the left when a long value on its right needs the room.
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label27"), QStringLiteral("Desconto:"), QPoint(163, 293));
    addValueLabel(TabSheet2, m_pageAnchors, QStringLiteral("Lbdesc"), QPoint(260, 293), L | T);
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label25"), QStringLiteral("Vr. 5405:"), QPoint(469, 293), T | R);
    addValueLabel(TabSheet2, m_pageAnchors, QStringLiteral("LBTot_5405"), QPoint(559, 293), T | R);
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label26"), QStringLiteral("Vr. 5102:"), QPoint(634, 293), T | R);
    addValueLabel(TabSheet2, m_pageAnchors, QStringLiteral("LBTot_5102"), QPoint(724, 293), T | R);

    // Headings that look like buttons: they take no focus, so Tab passes over them, and no click
    // is connected to them here.
    const auto makeHeading = [this](const QString& name, const QString& text, const QRect& r, int sides) {
        auto* heading = new QPushButton(text, TabSheet2);
        heading->setObjectName(name);
        heading->setFont(makeFont(QStringLiteral("Tahoma"), 15, true));
        heading->setFocusPolicy(Qt::NoFocus);
        heading->setAutoDefault(false);
        setTextColour(heading, Blue);
        m_pageAnchors->add(heading, r, sides);
        return heading;
    };
    SpeedButton3 = makeHeading(QStringLiteral("SpeedButton3"), QStringLiteral("LIVRO - Banco de Dados"),
                               QRect(3, 325, 430, 25), L | T);
    SpeedButton4 =
        makeHeading(QStringLiteral("SpeedButton4"), QStringLiteral("XML"), QRect(474, 325, 288, 25), L | T | R);

    StringGrid2 = makeGrid(QStringLiteral("StringGrid2"), m_grid2Model, true);
    StringGrid2->setItemDelegate(new ComparisonCellDelegate(StringGrid2));
    // The header is painted by QHeaderView, not by the cell delegate, so the page's colour rule is
    // asked once for a cell with the first state flag set and the answer goes into a style sheet.
    // A rule that gives no brush leaves the header in its normal style.
    const CellStyle fixed = StringGrid2DrawCell(0, QString(), CellState{true, false, false});
    if (fixed.fillBrush) {
        StringGrid2->horizontalHeader()->setStyleSheet(
            QStringLiteral("QHeaderView::section { background-color: %1; border: 0px; border-right: 1px solid gray;"
                           " border-bottom: 1px solid gray; padding-left: 2px; }")
                .arg(QColor::fromRgb(fixed.brushRgb).name()));
    }
    // Tied to the top and the bottom, so this grid takes up extra window height. StringGrid1 above
    // keeps its 146 pixels, and the row below moves down with the bottom edge.
    m_pageAnchors->add(StringGrid2, QRect(3, 348, 759, 122), L | T | R | B);
}

void TfrmPrincipal::buildBottom() {
    // Serves as the caption of Label22 but is built as a value label, because its text comes from
    // the page. That also makes it right-aligned, which layoutLabelPairs() tests for.
    addValueLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label3"), QPoint(321, 473), L | B);
    addValueLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label22"), QPoint(381, 473), L | B);
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label8"), QStringLiteral("Relação de XMLs:"), QPoint(3, 476),
             L | B);
    addLabel(TabSheet2, m_pageAnchors, QStringLiteral("Label11"), QStringLiteral("Informações:"), QPoint(510, 476),
             L | B);

    FileListBox1 = new QListView(TabSheet2);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setModel(m_fileListModel);
    FileListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileListBox1->setFont(makeFont(QStringLiteral("Segoe UI"), 11, true));
    setTextColour(FileListBox1, Navy);
    setBaseColour(FileListBox1, InfoBackground);
    // Lets the view measure one item and use that size for the rest, which keeps a folder with
    // many files quick to lay out.
    FileListBox1->setUniformItemSizes(true);
    m_pageAnchors->add(FileListBox1, QRect(2, 495, 376, 127), L | B);
    connect(FileListBox1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // No current item is stored as -1. Moves made by SyncFromPage() are skipped, as
                // they come from ItemIndex itself.
                if (!m_syncingInputs)
                    m_page.view.FileListBox1.ItemIndex = current.isValid() ? current.row() : -1;
            });

    Memo1 = new QPlainTextEdit(TabSheet2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pageAnchors->add(Memo1, QRect(384, 495, 346, 127), L | R | B);
}

void TfrmPrincipal::buildCounters() {
    GroupBox2 = new QGroupBox(TabSheet2);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    m_pageAnchors->add(GroupBox2, QRect(772, 87, 236, 402), T | R | B);

    struct Counter {
        const char16_t* caption;
        const char* name;
        int left;
        int top;
        bool red;
    };
    const Counter counters[] = {
        {u"Total Registro BD.:", "LBContBD", 16, 24, false},
        {u"Total Registro XML:", "LBContXML", 16, 48, false},
        {u"Diferença de Reg..:", "LBContDif", 16, 70, true},
        {u"Total NFCe xml:", "LBTotNFCe", 15, 106, false},
        {u"Total Livro Saída:", "LBTotalLivroSaida", 15, 128, false},
        {u"Dif. XML x Livro", "LBDifXMLxLivro", 15, 152, true},
        {u"Qtde NFCe:", "LBQtde", 15, 250, false},
        {u"Total BD Geral NFCe:", "LBToltalNFCe", 15, 269, false},
    };
    for (const Counter& c : counters) {
        const QString name = QString::fromLatin1(c.name);
        // The caption's name is the value's name plus "Caption". The constructor pairs the labels
        // by that rule, so both places must change together.
        QLabel* caption = addLabel(GroupBox2, nullptr, name + QStringLiteral("Caption"), QString::fromUtf16(c.caption),
                                   QPoint(c.left, c.top));
        // All values end at x 222, 14 pixels inside the 236-pixel box. The sides argument has no
        // effect here, since addValueLabel() uses it only with anchors.
        QLabel* value = addValueLabel(GroupBox2, nullptr, name, QPoint(c.left, c.top), 3, 222);
        if (c.red) {
            setTextColour(caption, Red);
            setTextColour(value, Red);
        }
    }
    // The database total of the period, kept by the page but not shown.
    addValueLabel(GroupBox2, nullptr, QStringLiteral("LBTotalNFCeBD"), QPoint(15, 290), 3, 222);
    Reports = new ReportActions(m_page, this, GroupBox2, 15, 308, 207);
}

void TfrmPrincipal::buildSummaryPanel() {
    // A child of the client area rather than of the tab page, so that it can lie over the tab
    // control. It has to be raised above that sibling, and it needs its own filled background or
    // the controls beneath would show through.
    Panel2 = new QFrame(centralWidget());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->setAutoFillBackground(true);
    QPalette pal = Panel2->palette();
    pal.setColor(QPalette::Window, Panel2Colour);
    Panel2->setPalette(pal);
    m_clientAnchors->add(Panel2, QRect(740, 519, 272, 127), R | B);
    Panel2->raise();

    struct Row {
        const char16_t* caption;
        const char* captionName;
        const char* valueName;
        int top;
        bool red;
    };
    const Row rows[] = {
        {u"SEM DIFERENÇA:", "LBNomeTerminalCaption", "LBNomeTerminal", 11, false},
        {u"LIVRO SAÍDA:", "Label15Caption", "Label15", 43, false},
        {u"TOTAL  XML:", "Label18Caption", "Label18", 67, false},
        {u"DIFERENÇA:", "Label21", "Label23", 97, true},
    };
    for (const Row& r : rows) {
        const QString captionName = QString::fromLatin1(r.captionName);
        QLabel* caption =
            addLabel(Panel2, nullptr, captionName, QString::fromUtf16(r.caption), QPoint(8, r.top), L | T, 16);
        // The first row's caption is kept apart because the page has no text for it;
        // SyncFromPage() chooses between the two wordings of summaryCaption().
        if (r.top == rows[0].top)
            m_terminalCaption = caption;
        // The right edge 262 leaves 10 pixels of the 272-pixel panel free. layoutLabelPairs()
        // later fits the box to its text and keeps this edge.
        QLabel* value =
            addValueLabel(Panel2, nullptr, QString::fromLatin1(r.valueName), QPoint(8, r.top), L | T, 262, 16);
        setTextColour(value, r.red ? Red : Black);
        if (r.red) {
            setTextColour(caption, Red);
            m_valueLabels[captionName] = caption; // shown by the page when a difference is found
        }
    }
}

void TfrmPrincipal::buildStatusBar() {
    sStatusBar1 = new QStatusBar(this);
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setFixedHeight(StatusBarHeight);
    StatusPanel0 = new QLabel(sStatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("sStatusBar1Panel0"));
    StatusPanel0->setFixedWidth(500);
    StatusPanel1 = new QLabel(sStatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("sStatusBar1Panel1"));
    StatusPanel1->setMinimumWidth(50);
    // The first panel keeps its 500 pixels and the second takes the rest of the bar through its
    // stretch factor, so a long text in one does not push the other away.
    sStatusBar1->addWidget(StatusPanel0);
    sStatusBar1->addWidget(StatusPanel1, 1);
    setStatusBar(sStatusBar1);
}

QString TfrmPrincipal::summaryCaption(bool differenceShown) {
    return differenceShown ? QStringLiteral("COM DIFERENÇA:") : QStringLiteral("SEM DIFERENÇA:");
}

// Returns null for an unknown name, and SyncFromPage() then skips it, so the page may hold labels
// that this window does not show.
QLabel* TfrmPrincipal::valueLabel(const QString& name) const {
    const auto it = m_valueLabels.find(name);
    return it == m_valueLabels.end() ? nullptr : it->second;
}

void TfrmPrincipal::addLabelPair(const QString& caption, const QString& value, Anchors* anchors) {
    LabelPair pair;
    pair.caption = findChild<QLabel*>(caption);
    pair.value = findChild<QLabel*>(value);
    // A name without a label is passed over silently: a renamed label keeps working but is no
    // longer laid out with its partner.
    if (!pair.caption || !pair.value)
        return;
    pair.anchors = anchors;
    // Anchored labels give their design rectangle, not their present one, which may already be
    // moved by the window's size. Labels without anchors have only their geometry.
    pair.captionPlace = anchors ? anchors->design(pair.caption) : pair.caption->geometry();
    pair.valuePlace = anchors ? anchors->design(pair.value) : pair.value->geometry();
    // The size before any shrinking. Each layout starts from it again, so the font grows back when
    // a long value becomes short.
    pair.pixels = pair.value->font().pixelSize();
    m_labelPairs.push_back(pair);
}

void TfrmPrincipal::layoutLabelPairs() {
    const auto textWidth = [](const QLabel* label) {
        return label->fontMetrics().horizontalAdvance(label->text()) + 2;
    };
    // On the page, the pairs of one line from right to left: a value never reaches the caption of
    // the pair on its right, a caption never reaches its value. (The window is never narrower than
    // designed, so designed places are the tightest.)
    std::vector<LabelPair*> order;
    for (LabelPair& p : m_labelPairs)
        order.push_back(&p);
    // Sorts by line from top to bottom and within a line from right to left, because each pair's
    // limit is the caption just placed to its right.
    std::stable_sort(order.begin(), order.end(), [](const LabelPair* a, const LabelPair* b) {
        return a->valuePlace.top() != b->valuePlace.top() ? a->valuePlace.top() < b->valuePlace.top()
                                                          : a->valuePlace.right() > b->valuePlace.right();
    });
    int lineTop = -1, limit = 0; // the left edge of the caption placed last on the line
    // Pairs from the panels may be sorted in between those of the page, but they touch neither
    // lineTop nor limit, so they do not disturb a line of the page.
    for (LabelPair* pair : order) {
        LabelPair& p = *pair;
        const int gap = p.value->fontMetrics().averageCharWidth();
        if (p.anchors) {
            // A new top starts a new line, as from 293 to 473. The largest int as limit leaves the
            // line's rightmost value where it was designed.
            if (p.valuePlace.top() != lineTop) {
                lineTop = p.valuePlace.top();
                limit = std::numeric_limits<int>::max();
            }
            QRect value = p.valuePlace;
            // With a limit of 634 and a gap of 6, a value ending at 630 is too close, since 636 is
            // not below 634. It moves to end at 627, which leaves the 6 pixels 628 to 633 free
            // before the caption.
            if (value.right() + gap >= limit)
                value.moveRight(limit - gap - 1);
            // The right edge stays and the left follows the text: ending at 627 with a width of
            // 50, the value starts at 578. The caption below is tested against this new left edge,
            // so the value has to be settled first.
            value.setLeft(value.right() - textWidth(p.value) + 1);
            QRect caption = p.captionPlace;
            caption.setWidth(textWidth(p.caption));
            // A right-aligned caption such as Label3 keeps its designed right edge when its width
            // changes; the others keep their left edge.
            if (p.caption->alignment().testFlag(Qt::AlignRight))
                caption.moveRight(p.captionPlace.right());
            if (caption.right() + gap >= value.left())
                caption.moveRight(value.left() - gap - 1);
            // Changes the anchors' design and leaves the pair's recorded places alone. Each pass
            // thus starts from the original layout, and shifts do not add up from one sync to the
            // next.
            p.anchors->setDesign(p.value, value);
            p.anchors->setDesign(p.caption, caption);
            limit = caption.left();
            continue;
        }
        // A panel of fixed width: the pair's font shrinks until caption, gap and value fit.
        const int room = p.valuePlace.right() - p.captionPlace.left() + 1;
        // Caption and value shrink together, one pixel at a time from the recorded size. At 8
        // pixels the loop ends even if the texts still do not fit.
        for (int pixels = p.pixels; pixels >= 8; --pixels) {
            for (QLabel* label : {p.caption, p.value}) {
                QFont f = label->font();
                f.setPixelSize(pixels);
                label->setFont(f);
            }
            if (textWidth(p.caption) + gap + textWidth(p.value) <= room)
                break;
        }
        // Taken after the loop, because the height depends on the font size chosen there. The
        // value is then placed from its recorded right edge leftwards.
        const int height = p.value->fontMetrics().height() + 1;
        p.caption->setGeometry(p.captionPlace.left(), p.captionPlace.top(), textWidth(p.caption), height);
        const int valueWidth = textWidth(p.value);
        p.value->setGeometry(p.valuePlace.right() - valueWidth + 1, p.valuePlace.top(), valueWidth, height);
    }
}

// --- showing the page's state ---------------------------------------------------------------------

void TfrmPrincipal::SyncFromPage(bool gridsNow) {
    // Up for the whole pass, because setText(), setDate() and setCurrentIndex() send the same
    // signals as the user's input and the handlers would write half-synced state back. It goes
    // down on the last line, so an early return in between would leave the inputs without effect.
    m_syncingInputs = true;
    // Without this the models' own timers bring the grid changes. Status() asks for that, so a run
    // that reports often does not redraw its grids at every report.
    if (gridsNow) {
        m_grid1Model->flush();
        m_grid2Model->flush();
    }
    applyColumnWidths(StringGrid1, m_page.view.StringGrid1, m_grid1Widths);
    applyColumnWidths(StringGrid2, m_page.view.StringGrid2, m_grid2Widths);

    // The loop goes by the page's labels, so a text or visibility set directly on one of these
    // widgets lasts only until the next sync.
    for (auto& [name, pageLabel] : m_page.view.Labels()) {
        if (QLabel* label = valueLabel(name)) {
            if (label->text() != pageLabel->Caption)
                label->setText(pageLabel->Caption);
            label->setVisible(pageLabel->Visible);
        }
    }
    // The terminal's caption says what the panel shows below it.
    const bool differenceShown = m_page.view.Label23.Visible;
    if (m_terminalCaption && m_terminalCaption->text() != summaryCaption(differenceShown))
        m_terminalCaption->setText(summaryCaption(differenceShown));
    // Must follow the text changes above, since the places are measured from the texts.
    layoutLabelPairs();
    syncMemo();
    // An equal text is left alone, because setText() would move the cursor to the end and clear
    // the undo history while the user is typing.
    if (Edit1->text() != m_page.input.folder())
        Edit1->setText(m_page.input.folder());
    // An invalid date on the page leaves the box as it is, and an equal one is not set again.
    if (m_page.input.DTi.isValid() && DTi->date() != m_page.input.DTi)
        DTi->setDate(m_page.input.DTi);
    if (m_page.input.DTf.isValid() && DTf->date() != m_page.input.DTf)
        DTf->setDate(m_page.input.DTf);
    // Needed besides the date handler, because boxes whose dates did not change send no signal,
    // and a newly built tab would then have no period.
    if (m_auditTab)
        m_auditTab->followPeriod(DTi->date(), DTf->date());

    m_fileListModel->refresh();
    // Read after the refresh and checked against the new row count, since the index may point past
    // the end of a list that became shorter. An index of -1 leaves the view's current item alone.
    const int fileIndex = m_page.view.FileListBox1.ItemIndex;
    if (fileIndex >= 0 && fileIndex < m_fileListModel->rowCount())
        FileListBox1->setCurrentIndex(m_fileListModel->index(fileIndex));

    m_terminalModel->refresh();
    // Only after the refresh is it known whether row 0 exists; an empty list has none. The span is
    // set only when it is not already in place, as this runs at every sync.
    if (m_terminalModel->rowCount() > 0 && DBGrid1->columnSpan(0, 0) != 2)
        DBGrid1->setSpan(0, 0, 1, 2); // "Todos os terminais" across both columns
    // TerminalList::All gives row 0 and entry 4 gives row 5. An entry outside the refreshed list
    // changes nothing in the view.
    const int terminal = TerminalModel::rowOfEntry(m_dm.DSTerminal.current);
    if (terminal >= 0 && terminal < m_terminalModel->rowCount() && DBGrid1->currentIndex().row() != terminal)
        DBGrid1->setCurrentIndex(m_terminalModel->index(terminal, 0));

    StatusPanel0->setText(m_page.view.StatusPanel0);
    StatusPanel1->setText(m_page.view.StatusPanel1);
    // Either flag keeps the controls off, so a sync called from the middle of an operation does
    // not switch them on again.
    setRunControlsEnabled(!m_page.view.Running && !m_operationRunning);
    m_syncingInputs = false;
}

void TfrmPrincipal::syncMemo() {
    const QStringList& lines = m_page.view.Memo1;
    const bool appended =
        lines.size() >= m_memoLines && (m_memoLines == 0 || lines.at(m_memoLines - 1) == m_memoLastLine);
    // A log line is one line: control characters of its texts (a terminal's name) shown escaped.
    if (!appended) {
        QStringList shown;
        shown.reserve(lines.size());
        for (const QString& line : lines)
            shown.append(textescape::escapeControls(line));
        Memo1->setPlainText(shown.join(QLatin1Char('\n')));
    } else {
        for (qsizetype i = m_memoLines; i < lines.size(); ++i)
            Memo1->appendPlainText(textescape::escapeControls(lines.at(i)));
    }
    m_memoLines = lines.size();
    // Kept as the page has it, not escaped, because the next call compares it with the page's own
    // line.
    m_memoLastLine = lines.isEmpty() ? QString() : lines.constLast();
}

void TfrmPrincipal::setRunControlsEnabled(bool enabled) {
    // A terminal, a period or a folder changed in the middle of a run would mix two runs' figures.
    for (QWidget* w :
         std::initializer_list<QWidget*>{Button3, SpeedButton1, Button2, SpeedButton2, DBGrid1, DTi, DTf, Edit1})
        w->setEnabled(enabled);
    if (Reports)
        Reports->setEnabled(enabled);
    // Grants the request that FocusDTi() noted while the box was disabled. It must come after the
    // loop that enables the controls, and the flag goes down so that it happens once.
    if (enabled && m_focusDTiPending) {
        m_focusDTiPending = false;
        DTi->setFocus();
    }
}

void TfrmPrincipal::runPageOperation(void (NfcePage::*operation)()) {
    // An operation can let the event loop run, so a second click or a close may arrive in the
    // middle of it. A nested operation is refused here, and so is any operation after the close.
    if (m_operationRunning || m_closed)
        return;
    m_operationRunning = true;
    setRunControlsEnabled(false);
    // An exception must not pass out of a slot into Qt's event loop. Caught here, it still reaches
    // the lines below, which lower the flag and bring the controls back.
    try {
        (m_page.*operation)();
    } catch (const std::exception& e) {
        if (!m_closed)
            ShowApplicationError(e);
    }
    // Goes down before SyncFromPage(), which reads it to decide whether the controls are enabled.
    // The other way round they would stay disabled until some later sync.
    m_operationRunning = false;
    if (m_closed) {
        // "Sair" during the operation: the program ends now that the operation has stopped; the
        // data module's connections close as it goes.
        QCoreApplication::quit();
        return;
    }
    SyncFromPage();
    m_bridgeTab->setBridges(m_page.view.Bridges); // once per operation: the run's bridge, or none
}

// --- handlers -------------------------------------------------------------------------------------

void TfrmPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again, for example after the window was minimised, but FormShow() is to run
    // once. The flag is set before the call, so a show event arriving during FormShow() does not
    // start it again.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmPrincipal::FormShow() {
    vBuildApp = dottedBuildDigits(vBuildApp);
    setWindowTitle(QStringLiteral("KERU VEXILO v ") + vBuildApp);
    PageControl1->setCurrentWidget(TabSheet2);
    // The page receives today's date and sets up its state; the sync that follows brings whatever
    // it set into the widgets.
    Guarded([this] { m_page.Show(QDate::currentDate()); });
    SyncFromPage();
}

void TfrmPrincipal::BitBtn2Click() {
    // Asks the page to stop before the window closes. close() then runs closeEvent(), which does
    // the rest whether or not an operation is running.
    m_page.Cancel();
    close();
}

void TfrmPrincipal::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, also in the middle of a run: the run stops at its
    // next check of the page's cancel flag, and nothing shows again meanwhile (the status window shown
    // again would keep the program alive with no window to close).
    m_closed = true;
    if (m_operationRunning)
        m_page.Cancel();
    // Saved while the window is still on the screen and its views exist, so the size, place and
    // column widths are those the user sees at the end.
    rememberLayout();
    // The status window may not exist, hence the null test.
    if (frmStatus)
        frmStatus->hide();
    event->accept();
}

void TfrmPrincipal::rememberLayout() const {
    windowmemory::saveGeometry(*this);
    // Stored under the object name, the same key that makeGrid() reads at the next start. Only the
    // fitter's user widths are kept; the page's starting widths are not.
    for (QTableView* view : {StringGrid1, StringGrid2})
        if (const auto* fitter = view->findChild<ColumnFitter*>())
            windowmemory::saveColumnWidths(view->objectName(), fitter->userWidths());
}

// The four handlers from here on differ only in the page method they name; the guard against a
// second run, the error dialog and the final sync come from runPageOperation().
void TfrmPrincipal::Button3Click() {
    runPageOperation(&NfcePage::Button3Click);
}

void TfrmPrincipal::SpeedButton1Click() {
    runPageOperation(&NfcePage::SpeedButton1Click);
}

void TfrmPrincipal::Button2Click() {
    runPageOperation(&NfcePage::Button2Click);
}

void TfrmPrincipal::SpeedButton2Click() {
    runPageOperation(&NfcePage::SpeedButton2Click);
}

// --- PageHost -------------------------------------------------------------------------------------

void TfrmPrincipal::ShowMessage(const QString& text) {
    if (m_closed)
        return; // the window is gone and the program is ending
    // The dialog holds up the operation that called it, so the widgets are brought up to date
    // first and the user reads the message beside the current figures.
    SyncFromPage();
    Dialogs::instance().Message(this, text, ApplicationTitle(), Dialogs::Icon::None);
}

void TfrmPrincipal::ShowStopMessage(const QString& text) {
    SyncFromPage();
    Dialogs::instance().Message(this, text, ApplicationTitle(), Dialogs::Icon::Error);
}

void TfrmPrincipal::MessageBox(const QString& text, const QString& caption, Icon icon) {
    if (m_closed)
        return; // "Processo cancelado pelo usuário!" after "Sair": the user asked for the end
    SyncFromPage();
    // Translates the page's icon into the dialogs' own type. Starting from None, a value that no
    // case names shows a message without an icon.
    Dialogs::Icon i = Dialogs::Icon::None;
    switch (icon) {
    case Icon::Error:
        i = Dialogs::Icon::Error;
        break;
    case Icon::Information:
        i = Dialogs::Icon::Information;
        break;
    case Icon::Warning:
        i = Dialogs::Icon::Warning;
        break;
    case Icon::None:
        break;
    }
    Dialogs::instance().Message(this, text, caption, i);
}

void TfrmPrincipal::ShowError(const QString& text) {
    if (m_closed)
        return;
    // Flushes the grids and labels before the dialog opens, so the window shows how far the
    // operation got when the error came.
    SyncFromPage();
    ShowApplicationError(text);
}

void TfrmPrincipal::Status(const QString& text) {
    // After the close the caller's text is replaced by an empty one and the widgets are left
    // alone, although the operation may go on calling until it sees the cancel flag.
    if (m_closed) {
        ::Status(QString());
        return;
    }
    SyncFromPage(false); // the grids follow from the event loop, a few times a second
    ::Status(text);
}

bool TfrmPrincipal::OpenFile(const QString& initialDir, QString* chosenPath) {
    const QString path = Dialogs::instance().OpenFile(this, QString(), initialDir, QString());
    // An empty path means that nothing was chosen: the result is false and *chosenPath keeps its
    // value. A caller that does not want the path may pass null.
    if (path.isEmpty())
        return false;
    if (chosenPath)
        *chosenPath = path;
    return true;
}

void TfrmPrincipal::Repaint() {
    SyncFromPage();
    // repaint() paints at once, where update() would wait for the event loop. The new state is
    // therefore visible even while the calling operation keeps the loop from running.
    repaint();
}

void TfrmPrincipal::FocusDTi() {
    // A disabled control takes no focus: during an operation it waits for the inputs to come back.
    if (DTi->isEnabled())
        DTi->setFocus();
    else
        m_focusDTiPending = true;
}

// Makes no sync of its own, so the widgets here keep their state until the next call that syncs,
// such as Status() or Repaint().
void TfrmPrincipal::Progress(const ProgressInfo& info) {
    ::StatusProgress(info);
}
