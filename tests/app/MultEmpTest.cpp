/*
 * Drives the profile selection form through real widgets and checks what a user and the rest of
 * the program would observe. Each test gets its own profile file, and the tests that need profile
 * rows write them there before the form is opened. Clicks and key presses then go to the form, and
 * results are read back from its widgets, from the recorded dialogs, from the profile file and
 * from the data module's connection. The flag vConexaoKeruOk is global, so it has to be reset
 * before an attempt whose outcome is checked. Tests that reach the configuration page must unlock
 * it first, because its buttons and panel start disabled.
 */
#include "app/TFrMultEmp.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProfileFile.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempHome.h"
#include "util/Paths.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <tuple>

#include <gtest/gtest.h>

using guitest::RecordingDialogs;

namespace {

// These four texts are compared whole, accents included. Each names its database, which is how the
// order test can tell which check fired first when both databases have a problem.
const QString NfceNaoInformado = QStringLiteral("Banco de dados do NFC-e não informado! Verifique as configurações!");
const QString KeruNaoInformado = QStringLiteral("Banco de dados do KERU não informado! Verifique as configurações!");
const QString NfceNaoEncontrado =
    QStringLiteral("Banco de dados do NFC-e não encontrado! Verifique o caminho do arquivo e se ele existe!");
const QString KeruNaoEncontrado =
    QStringLiteral("Banco de dados do KERU não encontrado! Verifique o caminho do arquivo e se ele existe!");

// Members are destroyed in reverse order of declaration, so m_form must stay below m_dm, which it
// receives by constructor, and m_home stays first because the profile paths come from it.
class MultEmpTest : public ::testing::Test {
protected:
    // Runs before each test body. The application object must exist before the first widget is
    // created, and vConexaoKeruOk is cleared because a global keeps its value from the test
    // before.
    void SetUp() override {
        guitest::ensureApplication();
        m_profiles = m_home.file(QStringLiteral("multiemp.db"));
        testprofile::create(m_profiles);
        m_existing = m_home.file(QStringLiteral("existe.fdb"));
        testprofile::create(m_existing); // any file that exists
        vConexaoKeruOk = false;
    }
    // The form goes first because it was built on m_dm; only then is the connection closed.
    // GoogleTest runs this even when an ASSERT ends the test body early, so a connection left open
    // by a failed test does not linger.
    void TearDown() override {
        m_form.reset();
        m_dm.IbConexaoNFe.close();
    }
    // Calling this again replaces the form: the new one is built first, then the assignment
    // destroys the old one. A reference from an earlier call dangles from then on, so loops must
    // take a fresh reference on each pass.
    TFrMultEmp& open() {
        m_form = std::make_unique<TFrMultEmp>(m_dm);
        m_form->show();
        return *m_form;
    }
    // Unlocks by the same steps as a user, so a break in the access code check also fails each
    // test that starts here. It leaves the form on the configuration page, browsing, with no row
    // in editing.
    TFrMultEmp& openUnlocked() {
        TFrMultEmp& form = open();
        form.Button2->click();
        form.Edit3->setText(QStringLiteral("ptlw2840"));
        guitest::pressKey(form.Edit3, Qt::Key_Return);
        return form;
    }
    // Keeps only plain messages; confirmations and errors are recorded under kinds of their own
    // and are left out.
    std::vector<RecordingDialogs::Shown> messages() const { return m_dialogs.ofKind(QStringLiteral("message")); }
    // Qt's isEnabled() also returns false when a parent widget is disabled, so this checks the
    // effective state and not just the widget's own setting. EXPECT lets the loop go on after a
    // failure, and the object name tells which widget was wrong.
    static void expectEnabled(const std::vector<QWidget*>& widgets, bool enabled) {
        for (QWidget* w : widgets)
            EXPECT_EQ(w->isEnabled(), enabled) << w->objectName().toStdString();
    }

    testsupport::TempHome m_home;
    RecordingDialogs m_dialogs;
    QString m_profiles;
    QString m_existing;
    TDM m_dm;
    // Empty until open() is called; the fixture owns the form, and tests hold plain references to
    // it.
    std::unique_ptr<TFrMultEmp> m_form;
};

// Pins down the initial state and layout. A deliberate change of a caption, size or position has
// to be made here too.
TEST_F(MultEmpTest, OpensOnTheConnectionPageWithEveryControl) {
    testprofile::addRow(m_profiles, QStringLiteral("ALFA"), QStringLiteral("h"), QStringLiteral("/a"),
                        QStringLiteral("h"), QStringLiteral("/b"));
    TFrMultEmp& form = open();
    EXPECT_EQ(form.objectName(), QStringLiteral("FrMultEmp"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vexilo KERU NFC-e"));
    EXPECT_EQ(form.size(), QSize(602, 312));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(form.connectionPageShown());
    EXPECT_FALSE(form.PageControl1->isTabVisible(1)) << "Configurar's tab hidden";
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Conexão"));
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("Configurar"));

    // The ampersand marks the shortcut letter and is part of what text() returns, so "C&onfigurar"
    // must be compared with it. Positions are relative to each button's parent widget, so entries
    // with different parents cannot be compared with one another.
    const std::tuple<QAbstractButton*, const char*, QRect> buttons[] = {
        {form.Button2, "C&onfigurar", {7, 239, 75, 32}},       {form.BTCancelarMEmp, "&Cancelar", {418, 239, 72, 32}},
        {form.BTConectar, "Co&nectar >>", {499, 239, 87, 32}}, {form.Button3, "Incluir", {112, 244, 75, 25}},
        {form.Button4, "Altera", {192, 244, 75, 25}},          {form.Button5, "Excluir", {272, 244, 75, 25}},
        {form.Button6, "Voltar", {352, 244, 75, 25}},          {form.Button7, "Ok", {365, 136, 75, 25}},
        {form.Button8, "Cancelar", {446, 136, 75, 25}},
    };
    for (const auto& [button, text, place] : buttons) {
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        EXPECT_EQ(button->geometry(), place) << text;
    }
    EXPECT_EQ(form.DBGrid1->height(), 217);
    EXPECT_EQ(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("#"));
    EXPECT_EQ(form.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("RAZÃO SOCIAL"));
    EXPECT_EQ(form.DBGrid1->columnWidth(0), 41);
    EXPECT_EQ(form.DBGrid1->columnWidth(1), 370);
    EXPECT_EQ(form.DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("ALFA"));
    // The first row is current without any selection. Tests with a single profile rely on this
    // when they press the connect button straight away.
    EXPECT_EQ(form.currentRow(), 0);
    // The labels hold their texts while still hidden, so text and visibility are checked
    // separately. A connection attempt replaces the texts later.
    EXPECT_FALSE(form.Label3->isVisible());
    EXPECT_FALSE(form.Label4->isVisible());
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Aguarde..."));
    EXPECT_EQ(form.Label4->text(), QStringLiteral("Conectando ao banco de dados"));
    EXPECT_EQ(form.Edit3->echoMode(), QLineEdit::Password);
    // Qt takes the mask character from the widget style, so password mode alone would not
    // guarantee a star. Three typed characters must show as three stars.
    form.Edit3->setText(QStringLiteral("abc"));
    EXPECT_EQ(form.Edit3->displayText(), QStringLiteral("***")) << "the access code is masked with *";
    form.Edit3->clear();
    EXPECT_EQ(form.Edit3->geometry(), QRect(64, 24, 121, 21));
    EXPECT_EQ(form.Panel1->geometry(), QRect(27, 48, 540, 177));
    EXPECT_FALSE(form.Panel1->isEnabled());
    EXPECT_EQ(form.DBEdit2->geometry(), QRect(136, 64, 364, 21));
    EXPECT_EQ(form.sSpeedButton4->geometry(), QRect(506, 64, 26, 21));
    EXPECT_EQ(form.sSpeedButton1->toolTip(), QStringLiteral("Localizar banco de dados do KERU"));
    for (const char* name : {"Label1", "Label2", "Label5", "Label6", "Label7", "Label8"})
        EXPECT_NE(form.findChild<QLabel*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label5"))->text(), QStringLiteral("Senha:"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label6"))->text(), QStringLiteral("Caminho NFC-e"));
}

// With no profile to use, the click changes the label text but opens no dialog, and the empty
// database name shows that no connection was prepared.
TEST_F(MultEmpTest, AnEmptyListOnlySaysCaminhoInvalido) {
    TFrMultEmp& form = open();
    form.BTConectar->click();
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Caminho inválido"));
    EXPECT_FALSE(form.Label3->isVisible()) << "shown only after an earlier attempt";
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_TRUE(m_dm.IbConexaoNFe.databaseName().isEmpty());
}

// The expected order is: NFC-e path given, KERU path given, NFC-e file exists, KERU file exists.
// Cases one and three break both databases at once, so only the right order gives the NFC-e
// message. In the last case the NFC-e file is missing too, but its address is written as
// "localhost", so that file is not checked and the KERU message appears instead.
TEST_F(MultEmpTest, ChecksTheProfileInOrderBeforeConnecting) {
    struct Case {
        const char* what;
        QString keruIp, keruDb, frenteIp, frenteDb;
        QString message;
    };
    const QString missing = m_home.file(QStringLiteral("nao-existe.fdb"));
    const QString lo = QStringLiteral("127.0.0.1");
    const QString empty = QStringLiteral("");
    const Case cases[] = {
        {"no frente_db (before keru_db)", lo, empty, lo, QString(), NfceNaoInformado},
        {"no keru_db", lo, empty, lo, m_existing, KeruNaoInformado},
        {"local NFC-e file missing (before KERU)", lo, missing, lo, missing, NfceNaoEncontrado},
        {"local KERU file missing", lo, missing, lo, m_existing, KeruNaoEncontrado},
        {"localhost is not the loopback text: KERU", lo, missing, QStringLiteral("localhost"), missing,
         KeruNaoEncontrado},
    };
    for (const Case& c : cases) {
        // Leaves one row per pass, which is then the current row when the form opens.
        testprofile::exec(m_profiles, QStringLiteral("DELETE FROM EMPRESAS"));
        testprofile::addRow(m_profiles, QStringLiteral("EMPRESA"), c.keruIp, c.keruDb, c.frenteIp, c.frenteDb);
        // The record is shared by the whole loop; without clearing it, the count of one would fail
        // from the second case on.
        m_dialogs.shown.clear();
        TFrMultEmp& form = open();
        form.BTConectar->click();
        ASSERT_EQ(m_dialogs.shown.size(), 1u) << c.what;
        EXPECT_EQ(m_dialogs.shown[0].text, c.message) << c.what;
        EXPECT_EQ(m_dialogs.shown[0].icon, Dialogs::Icon::Error) << c.what;
        // m_dm also lives through the whole loop, so a name set by one case would make the later
        // ones fail as well.
        EXPECT_TRUE(m_dm.IbConexaoNFe.databaseName().isEmpty()) << c.what << ": no connection attempted";
        EXPECT_FALSE(form.Label3->isVisible()) << c.what;
        EXPECT_NE(form.result(), QDialog::Accepted) << c.what;
    }
}

TEST_F(MultEmpTest, ARefusedConnectionSaysSoAndTheFormStays) {
    // Remote addresses: no file is checked on this machine, the server is asked and refuses.
    testprofile::addRow(m_profiles, QStringLiteral("REMOTA"), QStringLiteral("localhost"),
                        QStringLiteral("/nao/existe/keru.fdb"), QStringLiteral("192.0.2.7"),
                        QStringLiteral("/nao/existe/frente.fdb"));
    TFrMultEmp& form = open();
    form.BTConectar->click();
    // The name is the KERU address, a colon and the KERU path. The two databases have different
    // addresses and paths here, so this also proves that the frente columns are not the ones used
    // to connect.
    EXPECT_EQ(m_dm.IbConexaoNFe.databaseName(), QStringLiteral("localhost:/nao/existe/keru.fdb"));
    EXPECT_FALSE(m_dm.IbConexaoNFe.connected());
    EXPECT_FALSE(vConexaoKeruOk);
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Erro"));
    EXPECT_EQ(form.Label4->text(), QStringLiteral("Não foi possível conectar, VERIFIQUE!"));
    EXPECT_TRUE(form.Label3->isVisible());
    EXPECT_TRUE(form.Label4->isVisible());
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    // Two carriage returns separate the fixed text from the server's reason. The reason's wording
    // is not compared; the size check below only demands that something follows.
    const QString prefix = QStringLiteral("Erro na conexão com NFC-e, VERIFIQUE!\r\r");
    EXPECT_TRUE(m_dialogs.shown[0].text.startsWith(prefix)) << m_dialogs.shown[0].text.toStdString();
    EXPECT_GT(m_dialogs.shown[0].text.size(), prefix.size()) << "the server's message follows";
    EXPECT_EQ(m_dialogs.shown[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
}

// The current row must decide which profile is used. Row 0 has no frente path and would raise the
// "não informado" message, so an empty dialog record shows that row 1 was taken. Both paths of row
// 1 lead to the same existing database, which satisfies both file checks.
TEST_F(MultEmpTest, AGoodProfileConnectsByClickEnterOrDoubleClick) {
    VEXILO_REQUIRE_FB_SERVER();
    testsupport::FbTestDatabase keru(QStringLiteral("keru"), guitest::backOfficeScript(QStringLiteral("LOJA")));
    testprofile::addRow(m_profiles, QStringLiteral("OUTRA"), QStringLiteral("192.0.2.1"), QStringLiteral("/o.fdb"),
                        QStringLiteral("h"), QString());
    testprofile::addRow(m_profiles, QStringLiteral("LOJA"), QStringLiteral("127.0.0.1"), keru.path(),
                        QStringLiteral("127.0.0.1"), keru.path());
    // The double click is emitted as the grid's signal with the current index, not simulated with
    // the mouse, so it depends on selectRow(1) having run before.
    const std::pair<const char*, std::function<void(TFrMultEmp&)>> triggers[] = {
        {"click", [](TFrMultEmp& f) { f.BTConectar->click(); }},
        {"Enter", [](TFrMultEmp& f) { guitest::pressKey(f.DBGrid1, Qt::Key_Return); }},
        {"double click", [](TFrMultEmp& f) { emit f.DBGrid1->doubleClicked(f.DBGrid1->currentIndex()); }},
    };
    for (const auto& [what, trigger] : triggers) {
        // Closing the connection and clearing the flag makes each trigger prove itself; otherwise
        // the success of the first would let the other two pass.
        m_dm.IbConexaoNFe.close();
        vConexaoKeruOk = false;
        TFrMultEmp& form = open();
        form.selectRow(1);
        trigger(form);
        EXPECT_TRUE(m_dialogs.shown.empty()) << what;
        EXPECT_TRUE(vConexaoKeruOk) << what;
        EXPECT_TRUE(m_dm.IbConexaoNFe.connected()) << what;
        EXPECT_EQ(m_dm.IbConexaoNFe.databaseName(), QStringLiteral("127.0.0.1:") + keru.path()) << what;
        EXPECT_EQ(form.result(), QDialog::Accepted) << what;
        EXPECT_FALSE(form.isVisible()) << what;
    }
}

TEST_F(MultEmpTest, CancelAndEscEndTheProgramFromTheConnectionPageOnly) {
    TFrMultEmp& form = open();
    form.BTCancelarMEmp->click();
    // The exit request is recorded with its code and the process goes on, which is why the same
    // form can be used for the Esc check that follows.
    EXPECT_EQ(m_dialogs.exitCodes, std::vector<int>{0});
    guitest::pressKey(form.DBGrid1, Qt::Key_Escape);
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(m_dialogs.exitCodes, (std::vector<int>{0, 0}));
    form.Button2->click();
    guitest::pressKey(form.Edit3, Qt::Key_Escape);
    EXPECT_EQ(m_dialogs.exitCodes.size(), 2u) << "Esc does nothing on the configuration page";
    EXPECT_TRUE(form.isVisible());
    // The code field is still empty here, so Enter must neither connect nor show a message.
    guitest::pressKey(form.Edit3, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible()) << "Enter on the configuration page does not connect";
    EXPECT_TRUE(m_dialogs.shown.empty());
}

TEST_F(MultEmpTest, TheAccessCodeUnlocksTheConfigurationPage) {
    TFrMultEmp& form = open();
    form.Button2->click();
    EXPECT_FALSE(form.connectionPageShown());
    EXPECT_TRUE(form.PageControl1->isTabVisible(1));
    EXPECT_FALSE(form.PageControl1->isTabVisible(0));

    struct Case {
        const char* typed;
        bool unlocks;
    };
    // The comparison is case sensitive and refuses an extra letter, yet accepts a trailing space.
    // The accepted entry has to come last, because unlocking hides the field and the page stays
    // unlocked.
    for (const Case& c : {Case{"PTLW2840", false}, Case{"ptlw2840x", false}, Case{"ptlw2840 ", true}}) {
        form.Edit3->setText(QString::fromLatin1(c.typed));
        guitest::pressKey(form.Edit3, Qt::Key_Return);
        EXPECT_EQ(form.Panel1->isEnabled(), c.unlocks) << c.typed;
        // isHidden() reports the widget's own hidden state, whereas isVisible() would also be
        // false merely because a parent was hidden.
        EXPECT_EQ(form.Edit3->isHidden(), c.unlocks) << c.typed;
        EXPECT_EQ(form.Button3->isEnabled(), c.unlocks) << c.typed;
    }
    EXPECT_TRUE(m_dialogs.shown.empty()) << "a wrong code shows nothing";
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("Label5"))->isHidden());
    expectEnabled({form.Button3, form.Button4, form.Button5, form.Button6}, true);
    expectEnabled({form.Button7, form.Button8}, false);

    // Back and forth: the page stays unlocked.
    form.Button6->click();
    EXPECT_TRUE(form.connectionPageShown());
    form.Button2->click();
    EXPECT_FALSE(form.connectionPageShown());
    EXPECT_TRUE(form.Panel1->isEnabled());
}

// Follows a new profile from the widgets to the file. The file is read back through the
// testprofile helpers and not through the form, so a row that exists only in the form's memory
// would not pass.
TEST_F(MultEmpTest, IncluirOkWritesARowThatASecondConnectionReads) {
    TFrMultEmp& form = openUnlocked();
    form.Button3->click();
    expectEnabled({form.Button3, form.Button4, form.Button5, form.Button6}, false);
    expectEnabled({form.Button7, form.Button8, form.Panel1}, true);
    // The new row is already in the form's list before it is saved; the file is still empty at
    // this point.
    EXPECT_EQ(form.rows().size(), 1u);
    EXPECT_EQ(form.editState(), TFrMultEmp::EditState::Insert);

    // insert() passes through the line edit's validation as typing does, which setText() skips, so
    // the upper case rule is tested with insert().
    form.DBEdit1->insert(QStringLiteral("loja nova ltda"));
    EXPECT_EQ(form.DBEdit1->text(), QStringLiteral("LOJA NOVA LTDA")) << "typed in upper case";
    // The field numbers do not follow the columns: DBEdit4 and DBEdit2 are the KERU address and
    // path, DBEdit5 and DBEdit3 the frente address and path. The column checks below would catch a
    // swap, since all four values differ.
    form.DBEdit4->setText(QStringLiteral("192.168.0.10"));
    form.DBEdit2->setText(QStringLiteral("/dados/keru.fdb"));
    form.DBEdit5->setText(QStringLiteral("127.0.0.1"));
    form.DBEdit3->setText(QStringLiteral("/dados/frente.fdb"));
    form.Button7->click();

    EXPECT_TRUE(m_dialogs.shown.empty());
    expectEnabled({form.Button3, form.Button4, form.Button5, form.Button6}, true);
    expectEnabled({form.Button7, form.Button8, form.Panel1}, false);
    ASSERT_EQ(testprofile::rowCount(m_profiles), 1);
    // After saving, the form's row must carry the id the file gave it; the column checks below
    // look the row up by that id.
    const qint64 id = form.rows().at(0).id;
    EXPECT_GE(id, 1);
    EXPECT_EQ(testprofile::column(m_profiles, id, QStringLiteral("razao")), QStringLiteral("LOJA NOVA LTDA"));
    EXPECT_EQ(testprofile::column(m_profiles, id, QStringLiteral("keru_ip")), QStringLiteral("192.168.0.10"));
    EXPECT_EQ(testprofile::column(m_profiles, id, QStringLiteral("keru_db")), QStringLiteral("/dados/keru.fdb"));
    EXPECT_EQ(testprofile::column(m_profiles, id, QStringLiteral("frente_ip")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(testprofile::column(m_profiles, id, QStringLiteral("frente_db")), QStringLiteral("/dados/frente.fdb"));
    // No field was filled for this column, so it must be stored as NULL, which the helper returns
    // as "<null>".
    EXPECT_EQ(testprofile::column(m_profiles, id, QStringLiteral("cnpj")), QStringLiteral("<null>"));
}

// The form itself refuses this with a plain message, and the row stays in editing so that the name
// can still be typed.
TEST_F(MultEmpTest, OkWithoutACompanyNameIsRefused) {
    TFrMultEmp& form = openUnlocked();
    form.Button3->click();
    form.Button7->click();
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("O campo Razão Social e obrigatório!"));
    EXPECT_EQ(m_dialogs.shown[0].icon, Dialogs::Icon::Error);
    expectEnabled({form.Button7, form.Button8, form.Panel1}, true);
    EXPECT_EQ(testprofile::rowCount(m_profiles), 0);
}

TEST_F(MultEmpTest, AlteraOkUpdatesAndCancelarDiscards) {
    testprofile::addRow(m_profiles, QStringLiteral("ALFA"), QStringLiteral("h"), QStringLiteral("/a.fdb"),
                        QStringLiteral("h"), QStringLiteral("/b.fdb"));
    TFrMultEmp& form = openUnlocked();
    // The fields are read-only although the panel is enabled after unlocking; editing has to be
    // started with Altera.
    EXPECT_TRUE(form.DBEdit2->isReadOnly()) << "typing alone does not edit";
    form.Button4->click();
    EXPECT_EQ(form.editState(), TFrMultEmp::EditState::Edit);
    expectEnabled({form.Button7, form.Button8}, true);
    form.DBEdit2->setText(QStringLiteral("/novo.fdb"));
    form.Button7->click();
    EXPECT_EQ(testprofile::column(m_profiles, 1, QStringLiteral("keru_db")), QStringLiteral("/novo.fdb"));

    // A second edit starts from the saved value, so cancelling must bring back "/novo.fdb" and not
    // the path the row had at first.
    form.Button4->click();
    form.DBEdit2->setText(QStringLiteral("/descartado.fdb"));
    form.Button8->click();
    expectEnabled({form.Button3, form.Button4, form.Button5, form.Button6}, true);
    expectEnabled({form.Button7, form.Button8, form.Panel1}, false);
    EXPECT_EQ(form.DBEdit2->text(), QStringLiteral("/novo.fdb"));
    EXPECT_EQ(testprofile::column(m_profiles, 1, QStringLiteral("keru_db")), QStringLiteral("/novo.fdb"));

    // Cancelling an insertion removes the row from the form's list, while cancelling an edit keeps
    // the row and restores its values.
    form.Button3->click();
    form.Button8->click();
    EXPECT_EQ(form.rows().size(), 1u) << "the new row is dropped";
    EXPECT_EQ(testprofile::rowCount(m_profiles), 1);
}

// The company name is filled in, so the form's own check passes and the refusal comes from the
// file's constraint. It arrives as an "error" and not as a "message", and the typed row must
// survive it.
TEST_F(MultEmpTest, ARowTheFileRefusesStaysInEditingUntilFixed) {
    TFrMultEmp& form = openUnlocked();
    form.Button3->click();
    form.DBEdit1->setText(QStringLiteral("SEM IP"));
    form.DBEdit2->setText(QStringLiteral("/k.fdb"));
    form.DBEdit5->setText(QStringLiteral("h"));
    form.Button7->click(); // keru_ip empty: NOT NULL
    ASSERT_EQ(m_dialogs.ofKind(QStringLiteral("error")).size(), 1u);
    EXPECT_TRUE(m_dialogs.ofKind(QStringLiteral("error"))[0].text.contains(QStringLiteral("NOT NULL")));
    EXPECT_EQ(testprofile::rowCount(m_profiles), 0);
    EXPECT_EQ(form.editState(), TFrMultEmp::EditState::Insert);

    // Altera must continue the pending insertion and not start an edit of something else. The
    // single row at the end shows that the failed attempt left nothing behind. The frente path
    // stays empty throughout, and the file accepts that.
    form.Button4->click(); // "Altera" resumes the row
    expectEnabled({form.Button7, form.Panel1}, true);
    form.DBEdit4->setText(QStringLiteral("h"));
    form.Button7->click();
    EXPECT_EQ(testprofile::rowCount(m_profiles), 1);
    EXPECT_EQ(form.editState(), TFrMultEmp::EditState::Browse);
}

TEST_F(MultEmpTest, ExcluirAsksAndDeletesOnYes) {
    testprofile::addRow(m_profiles, QStringLiteral("ALFA"), QStringLiteral("h"), QStringLiteral("/a"),
                        QStringLiteral("h"), QString());
    testprofile::addRow(m_profiles, QStringLiteral("BETA"), QStringLiteral("h"), QStringLiteral("/b"),
                        QStringLiteral("h"), QString());
    TFrMultEmp& form = openUnlocked();
    // Selects BETA, the second row added, whose id is 2 in the new file.
    form.selectRow(1);
    // A refused confirmation must leave both rows in the file; only the answer changes for the
    // second click.
    m_dialogs.confirmAnswers = {false};
    form.Button5->click();
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("Confirma a exclusão?"));
    EXPECT_EQ(m_dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(testprofile::rowCount(m_profiles), 2);

    m_dialogs.confirmAnswers = {true};
    form.Button5->click();
    EXPECT_EQ(testprofile::rowCount(m_profiles), 1);
    EXPECT_EQ(testprofile::column(m_profiles, 2, QStringLiteral("razao")), QStringLiteral("<none>"));
    ASSERT_EQ(form.rows().size(), 1u);
    EXPECT_EQ(form.rows()[0].razao, QStringLiteral("ALFA"));

    // On an empty list the data layer's error reaches the general error display.
    m_dialogs.confirmAnswers = {true, true};
    // This deletes ALFA, the last row. The record is cleared afterwards, so the one error counted
    // belongs to the click on the empty list.
    form.Button5->click();
    m_dialogs.shown.clear();
    form.Button5->click();
    ASSERT_EQ(m_dialogs.ofKind(QStringLiteral("error")).size(), 1u);
}

// Choosing a file fills the path and sets the loopback address only where the address is empty.
// The KERU address starts empty and gets the default; the frente address is typed beforehand and
// must stay.
TEST_F(MultEmpTest, LocatingADatabaseFillsThePathAndDefaultsTheAddress) {
    TFrMultEmp& form = openUnlocked();
    form.Button3->click();
    m_dialogs.nextFile = QStringLiteral("/srv/keru/DADOS.FDB");
    form.sSpeedButton4->click();
    ASSERT_EQ(m_dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(m_dialogs.fileRequests[0].title, QStringLiteral("Localize o banco de dados do KERU"));
    EXPECT_EQ(m_dialogs.fileRequests[0].defaultSuffix, QStringLiteral("FDB"));
    EXPECT_EQ(form.DBEdit2->text(), QStringLiteral("/srv/keru/DADOS.FDB"));
    EXPECT_EQ(form.DBEdit4->text(), QStringLiteral("127.0.0.1"));

    form.DBEdit5->setText(QStringLiteral("10.1.1.1"));
    m_dialogs.nextFile = QStringLiteral("/srv/frente/VENDAS.FDB");
    form.sSpeedButton1->click();
    EXPECT_EQ(m_dialogs.fileRequests[1].title, QStringLiteral("Localize o banco de dados do KERU NFC-e"));
    // The point of sale's folder of the platform, whose XMLs folder the main window's "Localizar" uses.
    EXPECT_EQ(m_dialogs.fileRequests[1].initialDir, paths::keruFrente(QStringLiteral("Database")) + QDir::separator());
    EXPECT_EQ(form.DBEdit3->text(), QStringLiteral("/srv/frente/VENDAS.FDB"));
    EXPECT_EQ(form.DBEdit5->text(), QStringLiteral("10.1.1.1")) << "an address already there stays";

    // No new file is supplied before this click, and the path chosen earlier must remain.
    form.sSpeedButton1->click(); // cancelled
    EXPECT_EQ(form.DBEdit3->text(), QStringLiteral("/srv/frente/VENDAS.FDB"));
}

} // namespace

namespace {

TEST_F(MultEmpTest, ConnectingToAServerThatNeverAnswersKeepsTheFormResponsive) {
    testsupport::SilentServer silent;
    // Limits the attempt to two seconds; the message checked at the end names the same limit.
    m_home.writeConf("[DADOS]\r\nTEMPO_CONEXAO=2\r\n");
    // An address other than exactly 127.0.0.1: no file check, the connection is attempted.
    testprofile::addRow(m_profiles, QStringLiteral("MUDA"), QStringLiteral("127.0.0.1/%1").arg(silent.port()),
                        QStringLiteral("/silent/keru.fdb"), QStringLiteral("h"), QStringLiteral("/b"));
    TFrMultEmp& form = open();
    int ticks = 0;
    // Both start with the failing value, so the test cannot pass if the fifth tick never comes.
    bool conectarEnabled = true, enterIgnored = false;
    QTimer ticker;
    ticker.setInterval(20);
    // click() returns only when the attempt is over, so these ticks arrive only if events are
    // processed during it. Ticks outside an attempt are not counted.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!form.connecting())
            return;
        // The probe runs once, about 100 ms into the attempt, when the controls should already be
        // disabled and the attempt is still far from its time limit.
        if (++ticks == 5) {
            // One control left enabled is enough to make this true, so the later check requires
            // all three to be disabled.
            conectarEnabled = form.BTConectar->isEnabled() || form.Button2->isEnabled() || form.DBGrid1->isEnabled();
            guitest::pressKey(form.DBGrid1, Qt::Key_Return); // a second attempt while the first runs
            // A second attempt would show as a second connection accepted by the silent server.
            enterIgnored = silent.accepted() <= 1;
        }
    });
    ticker.start();
    form.BTConectar->click();
    ticker.stop();

    // At 20 ms per tick, two seconds allow about 100 ticks. Requiring 20 leaves room for a slow
    // machine but still fails if the form freezes for nearly the whole wait.
    EXPECT_GE(ticks, 20) << "the form did not answer while connecting";
    EXPECT_FALSE(conectarEnabled);
    EXPECT_TRUE(enterIgnored);
    // After the failure the form must be usable again, with the connect button enabled for another
    // try.
    EXPECT_FALSE(form.connecting());
    EXPECT_TRUE(form.BTConectar->isEnabled());
    EXPECT_FALSE(vConexaoKeruOk);
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Erro"));
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Erro na conexão com NFC-e, VERIFIQUE!\r\r")));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("O servidor do banco não respondeu em 2 s")))
        << shown[0].text.toStdString();
}

} // namespace
