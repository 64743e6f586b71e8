/*
 * Shows a db::ProfileForm as a two-page dialog and feeds the user's actions back to it. Text in a
 * box is copied to the form's inputs as it changes; clicks, grid moves and keys call one of the
 * form's operations inside act(), after which showState() copies inputs and view back to the
 * controls. The form reaches the user through Host, which refreshes the controls before it opens a
 * dialog or moves the focus. An event filter on the application sees key presses first, so Enter
 * and Esc follow the form and not Qt's dialog defaults.
 */
#include "app/TFrMultEmp.h"
#include "app/WidgetStyle.h"

#include "app/Dialogs.h"
#include "app/ProfileListModel.h"
#include "db/DataModule.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QValidator>

bool vConexaoKeruOk = false;

namespace {

const QColor Navy(0, 0, 128);
const QColor Red(255, 0, 0);

// Turns what is typed into upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // The text is rewritten in place and always accepted, so no key is refused: "loja 1"
        // becomes "LOJA 1".
        input = input.toUpper();
        return Acceptable;
    }
};

bool isEnterKey(int key) {
    // Qt gives the main Enter key and the keypad's different codes.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

db::ProfileForm::Key formKey(int key) {
    if (isEnterKey(key))
        return db::ProfileForm::Key::Enter;
    return key == Qt::Key_Escape ? db::ProfileForm::Key::Escape : db::ProfileForm::Key::Other;
}

Dialogs::Icon dialogIcon(db::ProfileFormHost::Icon icon) {
    return icon == db::ProfileFormHost::Icon::Error ? Dialogs::Icon::Error : Dialogs::Icon::Information;
}

// Sets a box's text only when it differs, so that a box the form did not change keeps its cursor
// and its undo history.
void setBoxText(QLineEdit* box, const QString& text) {
    if (box->text() != text)
        box->setText(text);
}

} // namespace

// The form's way to the user: the application's dialogs, with this form's controls brought up to
// date first.
class TFrMultEmp::Host : public db::ProfileFormHost {
public:
    explicit Host(TFrMultEmp& window) : m_window(window) {}

    void Message(const QString& text, const QString& caption, Icon icon) override {
        // act() refreshes only once the operation has returned. When the form calls this in the
        // middle of one, the dialog would otherwise open over controls that still show the earlier
        // state.
        m_window.showState();
        Dialogs::instance().Message(&m_window, text, caption, dialogIcon(icon));
    }
    bool Confirm(const QString& text, const QString& caption, Icon icon) override {
        m_window.showState();
        return Dialogs::instance().Confirm(&m_window, text, caption, dialogIcon(icon));
    }
    QString OpenFile(const QString& title, const QString& initialDir, const QString& defaultSuffix) override {
        m_window.showState();
        return Dialogs::instance().OpenFile(&m_window, title, initialDir, defaultSuffix);
    }
    void Focus(Control control) override {
        // A disabled control does not take the focus, so the view's page and enabled flags have to
        // be applied first; Button4, for example, starts out disabled.
        m_window.showState();
        switch (control) {
        case Control::CompanyName:
            m_window.DBEdit1->setFocus();
            break;
        case Control::AccessCode:
            m_window.Edit3->setFocus();
            break;
        case Control::ChangeButton:
            m_window.Button4->setFocus();
            break;
        }
    }
    void ConnectionStarting() override {
        m_window.showState();
        // repaint() draws at once, so the wait labels are on screen even if the event loop does
        // not run before the connection starts.
        m_window.Label3->repaint();
        m_window.Label4->repaint();
        // Reset for each attempt, so an earlier success does not count for this one.
        vConexaoKeruOk = false;
    }
    void Connected() override {
        m_window.showState();
        // Set before accept(), whose signals may run code that reads the flag.
        vConexaoKeruOk = true;
        m_window.accept();
    }
    void EndProgram() override { Dialogs::instance().ExitProcess(0); }

private:
    TFrMultEmp& m_window;
};

// m_host has to be declared before m_form, as members are built in declaration order and the form
// is given *m_host. Destruction runs the other way, so the host outlives the form. Host only
// stores the window reference here, because the window is still being built.
TFrMultEmp::TFrMultEmp(TDM& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_host(std::make_unique<Host>(*this)), m_form(dm.IbConexaoNFe, *m_host) {
    setObjectName(QStringLiteral("FrMultEmp"));
    setWindowTitle(ApplicationTitle());
    setFont(tahoma(11));
    setFixedSize(602, 312);
    setModal(true);

    // The model refers to the form's own row vector and takes no copy; showState() resets it when
    // the list revision changes.
    m_model = new ProfileListModel(m_form.view().rows, this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 602, 312);
    // Created without a parent because addTab() hands the page over to the tab widget.
    TabConexao = new QWidget();
    TabConexao->setObjectName(QStringLiteral("TabConexao"));
    TabConfigurar = new QWidget();
    TabConfigurar->setObjectName(QStringLiteral("TabConfigurar"));
    PageControl1->addTab(TabConexao, QStringLiteral("Conexão"));
    PageControl1->addTab(TabConfigurar, QStringLiteral("Configurar"));
    // Both pages must be built before showState() runs, since it uses the controls of both
    // whichever page is shown.
    buildConnectionPage();
    buildConfigurationPage();
    showPage(TabConexao);
    showState();

    // Subtracting the window's own centre turns the screen's centre into a top-left corner. On a
    // free area of 1920 x 1040 at the origin the centres are (959, 519) and (300, 155), so the
    // window goes to (659, 364).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    qApp->installEventFilter(this); // the form sees every key before its controls do
}

TFrMultEmp::~TFrMultEmp() {
    // The destructor body runs before the members are destroyed, so no key reaches the filter once
    // m_form is gone.
    qApp->removeEventFilter(this);
}

void TFrMultEmp::buildConnectionPage() {
    DBGrid1 = new QTableView(TabConexao);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    DBGrid1->setGeometry(0, 0, PageControl1->width() - 4, 217);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DBGrid1->setColumnWidth(0, 41);
    DBGrid1->setColumnWidth(1, 370);
    // The selection model is created by setModel(), so this connection must come after it; setting
    // another model would leave the connection on the old one.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // showState() also moves the grid's current row. Comparing with the view's row
                // keeps that from calling Select() again for a row the form already has.
                if (current.isValid() && current.row() != m_form.view().current)
                    act([this, row = current.row()] { m_form.Select(row); });
            });
    // The first click of the pair has already made the row current, so the connection is for the
    // row under the mouse.
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { Guarded([this] { BTConectarClick(); }); });

    const auto makeButton = [this](const QString& name, const QString& text, const QRect& r) {
        auto* b = new QPushButton(text, TabConexao);
        b->setObjectName(name);
        b->setGeometry(r);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press
        // one; here Enter belongs to the form.
        b->setAutoDefault(false);
        setTextColour(b, Navy);
        return b;
    };
    Button2 = makeButton(QStringLiteral("Button2"), QStringLiteral("C&onfigurar"), QRect(7, 239, 75, 32));
    BTCancelarMEmp = makeButton(QStringLiteral("BTCancelarMEmp"), QStringLiteral("&Cancelar"), QRect(418, 239, 72, 32));
    BTConectar = makeButton(QStringLiteral("BTConectar"), QStringLiteral("Co&nectar >>"), QRect(499, 239, 87, 32));
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(BTCancelarMEmp, &QPushButton::clicked, this, [this] { Guarded([this] { BTCancelarMEmpClick(); }); });
    connect(BTConectar, &QPushButton::clicked, this, [this] { Guarded([this] { BTConectarClick(); }); });

    const auto makeWaitLabel = [this](const QString& name, const QString& text, QPoint at) {
        auto* l = new QLabel(text, TabConexao);
        l->setObjectName(name);
        l->setFont(tahoma(11, true));
        setTextColour(l, Red);
        l->setGeometry(at.x(), at.y(), 250, 16);
        // Hidden until the view's waitShown asks for the label in showState().
        l->hide();
        return l;
    };
    Label3 = makeWaitLabel(QStringLiteral("Label3"), QStringLiteral("Aguarde..."), QPoint(156, 239));
    Label4 = makeWaitLabel(QStringLiteral("Label4"), QStringLiteral("Conectando ao banco de dados"), QPoint(156, 258));
}

void TFrMultEmp::buildConfigurationPage() {
    Label5 = new QLabel(QStringLiteral("Senha:"), TabConfigurar);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->move(27, 29);
    Edit3 = new QLineEdit(TabConfigurar);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setEchoMode(QLineEdit::Password);
    Edit3->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // masked with "*"
    Edit3->setGeometry(64, 24, 121, 21);
    // From here on the typed code is in the form's inputs at each change, so Edit3KeyDown() needs
    // to pass only the key.
    bindBox(Edit3, &db::ProfileForm::Inputs::accessCode);

    buildEditingPanel();

    const auto makeButton = [this](const QString& name, const QString& text, QPoint at, bool enabled) {
        auto* b = new QPushButton(text, TabConfigurar);
        b->setObjectName(name);
        b->setGeometry(at.x(), at.y(), 75, 25);
        b->setAutoDefault(false);
        // A starting state only: showState(), at the end of the constructor, sets the flag again
        // from the view.
        b->setEnabled(enabled);
        return b;
    };
    Button3 = makeButton(QStringLiteral("Button3"), QStringLiteral("Incluir"), QPoint(112, 244), false);
    Button4 = makeButton(QStringLiteral("Button4"), QStringLiteral("Altera"), QPoint(192, 244), false);
    Button5 = makeButton(QStringLiteral("Button5"), QStringLiteral("Excluir"), QPoint(272, 244), false);
    Button6 = makeButton(QStringLiteral("Button6"), QStringLiteral("Voltar"), QPoint(352, 244), true);
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { Guarded([this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { Guarded([this] { Button5Click(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { Guarded([this] { Button6Click(); }); });
}

void TFrMultEmp::buildEditingPanel() {
    Panel1 = new QFrame(TabConfigurar);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(27, 48, 540, 177);
    // A disabled panel disables everything inside it, whatever a control's own flag says. Button7,
    // for example, can be used only when both the panel and the button are enabled.
    Panel1->setEnabled(false);

    const auto addLabel = [this](const QString& name, const QString& text, QPoint at) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(name);
        l->move(at);
    };
    const auto addBox = [this](const QString& name, const QRect& r) {
        auto* box = new QLineEdit(Panel1);
        box->setObjectName(name);
        box->setGeometry(r);
        box->setReadOnly(true); // typing does not start editing by itself
        return box;
    };
    addLabel(QStringLiteral("Label1"), QStringLiteral("Razão Social"), QPoint(8, 8));
    DBEdit1 = addBox(QStringLiteral("DBEdit1"), QRect(8, 24, 217, 21));
    DBEdit1->setValidator(new UpperCaseValidator(DBEdit1));
    addLabel(QStringLiteral("Label7"), QStringLiteral("IP"), QPoint(8, 48));
    DBEdit4 = addBox(QStringLiteral("DBEdit4"), QRect(8, 64, 122, 21));
    addLabel(QStringLiteral("Label2"), QStringLiteral("Caminho KERU"), QPoint(136, 48));
    DBEdit2 = addBox(QStringLiteral("DBEdit2"), QRect(136, 64, 364, 21));
    addLabel(QStringLiteral("Label8"), QStringLiteral("IP"), QPoint(8, 88));
    DBEdit5 = addBox(QStringLiteral("DBEdit5"), QRect(8, 104, 122, 21));
    addLabel(QStringLiteral("Label6"), QStringLiteral("Caminho NFC-e"), QPoint(136, 88));
    DBEdit3 = addBox(QStringLiteral("DBEdit3"), QRect(136, 104, 364, 21));
    // textChanged carries the text after validation, so what is typed in DBEdit1 reaches the form
    // in upper case.
    bindBox(DBEdit1, &db::ProfileForm::Inputs::razao);
    bindBox(DBEdit4, &db::ProfileForm::Inputs::keruIp);
    bindBox(DBEdit2, &db::ProfileForm::Inputs::keruDb);
    bindBox(DBEdit5, &db::ProfileForm::Inputs::frenteIp);
    bindBox(DBEdit3, &db::ProfileForm::Inputs::frenteDb);

    const auto addLocate = [this](const QString& name, int top) {
        auto* b = new QToolButton(Panel1);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setToolTip(QStringLiteral("Localizar banco de dados do KERU"));
        b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        b->setGeometry(506, top, 26, 21);
        return b;
    };
    // The tops are those of the path boxes, 64 for DBEdit2 and 104 for DBEdit3, so each button
    // stands beside the box of the database it locates.
    sSpeedButton4 = addLocate(QStringLiteral("sSpeedButton4"), 64);
    sSpeedButton1 = addLocate(QStringLiteral("sSpeedButton1"), 104);
    connect(sSpeedButton4, &QToolButton::clicked, this, [this] { Guarded([this] { sSpeedButton4Click(); }); });
    connect(sSpeedButton1, &QToolButton::clicked, this, [this] { Guarded([this] { sSpeedButton1Click(); }); });

    Button7 = new QPushButton(QStringLiteral("Ok"), Panel1);
    Button7->setObjectName(QStringLiteral("Button7"));
    Button7->setGeometry(365, 136, 75, 25);
    Button8 = new QPushButton(QStringLiteral("Cancelar"), Panel1);
    Button8->setObjectName(QStringLiteral("Button8"));
    Button8->setGeometry(446, 136, 75, 25);
    for (QPushButton* b : {Button7, Button8}) {
        b->setAutoDefault(false);
        b->setEnabled(false);
    }
    connect(Button7, &QPushButton::clicked, this, [this] { Guarded([this] { Button7Click(); }); });
    connect(Button8, &QPushButton::clicked, this, [this] { Guarded([this] { Button8Click(); }); });
}

// --- binding ----------------------------------------------------------------------------------------

void TFrMultEmp::bindBox(QLineEdit* box, QString db::ProfileForm::Inputs::*field) {
    // The pointer to member lets one function serve all six boxes. The signal also fires when
    // showState() sets a text, which then goes back to the same field.
    connect(box, &QLineEdit::textChanged, this, [this, field](const QString& text) { m_form.inputs().*field = text; });
}

void TFrMultEmp::showPage(QWidget* page) {
    QWidget* other = page == TabConexao ? TabConfigurar : TabConexao;
    // The wanted page is shown and made current before the other is hidden. In the opposite order
    // the tab bar could be left with no visible tab, or choose a current page by itself. With a
    // single tab visible, the user cannot switch pages by clicking.
    PageControl1->setTabVisible(PageControl1->indexOf(page), true);
    PageControl1->setCurrentWidget(page);
    PageControl1->setTabVisible(PageControl1->indexOf(other), false);
}

void TFrMultEmp::act(const std::function<void()>& operation) {
    // A destructor does the refresh because it also runs while an exception unwinds. showState()
    // must therefore not throw: an exception leaving the destructor would end the program.
    struct ShowAfter {
        TFrMultEmp& form;
        ~ShowAfter() { form.showState(); }
    } showAfter{*this};
    operation();
}

void TFrMultEmp::showState() {
    const db::ProfileForm::View& view = m_form.view();
    const db::ProfileForm::Inputs& inputs = m_form.inputs();
    QWidget* page = view.page == db::ProfileForm::Page::Connection ? TabConexao : TabConfigurar;
    // This function can run several times within one operation, from Host and then from act(), so
    // the page is switched only when it differs.
    if (PageControl1->currentWidget() != page)
        showPage(page);

    // A changed revision stands for a changed list, without comparing rows. The reset clears the
    // grid's current index, so it has to come before the current row is set below.
    if (m_shownListRevision != view.listRevision) {
        m_shownListRevision = view.listRevision;
        m_model->reload();
    }
    // A negative row leaves the grid as it is. With the view on row 2 and the grid on 0, the grid
    // moves to 2, and the currentRowChanged handler finds both equal and does nothing.
    if (view.current >= 0 && DBGrid1->currentIndex().row() != view.current)
        DBGrid1->setCurrentIndex(m_model->index(view.current, 0));
    Label3->setText(view.waitText);
    Label4->setText(view.connectText);
    Label3->setVisible(view.waitShown);
    Label4->setVisible(view.waitShown);
    // The list type is spelled out because the three pointers have different types.
    for (QWidget* w : std::initializer_list<QWidget*>{BTConectar, Button2, DBGrid1})
        w->setEnabled(!view.connecting);

    // This goes one way: once the form is unlocked, the password label and box are hidden and
    // nothing here shows them again.
    if (!view.locked) {
        Label5->hide();
        Edit3->hide();
    }
    setBoxText(Edit3, inputs.accessCode);
    Panel1->setEnabled(view.panelEnabled);
    const std::pair<QLineEdit*, const QString*> boxes[] = {{DBEdit1, &inputs.razao},
                                                           {DBEdit4, &inputs.keruIp},
                                                           {DBEdit2, &inputs.keruDb},
                                                           {DBEdit5, &inputs.frenteIp},
                                                           {DBEdit3, &inputs.frenteDb}};
    // Read-only is separate from the panel's flag: with the panel enabled and fieldsEditable
    // false, text can be selected and copied but not changed.
    for (const auto& [box, text] : boxes) {
        setBoxText(box, *text);
        box->setReadOnly(!view.fieldsEditable);
    }
    Button3->setEnabled(view.incluirEnabled);
    Button4->setEnabled(view.alteraEnabled);
    Button5->setEnabled(view.excluirEnabled);
    Button6->setEnabled(view.voltarEnabled);
    Button7->setEnabled(view.okEnabled);
    Button8->setEnabled(view.cancelarEnabled);
}

bool TFrMultEmp::connectionPageShown() const {
    return PageControl1->currentWidget() == TabConexao;
}

void TFrMultEmp::selectRow(int row) {
    act([this, row] { m_form.Select(row); });
    // The form may settle on another row, so the grid follows only a row it accepted: for row 3
    // with the form staying on 1, nothing more happens here.
    if (row >= 0 && row == m_form.view().current)
        DBGrid1->setCurrentIndex(m_model->index(row, 0)); // selects the row again, as a click does
}

// --- handlers ---------------------------------------------------------------------------------------

void TFrMultEmp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event comes each time the window appears again, but FormShow() is for the first. The
    // flag is set beforehand, so neither a failure nor a nested show event runs it twice.
    if (!m_shownOnce) {
        m_shownOnce = true;
        Guarded([this] { FormShow(); });
    }
}

// The handlers from here on share one shape, a single form operation inside act(). They let
// exceptions through; the signal connections and event handlers add Guarded() around them, so a
// direct caller has to deal with a failure itself.
void TFrMultEmp::FormShow() {
    act([this] { m_form.Show(); });
}

void TFrMultEmp::BTConectarClick() {
    act([this] { m_form.Connect(); });
}

void TFrMultEmp::BTCancelarMEmpClick() {
    act([this] { m_form.CancelConnection(); });
}

void TFrMultEmp::Button2Click() {
    act([this] { m_form.Configure(); });
}

void TFrMultEmp::Button6Click() {
    act([this] { m_form.Back(); });
}

void TFrMultEmp::Edit3KeyDown(int key) {
    if (formKey(key) == db::ProfileForm::Key::Other)
        return; // typing: the box's text reaches the form as it changes
    act([this, key] { m_form.AccessCodeKey(formKey(key)); });
}

void TFrMultEmp::Button3Click() {
    act([this] { m_form.Incluir(); });
}

void TFrMultEmp::Button4Click() {
    act([this] { m_form.Altera(); });
}

void TFrMultEmp::Button7Click() {
    act([this] { m_form.Ok(); });
}

void TFrMultEmp::Button8Click() {
    act([this] { m_form.Cancelar(); });
}

void TFrMultEmp::Button5Click() {
    act([this] { m_form.Excluir(); });
}

void TFrMultEmp::sSpeedButton4Click() {
    act([this] { m_form.LocateKeru(); });
}

void TFrMultEmp::sSpeedButton1Click() {
    act([this] { m_form.LocateFrente(); });
}

bool TFrMultEmp::FormKeyDown(int key) {
    // Ordinary keys skip act(), so typing does not refresh all the controls at each press.
    if (formKey(key) == db::ProfileForm::Key::Other)
        return m_form.FormKey(db::ProfileForm::Key::Other); // any other key goes on to the controls
    bool handled = true; // Enter and Esc of the connection page are handled also when they fail
    // Guarded() is outermost, so act() has already brought the controls up to date when an
    // exception reaches it.
    Guarded([this, key, &handled] { act([this, key, &handled] { handled = m_form.FormKey(formKey(key)); }); });
    return handled;
}

bool TFrMultEmp::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application and receives the events of all its objects, so everything
    // but key presses leaves at once.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt delivers a key first to the window object, which is no QWidget; the failed cast skips it,
    // so one press is not handled twice. A dialog opened over this form has its own window() and
    // keeps its keys.
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    // A key that a control passes on comes here again for each parent; the form's handlers act on
    // Enter and Esc of the connection page, which never pass on, and Edit3's handler only on Edit3.
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true ends the event here: neither the control nor keyPressEvent() gets the key.
    if (FormKeyDown(key))
        return true;
    // Edit3's handler comes second, once the form has declined the key. The event then goes on, so
    // the box still receives what is typed.
    if (watched == Edit3)
        Guarded([this, key] { Edit3KeyDown(key); });
    return QDialog::eventFilter(watched, event);
}

void TFrMultEmp::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc do only what the form's own handlers do: no default button, no closing.
    if (isEnterKey(event->key()) || event->key() == Qt::Key_Escape) {
        // Reached when the form declined the key and the focused control ignored it. Accepting it
        // stops it from travelling on to a parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
