#include "app/TFrMultEmp.h"
#include "app/WidgetStyle.h"

#include "app/Dialogs.h"
#include "app/ProfileListModel.h"
#include "db/AccessCode.h"
#include "db/DataModule.h"
#include "nfce/ErrorText.h"
#include "util/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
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

#include <stdexcept>

bool vConexaoKeruOk = false;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");
const QString ErrorCaption = QStringLiteral("Erro");
const QColor Navy(0, 0, 128);
const QColor Red(255, 0, 0);

// Turns what is typed into upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// A box's text as a column value: an empty box writes NULL.
QString columnValue(const QLineEdit* box) {
    return box->text().isEmpty() ? QString() : box->text();
}

QString keruDataFolder() {
    return QFileInfo(paths::profileDb()).absolutePath() + QStringLiteral("/dados/");
}

QString frenteDataFolder() {
    return paths::keruFrente(QStringLiteral("Database")) + QDir::separator();
}

bool isEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TFrMultEmp::TFrMultEmp(TDM& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dm(dm) {
    setObjectName(QStringLiteral("FrMultEmp"));
    setWindowTitle(ApplicationTitle());
    setFont(tahoma(11));
    setFixedSize(602, 312);
    setModal(true);

    m_model = new ProfileListModel(m_rows, this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, 602, 312);
    TabConexao = new QWidget();
    TabConexao->setObjectName(QStringLiteral("TabConexao"));
    TabConfigurar = new QWidget();
    TabConfigurar->setObjectName(QStringLiteral("TabConfigurar"));
    PageControl1->addTab(TabConexao, QStringLiteral("Conexão"));
    PageControl1->addTab(TabConfigurar, QStringLiteral("Configurar"));
    buildConnectionPage();
    buildConfigurationPage();
    showPage(TabConexao);

    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    qApp->installEventFilter(this); // the form sees every key before its controls do
}

TFrMultEmp::~TFrMultEmp() {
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
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != m_current) {
                    m_current = current.row();
                    loadBoxes();
                }
            });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { Guarded([this] { BTConectarClick(); }); });

    const auto makeButton = [this](const QString& name, const QString& text, const QRect& r) {
        auto* b = new QPushButton(text, TabConexao);
        b->setObjectName(name);
        b->setGeometry(r);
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

    buildEditingPanel();

    const auto makeButton = [this](const QString& name, const QString& text, QPoint at, bool enabled) {
        auto* b = new QPushButton(text, TabConfigurar);
        b->setObjectName(name);
        b->setGeometry(at.x(), at.y(), 75, 25);
        b->setAutoDefault(false);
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

    const auto addLocate = [this](const QString& name, int top) {
        auto* b = new QToolButton(Panel1);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setToolTip(QStringLiteral("Localizar banco de dados do KERU"));
        b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        b->setGeometry(506, top, 26, 21);
        return b;
    };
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

// --- pages and state --------------------------------------------------------------------------------

void TFrMultEmp::showPage(QWidget* page) {
    QWidget* other = page == TabConexao ? TabConfigurar : TabConexao;
    PageControl1->setTabVisible(PageControl1->indexOf(page), true);
    PageControl1->setCurrentWidget(page);
    PageControl1->setTabVisible(PageControl1->indexOf(other), false);
}

bool TFrMultEmp::connectionPageShown() const {
    return PageControl1->currentWidget() == TabConexao;
}

void TFrMultEmp::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_current = row;
    DBGrid1->setCurrentIndex(m_model->index(row, 0));
    loadBoxes();
}

db::EmpresaRow TFrMultEmp::selected() const {
    if (m_current < 0 || m_current >= static_cast<int>(m_rows.size()))
        return db::EmpresaRow(); // id 0: no profile
    return m_rows[static_cast<std::size_t>(m_current)];
}

void TFrMultEmp::loadBoxes() {
    const db::EmpresaRow row = selected();
    DBEdit1->setText(row.razao);
    DBEdit4->setText(row.keru_ip);
    DBEdit2->setText(row.keru_db);
    DBEdit5->setText(row.frente_ip);
    DBEdit3->setText(row.frente_db);
}

db::EmpresaRow TFrMultEmp::rowFromBoxes() const {
    db::EmpresaRow row = selected();
    row.razao = columnValue(DBEdit1);
    row.keru_ip = columnValue(DBEdit4);
    row.keru_db = columnValue(DBEdit2);
    row.frente_ip = columnValue(DBEdit5);
    row.frente_db = columnValue(DBEdit3);
    return row;
}

void TFrMultEmp::setEditingButtons(bool editing) {
    Panel1->setEnabled(editing);
    for (QPushButton* b : {Button3, Button4, Button5, Button6})
        b->setEnabled(!editing);
    Button7->setEnabled(editing);
    Button8->setEnabled(editing);
    for (QLineEdit* box : {DBEdit1, DBEdit4, DBEdit2, DBEdit5, DBEdit3})
        box->setReadOnly(!editing);
}

void TFrMultEmp::errorDialog(const QString& text) {
    Dialogs::instance().Message(this, text, ErrorCaption, Dialogs::Icon::Error);
}

// --- handlers ---------------------------------------------------------------------------------------

void TFrMultEmp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        Guarded([this] { FormShow(); });
    }
}

void TFrMultEmp::FormShow() {
    showPage(TabConexao);
    m_profiles.open(paths::profileDb());
    m_rows = m_profiles.list();
    m_model->reload();
    m_current = -1;
    selectRow(0);
}

void TFrMultEmp::setConnecting(bool on) {
    m_connecting = on;
    for (QWidget* w : std::initializer_list<QWidget*>{BTConectar, Button2, DBGrid1})
        w->setEnabled(!on);
}

void TFrMultEmp::BTConectarClick() {
    if (m_connecting)
        return; // Enter or a double click while the attempt runs
    const db::EmpresaRow row = selected();
    if (row.id < 1) {
        Label3->setText(QStringLiteral("Caminho inválido"));
        return;
    }
    if (row.frente_db.isEmpty())
        return errorDialog(QStringLiteral("Banco de dados do NFC-e não informado! Verifique as configurações!"));
    if (row.keru_db.isEmpty())
        return errorDialog(QStringLiteral("Banco de dados do KERU não informado! Verifique as configurações!"));
    if (row.frente_ip == Loopback && !QFileInfo::exists(row.frente_db))
        return errorDialog(
            QStringLiteral("Banco de dados do NFC-e não encontrado! Verifique o caminho do arquivo e se ele existe!"));
    if (row.keru_ip == Loopback && !QFileInfo::exists(row.keru_db))
        return errorDialog(
            QStringLiteral("Banco de dados do KERU não encontrado! Verifique o caminho do arquivo e se ele existe!"));

    Label3->setText(QStringLiteral("Aguarde..."));
    Label4->setText(QStringLiteral("Conectando ao banco de dados"));
    Label3->setVisible(true);
    Label4->setVisible(true);
    Label3->repaint();
    Label4->repaint();

    vConexaoKeruOk = false;
    setConnecting(true);
    try {
        m_dm.IbConexaoNFe.close();
        m_dm.IbConexaoNFe.setDatabaseName(row.keru_ip + QLatin1Char(':') + row.keru_db);
        m_dm.IbConexaoNFe.open(); // the form answers meanwhile; the attempt ends at the connect timeout
        setConnecting(false);
    } catch (const std::exception& e) {
        setConnecting(false);
        m_dm.IbConexaoNFe.close();
        Label3->setText(QStringLiteral("Erro"));
        Label4->setText(QStringLiteral("Não foi possível conectar, VERIFIQUE!"));
        errorDialog(QStringLiteral("Erro na conexão com NFC-e, VERIFIQUE!\r\r") + errorText(e));
        return;
    }
    vConexaoKeruOk = true;
    accept();
}

void TFrMultEmp::BTCancelarMEmpClick() {
    Dialogs::instance().ExitProcess(0);
}

void TFrMultEmp::Button2Click() {
    showPage(TabConfigurar);
    if (!Edit3->isHidden()) {
        Edit3->clear();
        Edit3->setFocus();
    } else {
        Button4->setFocus();
    }
}

void TFrMultEmp::Button6Click() {
    showPage(TabConexao);
}

void TFrMultEmp::Edit3KeyDown(int key) {
    if (!isEnterKey(key) || PageControl1->currentWidget() != TabConfigurar)
        return;
    if (!AccessCode::Matches(Edit3->text()))
        return; // a wrong code changes nothing and shows nothing
    Panel1->setEnabled(true);
    Label5->hide();
    Edit3->hide();
    for (QPushButton* b : {Button3, Button4, Button5, Button6})
        b->setEnabled(true);
    Button4->setFocus();
}

void TFrMultEmp::Button3Click() {
    setEditingButtons(true);
    m_rows.push_back(db::EmpresaRow());
    m_model->reload();
    m_state = EditState::Insert;
    selectRow(static_cast<int>(m_rows.size()) - 1);
    DBEdit1->setFocus();
}

void TFrMultEmp::Button4Click() {
    if (m_state == EditState::Browse) {
        if (m_current < 0)
            throw std::runtime_error("Cannot perform this operation on an empty dataset");
        m_before = selected();
        m_state = EditState::Edit;
    }
    setEditingButtons(true);
    DBEdit1->setFocus();
}

void TFrMultEmp::Button7Click() {
    if (DBEdit1->text().isEmpty()) {
        errorDialog(QStringLiteral("O campo Razão Social e obrigatório!"));
        DBEdit1->setFocus();
        return;
    }
    setEditingButtons(false);
    Panel1->setEnabled(false);
    db::EmpresaRow row = rowFromBoxes();
    // A refused write raises here; the row then stays in editing ("Altera" resumes it).
    if (m_state == EditState::Insert)
        row.id = m_profiles.insert(row);
    else
        m_profiles.update(row);
    m_rows[static_cast<std::size_t>(m_current)] = row;
    m_state = EditState::Browse;
    m_model->reload();
    selectRow(m_current);
}

void TFrMultEmp::Button8Click() {
    setEditingButtons(false);
    Panel1->setEnabled(false);
    if (m_state == EditState::Insert && m_current >= 0) {
        m_rows.erase(m_rows.begin() + m_current);
        m_model->reload();
        m_current = -1;
        selectRow(static_cast<int>(m_rows.size()) - 1);
        if (m_rows.empty())
            loadBoxes();
    } else if (m_state == EditState::Edit && m_current >= 0) {
        m_rows[static_cast<std::size_t>(m_current)] = m_before;
    }
    m_state = EditState::Browse;
    loadBoxes();
}

void TFrMultEmp::Button5Click() {
    if (!Dialogs::instance().Confirm(this, QStringLiteral("Confirma a exclusão?"), QStringLiteral("Informação"),
                                     Dialogs::Icon::Information))
        return;
    if (m_current < 0 || m_rows.empty())
        throw std::runtime_error("Cannot perform this operation on an empty dataset");
    const db::EmpresaRow row = selected();
    if (row.id > 0 && m_state != EditState::Insert)
        m_profiles.remove(row.id);
    m_rows.erase(m_rows.begin() + m_current);
    m_state = EditState::Browse;
    m_model->reload();
    const int next = qMin(m_current, static_cast<int>(m_rows.size()) - 1);
    m_current = -1;
    selectRow(next);
    if (m_rows.empty())
        loadBoxes();
}

void TFrMultEmp::locate(QLineEdit* pathBox, QLineEdit* addressBox, const QString& title, const QString& folder) {
    const QString path = Dialogs::instance().OpenFile(this, title, folder, QStringLiteral("FDB"));
    if (path.isEmpty())
        return; // cancelled: nothing changes
    pathBox->setText(path);
    if (addressBox->text().isEmpty())
        addressBox->setText(Loopback);
}

void TFrMultEmp::sSpeedButton4Click() {
    locate(DBEdit2, DBEdit4, QStringLiteral("Localize o banco de dados do KERU"), keruDataFolder());
}

void TFrMultEmp::sSpeedButton1Click() {
    locate(DBEdit3, DBEdit5, QStringLiteral("Localize o banco de dados do KERU NFC-e"), frenteDataFolder());
}

bool TFrMultEmp::FormKeyDown(int key) {
    if (!connectionPageShown())
        return key == Qt::Key_Escape; // Esc does nothing on the configuration page
    if (isEnterKey(key)) {
        Guarded([this] { BTConectarClick(); });
        return true;
    }
    if (key == Qt::Key_Escape) { // "&Cancelar" answers Esc on this page
        Guarded([this] { BTCancelarMEmpClick(); });
        return true;
    }
    return false;
}

bool TFrMultEmp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    // A key that a control passes on comes here again for each parent; the form's handlers act on
    // Enter and Esc of the connection page, which never pass on, and Edit3's handler only on Edit3.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (FormKeyDown(key))
        return true;
    if (watched == Edit3)
        Guarded([this, key] { Edit3KeyDown(key); });
    return QDialog::eventFilter(watched, event);
}

void TFrMultEmp::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc do only what the form's own handlers do: no default button, no closing.
    if (isEnterKey(event->key()) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
