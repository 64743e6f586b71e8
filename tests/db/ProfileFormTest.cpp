// The company-profile form's logic without its window: the order of its checks, its messages, which
// buttons it enables when, the access code, and what reaches the profile file.
#include "db/ProfileForm.h"
#include "db/Fb.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProfileFile.h"
#include "tests/support/TempHome.h"
#include "util/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using db::ProfileForm;
using db::ProfileFormHost;

namespace {

// This text arrives in a thrown exception, unlike the four below, which the form puts before the
// user through its host.
const QString EmptyListError =
    QStringLiteral("A lista de empresas está vazia: não há empresa para alterar ou excluir.");
const QString NfceNaoInformado = QStringLiteral("Banco de dados do NFC-e não informado! Verifique as configurações!");
const QString KeruNaoInformado = QStringLiteral("Banco de dados do KERU não informado! Verifique as configurações!");
const QString NfceNaoEncontrado =
    QStringLiteral("Banco de dados do NFC-e não encontrado! Verifique o caminho do arquivo e se ele existe!");
const QString KeruNaoEncontrado =
    QStringLiteral("Banco de dados do KERU não encontrado! Verifique o caminho do arquivo e se ele existe!");

// Records what the form puts before the user and answers its questions from queues.
class RecordingHost : public ProfileFormHost {
public:
    // Messages and questions go into one list, so its size counts every dialog and its order is
    // the order the user would see; kind tells the two apart.
    struct Shown {
        QString kind; // "message" or "confirm"
        QString text;
        QString caption;
        Icon icon;
    };
    struct FileRequest {
        QString title;
        QString initialDir;
        QString defaultSuffix;
    };

    void Message(const QString& text, const QString& caption, Icon icon) override {
        shown.push_back({QStringLiteral("message"), text, caption, icon});
    }
    // Answers are used up from the front, and an empty queue answers no. With {true} queued, the
    // first question gets yes and the next gets no, so a test that queues nothing never confirms a
    // deletion.
    bool Confirm(const QString& text, const QString& caption, Icon icon) override {
        shown.push_back({QStringLiteral("confirm"), text, caption, icon});
        // The emptiness test has to come first, since front() on an empty vector is undefined.
        const bool answer = !confirmAnswers.empty() && confirmAnswers.front();
        if (!confirmAnswers.empty())
            confirmAnswers.erase(confirmAnswers.begin());
        return answer;
    }
    // The same nextFile is returned until a test changes it. An empty text stands for a dialog the
    // user cancelled.
    QString OpenFile(const QString& title, const QString& initialDir, const QString& defaultSuffix) override {
        fileRequests.push_back({title, initialDir, defaultSuffix});
        return nextFile;
    }
    void Focus(Control control) override { focus.push_back(control); }
    // The view is copied here because the form changes it again before Connect() returns;
    // afterwards the waiting state could no longer be seen.
    void ConnectionStarting() override {
        ++starts;
        if (form)
            viewWhenStarting = form->view();
    }
    void Connected() override { ++connected; }
    void EndProgram() override { ++ended; }

    // Not owned. It can only be set once the form exists, and the form needs the host to be
    // constructed, so it is null until open() fills it in.
    const ProfileForm* form = nullptr;
    std::vector<Shown> shown;
    std::vector<bool> confirmAnswers;
    std::vector<FileRequest> fileRequests;
    QString nextFile;
    std::vector<Control> focus;
    int starts = 0;
    int connected = 0;
    int ended = 0;
    // Stays empty until ConnectionStarting() has run with a form set.
    std::optional<ProfileForm::View> viewWhenStarting;
};

// The configuration page's state in one line, for tables of steps.
std::string describe(const ProfileForm& form) {
    const ProfileForm::View& v = form.view();
    QStringList parts;
    parts << (v.page == ProfileForm::Page::Connection ? QStringLiteral("Conexão") : QStringLiteral("Configurar"));
    parts << (v.locked ? QStringLiteral("locked") : QStringLiteral("unlocked"));
    parts << (v.panelEnabled ? QStringLiteral("panel on") : QStringLiteral("panel off"));
    parts << (v.fieldsEditable ? QStringLiteral("editable") : QStringLiteral("read-only"));
    QStringList buttons;
    // The names come out in this fixed order whatever changed last, so the expected texts in the
    // tests must list the enabled buttons in the same order.
    const std::pair<bool, const char*> flags[] = {{v.incluirEnabled, "Incluir"}, {v.alteraEnabled, "Altera"},
                                                  {v.excluirEnabled, "Excluir"}, {v.voltarEnabled, "Voltar"},
                                                  {v.okEnabled, "Ok"},           {v.cancelarEnabled, "Cancelar"}};
    for (const auto& [on, name] : flags)
        if (on)
            buttons << QString::fromLatin1(name);
    parts << buttons.join(QLatin1Char(' '));
    // Indexed by the enum's numeric value, so the order must stay that of EditState: Browse 0,
    // Insert 1, Edit 2. A state added to the enum needs a name here, or the index runs past the
    // array.
    const char* states[] = {"Browse", "Insert", "Edit"};
    parts << QString::fromLatin1(states[static_cast<int>(form.editState())]);
    return parts.join(QStringLiteral("; ")).toStdString();
}

// Each test gets its own home folder with an empty profile file. The usual path is to add rows,
// open the form, drive it by its public methods and then compare three places: the form's view and
// inputs, what m_host recorded, and the rows in the file read through testprofile.
class ProfileFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The form is never told a path, so the file has to lie under the name and in the folder
        // where the form looks for it.
        m_profiles = m_home.file(QStringLiteral("multiemp.db"));
        testprofile::create(m_profiles);
        // The local file checks ask only whether a path exists, so the content does not matter and
        // no Firebird database is needed.
        m_existing = m_home.file(QStringLiteral("existe.fdb"));
        testprofile::create(m_existing); // any file that exists
    }
    // The defaults make a row that the file accepts, so a test names only the columns it is about.
    // Rows must be added before open(), because Show() is what reads the list.
    void addRow(const QString& razao, const QString& keruIp = QStringLiteral("h"),
                const QString& keruDb = QStringLiteral("/k.fdb"), const QString& frenteIp = QStringLiteral("h"),
                const QString& frenteDb = QStringLiteral("/f.fdb")) {
        testprofile::addRow(m_profiles, razao, keruIp, keruDb, frenteIp, frenteDb);
    }
    // A fresh form, shown.
    ProfileForm& open() {
        // The host is reset in place and keeps its address, so records and queued answers of an
        // earlier form are gone. A second call also destroys the form that the first one returned,
        // so a reference kept from before must not be used.
        m_host = RecordingHost();
        m_form = std::make_unique<ProfileForm>(m_connection, m_host);
        m_host.form = m_form.get();
        m_form->Show();
        return *m_form;
    }
    // Goes through the real unlocking steps instead of setting a state, and ends on the
    // configuration page in Browse. The focus moves made on the way are dropped, so a test sees
    // only those it causes itself.
    ProfileForm& openUnlocked() {
        ProfileForm& form = open();
        form.Configure();
        form.inputs().accessCode = QStringLiteral("ptlw2840");
        form.AccessCodeKey(ProfileForm::Key::Enter);
        m_host.focus.clear();
        return form;
    }
    // Only the boxes change here; nothing reaches the list or the file until Ok().
    static void type(ProfileForm& form, const QString& razao, const QString& keruIp, const QString& keruDb,
                     const QString& frenteIp, const QString& frenteDb) {
        form.inputs().razao = razao;
        form.inputs().keruIp = keruIp;
        form.inputs().keruDb = keruDb;
        form.inputs().frenteIp = frenteIp;
        form.inputs().frenteDb = frenteDb;
    }

    testsupport::TempHome m_home;
    QString m_profiles;
    QString m_existing;
    db::FbConnection m_connection;
    RecordingHost m_host;
    // Declared after the connection and the host so that it is destroyed before them, as the form
    // goes on using both after its construction.
    std::unique_ptr<ProfileForm> m_form;
};

// Show() alone selects row 0 and copies its columns into the boxes. The waiting texts are already
// set at this point but hidden, and no dialog may appear.
TEST_F(ProfileFormTest, OpensOnTheConnectionPageWithTheFirstRowInTheBoxes) {
    addRow(QStringLiteral("ALFA"), QStringLiteral("10.0.0.1"), QStringLiteral("/a/keru.fdb"), QStringLiteral("h"),
           QString());
    addRow(QStringLiteral("BETA"));
    const ProfileForm& form = open();
    const ProfileForm::View& v = form.view();
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_EQ(v.current, 0);
    EXPECT_EQ(form.inputs().razao, QStringLiteral("ALFA"));
    EXPECT_EQ(form.inputs().keruIp, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(form.inputs().keruDb, QStringLiteral("/a/keru.fdb"));
    EXPECT_TRUE(form.inputs().frenteDb.isEmpty());
    EXPECT_EQ(v.waitText, QStringLiteral("Aguarde..."));
    EXPECT_EQ(v.connectText, QStringLiteral("Conectando ao banco de dados"));
    EXPECT_FALSE(v.waitShown);
    EXPECT_FALSE(v.connecting);
    EXPECT_EQ(describe(form), "Conexão; locked; panel off; read-only; Voltar; Browse");
    EXPECT_TRUE(m_host.shown.empty());

    // A row outside the list changes nothing.
    m_form->Select(1);
    // With two rows the valid positions are 0 and 1, so 2 is just past the end and -1 just before
    // the start. Both calls must leave the selection at 1, where the call above put it.
    m_form->Select(2);
    m_form->Select(-1);
    EXPECT_EQ(form.view().current, 1);
    EXPECT_EQ(form.inputs().razao, QStringLiteral("BETA"));
}

TEST_F(ProfileFormTest, AMissingProfileFileIsAnError) {
    QFile::remove(m_profiles);
    // A host and form of its own, as the failing Show() has to be called inside EXPECT_THROW and
    // not within open(). The constructor stands outside it and so must not need the file.
    RecordingHost host;
    ProfileForm form(m_connection, host);
    EXPECT_THROW(form.Show(), db::ProfileError);
    EXPECT_TRUE(form.view().rows.empty());
}

// The order is: a row is selected, the NFC-e path is given, the KERU path is given, the local
// NFC-e file exists, the local KERU file exists. Two rows of the table break both databases at
// once, so the message shows which check came first. In the last row the NFC-e file is missing
// too, but its address is the word localhost, so only KERU's file is looked for.
TEST_F(ProfileFormTest, ConnectChecksTheSelectedProfileInOrder) {
    struct Case {
        const char* what;
        bool hasRow;
        QString keruIp, keruDb, frenteIp, frenteDb;
        QString message; // empty: none
        QString waitText;
    };
    const QString missing = m_home.file(QStringLiteral("nao-existe.fdb"));
    const QString lo = QStringLiteral("127.0.0.1");
    const QString empty = QStringLiteral("");
    const QString aguarde = QStringLiteral("Aguarde...");
    const Case cases[] = {
        {"no profile at all", false, {}, {}, {}, {}, {}, QStringLiteral("Caminho inválido")},
        {"no NFC-e database, checked before KERU's", true, lo, empty, lo, QString(), NfceNaoInformado, aguarde},
        {"no KERU database", true, lo, empty, lo, m_existing, KeruNaoInformado, aguarde},
        {"local NFC-e file missing, checked before KERU's", true, lo, missing, lo, missing, NfceNaoEncontrado, aguarde},
        {"local KERU file missing", true, lo, missing, lo, m_existing, KeruNaoEncontrado, aguarde},
        {"only the exact loopback text means a local file", true, lo, missing, QStringLiteral("localhost"), missing,
         KeruNaoEncontrado, aguarde},
    };
    for (const Case& c : cases) {
        // Each case must find at most its own row, and the form has to be opened after the change
        // because it reads the list when shown.
        testprofile::exec(m_profiles, QStringLiteral("DELETE FROM EMPRESAS"));
        if (c.hasRow)
            addRow(QStringLiteral("EMPRESA"), c.keruIp, c.keruDb, c.frenteIp, c.frenteDb);
        ProfileForm& form = open();
        form.Connect();
        // An empty list is reported in the waiting text alone, without a dialog; the other cases
        // leave that text as it was and show a message.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_host.shown.empty()) << c.what;
        } else {
            ASSERT_EQ(m_host.shown.size(), 1u) << c.what;
            EXPECT_EQ(m_host.shown[0].kind, QStringLiteral("message")) << c.what;
            EXPECT_EQ(m_host.shown[0].text, c.message) << c.what;
            EXPECT_EQ(m_host.shown[0].caption, QStringLiteral("Erro")) << c.what;
            EXPECT_EQ(m_host.shown[0].icon, ProfileFormHost::Icon::Error) << c.what;
        }
        EXPECT_EQ(form.view().waitText, c.waitText) << c.what;
        EXPECT_FALSE(form.view().waitShown) << c.what;
        EXPECT_EQ(m_host.starts, 0) << c.what << ": no connection attempted";
        // One connection serves all the cases, so a name set by any of them would still be seen
        // here in the later ones.
        EXPECT_TRUE(m_connection.databaseName().isEmpty()) << c.what;
        EXPECT_EQ(m_host.connected, 0) << c.what;
    }
}

// No server is required: if none is running, the attempt fails just as a refusal does. The test
// therefore has no VEXILO_REQUIRE_FB_SERVER.
TEST_F(ProfileFormTest, ARefusedConnectionShowsWhyAndTheFormStays) {
    // Remote addresses: no file is checked on this machine; the server is asked and refuses.
    addRow(QStringLiteral("REMOTA"), QStringLiteral("localhost"), QStringLiteral("/nao/existe/keru.fdb"),
           QStringLiteral("192.0.2.7"), QStringLiteral("/nao/existe/frente.fdb"));
    ProfileForm& form = open();
    form.Connect();

    // Must be an ASSERT, since the lines below read the optional's value.
    ASSERT_TRUE(m_host.viewWhenStarting) << "the waiting lines are shown before the attempt";
    EXPECT_TRUE(m_host.viewWhenStarting->connecting);
    EXPECT_TRUE(m_host.viewWhenStarting->waitShown);
    EXPECT_EQ(m_host.viewWhenStarting->waitText, QStringLiteral("Aguarde..."));
    EXPECT_EQ(m_host.viewWhenStarting->connectText, QStringLiteral("Conectando ao banco de dados"));

    // The name is built from the KERU address and path as host:path, and it stays on the
    // connection after the failure.
    EXPECT_EQ(m_connection.databaseName(), QStringLiteral("localhost:/nao/existe/keru.fdb"));
    EXPECT_FALSE(m_connection.connected());
    EXPECT_FALSE(form.view().connecting);
    // The waiting lines stay visible with the error texts in them, although connecting is already
    // false.
    EXPECT_TRUE(form.view().waitShown);
    EXPECT_EQ(form.view().waitText, QStringLiteral("Erro"));
    EXPECT_EQ(form.view().connectText, QStringLiteral("Não foi possível conectar, VERIFIQUE!"));
    ASSERT_EQ(m_host.shown.size(), 1u);
    const QString prefix = QStringLiteral("Erro na conexão com NFC-e, VERIFIQUE!\r\r");
    EXPECT_TRUE(m_host.shown[0].text.startsWith(prefix)) << m_host.shown[0].text.toStdString();
    // Only the fixed start is compared, as the rest is the database layer's own wording and
    // depends on what failed.
    EXPECT_GT(m_host.shown[0].text.size(), prefix.size()) << "the server's message follows";
    EXPECT_EQ(m_host.shown[0].caption, QStringLiteral("Erro"));
    EXPECT_EQ(m_host.shown[0].icon, ProfileFormHost::Icon::Error);
    EXPECT_EQ(m_host.connected, 0);
}

TEST_F(ProfileFormTest, AGoodProfileConnectsAndEndsTheForm) {
    VEXILO_REQUIRE_FB_SERVER();
    testsupport::FbTestDatabase keru(QStringLiteral("keru"));
    // The loopback address makes the form check both paths as local files, so both must exist
    // here; one database file serves for the two.
    addRow(QStringLiteral("LOJA"), QStringLiteral("127.0.0.1"), keru.path(), QStringLiteral("127.0.0.1"), keru.path());
    ProfileForm& form = open();
    form.Connect();
    EXPECT_TRUE(m_host.shown.empty());
    EXPECT_EQ(m_host.starts, 1);
    EXPECT_EQ(m_host.connected, 1);
    EXPECT_TRUE(m_connection.connected());
    EXPECT_EQ(m_connection.databaseName(), QStringLiteral("127.0.0.1:") + keru.path());
    EXPECT_FALSE(form.view().connecting);
    // The connection belongs to the fixture and would outlive the local test database, so it is
    // closed while that is still there.
    m_connection.close();
}

TEST_F(ProfileFormTest, KeysActByPage) {
    struct Case {
        const char* what;
        bool configurationPage;
        ProfileForm::Key key;
        // True means the form has used the key up; false lets it go on to the control that has the
        // focus. The access code box depends on this, as it needs Enter on the configuration page.
        bool handled;
        bool attempts; // a connection check runs ("Caminho inválido" on the empty list)
        int ends;
    };
    using K = ProfileForm::Key;
    const Case cases[] = {
        {"Enter on the connection page connects", false, K::Enter, true, true, 0},
        {"Esc on the connection page ends the program", false, K::Escape, true, false, 1},
        {"another key on the connection page goes on", false, K::Other, false, false, 0},
        {"Enter on the configuration page goes on to the controls", true, K::Enter, false, false, 0},
        {"Esc on the configuration page is swallowed", true, K::Escape, true, false, 0},
        {"another key on the configuration page goes on", true, K::Other, false, false, 0},
    };
    for (const Case& c : cases) {
        // A new form and a reset host for every case, so the count of ends and the waiting text
        // start fresh. No row is ever added, which stops each connection attempt at the first
        // check.
        ProfileForm& form = open();
        if (c.configurationPage)
            form.Configure();
        EXPECT_EQ(form.FormKey(c.key), c.handled) << c.what;
        EXPECT_EQ(form.view().waitText == QStringLiteral("Caminho inválido"), c.attempts) << c.what;
        EXPECT_EQ(m_host.ended, c.ends) << c.what;
        EXPECT_TRUE(m_host.shown.empty()) << c.what;
    }
    // open() resets the host, so the count starts from 0 again and must be exactly 1.
    open().CancelConnection();
    EXPECT_EQ(m_host.ended, 1) << "\"&Cancelar\"";
}

// Text, key and page must all be right. Each refused row breaks just one of the three, so it shows
// that the condition it breaks is really checked.
TEST_F(ProfileFormTest, OnlyTheAccessCodeWithEnterOnTheConfigurationPageUnlocks) {
    struct Case {
        const char* what;
        const char* typed;
        ProfileForm::Key key;
        bool onConfigurationPage;
        bool unlocks;
    };
    using K = ProfileForm::Key;
    const Case cases[] = {
        {"the code", "ptlw2840", K::Enter, true, true},
        {"blanks around it are trimmed", " ptlw2840 ", K::Enter, true, true},
        {"letters are compared with their case", "PTLW2840", K::Enter, true, false},
        {"a longer text", "ptlw2840x", K::Enter, true, false},
        {"nothing typed", "", K::Enter, true, false},
        {"a key other than Enter", "ptlw2840", K::Other, true, false},
        {"Esc", "ptlw2840", K::Escape, true, false},
        {"Enter while the connection page is shown", "ptlw2840", K::Enter, false, false},
    };
    for (const Case& c : cases) {
        ProfileForm& form = open();
        form.Configure();
        if (!c.onConfigurationPage)
            form.Back();
        // Has to follow Configure(), which empties the box. In the last case the right code is
        // thus in the box and only the page is wrong.
        form.inputs().accessCode = QString::fromLatin1(c.typed);
        m_host.focus.clear();
        form.AccessCodeKey(c.key);
        // The lock, the panel and the insert button must change together; a refused attempt may
        // move none of them.
        EXPECT_EQ(!form.view().locked, c.unlocks) << c.what;
        EXPECT_EQ(form.view().panelEnabled, c.unlocks) << c.what;
        EXPECT_EQ(form.view().incluirEnabled, c.unlocks) << c.what;
        EXPECT_TRUE(m_host.shown.empty()) << c.what << ": a wrong code shows nothing";
        if (c.unlocks) {
            EXPECT_EQ(m_host.focus, std::vector{ProfileFormHost::Control::ChangeButton}) << c.what;
            EXPECT_TRUE(form.inputs().accessCode.isEmpty()) << c.what << ": the code is not kept";
        } else {
            EXPECT_TRUE(m_host.focus.empty()) << c.what;
            EXPECT_EQ(form.inputs().accessCode, QString::fromLatin1(c.typed)) << c.what << ": left to correct";
        }
    }
}

// The unlocked state belongs to the form and outlasts Back(): the first return to the page asks
// for the code again because it was wrong, the second goes straight to the change button.
TEST_F(ProfileFormTest, ConfigurarAsksForTheCodeUntilItIsGiven) {
    ProfileForm& form = open();
    form.Configure();
    form.inputs().accessCode = QStringLiteral("errado");
    form.AccessCodeKey(ProfileForm::Key::Enter);
    form.Back();
    m_host.focus.clear();
    form.Configure();
    EXPECT_TRUE(form.inputs().accessCode.isEmpty()) << "the box is emptied each time";
    EXPECT_EQ(m_host.focus, std::vector{ProfileFormHost::Control::AccessCode});

    form.inputs().accessCode = QStringLiteral("ptlw2840");
    form.AccessCodeKey(ProfileForm::Key::Enter);
    form.Back();
    m_host.focus.clear();
    form.Configure();
    EXPECT_EQ(m_host.focus, std::vector{ProfileFormHost::Control::ChangeButton});
    EXPECT_EQ(describe(form), "Configurar; unlocked; panel on; read-only; Incluir Altera Excluir Voltar; Browse");
}

// One session on the configuration page, step by step: the buttons, the panel, the edit state, the
// focus and the messages after each step.
TEST_F(ProfileFormTest, TheButtonsFollowTheSession) {
    addRow(QStringLiteral("ALFA"));
    // The steps capture this one form by reference and run later, in the loop, so each starts from
    // the state the one before it left. Moving or removing a step changes what the following ones
    // must expect.
    ProfileForm& form = open();
    using C = ProfileFormHost::Control;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string state;
        std::vector<C> focus;
        QString message; // empty: none
    };
    // Cancelar and a successful Ok turn the panel off while the form stays unlocked; Altera and
    // Incluir turn it on again. A refused Ok keeps the editing state and puts the focus back on
    // the company name.
    const Step steps[] = {
        {"Configurar",
         [&] { form.Configure(); },
         "Configurar; locked; panel off; read-only; Voltar; Browse",
         {C::AccessCode},
         {}},
        {"a wrong code",
         [&] {
             form.inputs().accessCode = QStringLiteral("x");
             form.AccessCodeKey(ProfileForm::Key::Enter);
         },
         "Configurar; locked; panel off; read-only; Voltar; Browse",
         {},
         {}},
        {"the code",
         [&] {
             form.inputs().accessCode = QStringLiteral("ptlw2840");
             form.AccessCodeKey(ProfileForm::Key::Enter);
         },
         "Configurar; unlocked; panel on; read-only; Incluir Altera Excluir Voltar; Browse",
         {C::ChangeButton},
         {}},
        {"Altera",
         [&] { form.Altera(); },
         "Configurar; unlocked; panel on; editable; Ok Cancelar; Edit",
         {C::CompanyName},
         {}},
        {"Cancelar",
         [&] { form.Cancelar(); },
         "Configurar; unlocked; panel off; read-only; Incluir Altera Excluir Voltar; Browse",
         {},
         {}},
        {"Incluir",
         [&] { form.Incluir(); },
         "Configurar; unlocked; panel on; editable; Ok Cancelar; Insert",
         {C::CompanyName},
         {}},
        {"Ok without a company name",
         [&] { form.Ok(); },
         "Configurar; unlocked; panel on; editable; Ok Cancelar; Insert",
         {C::CompanyName},
         QStringLiteral("O campo Razão Social e obrigatório!")},
        {"Ok with one",
         [&] {
             type(form, QStringLiteral("BETA"), QStringLiteral("h"), QStringLiteral("/b.fdb"), QStringLiteral("h"),
                  QString());
             form.Ok();
         },
         "Configurar; unlocked; panel off; read-only; Incluir Altera Excluir Voltar; Browse",
         {},
         {}},
        {"Voltar",
         [&] { form.Back(); },
         "Conexão; unlocked; panel off; read-only; Incluir Altera Excluir Voltar; Browse",
         {},
         {}},
    };
    for (const Step& s : steps) {
        // Cleared before the action, so each row lists only what its own step caused.
        m_host.focus.clear();
        m_host.shown.clear();
        s.act();
        EXPECT_EQ(describe(form), s.state) << s.what;
        EXPECT_EQ(m_host.focus, s.focus) << s.what;
        if (s.message.isEmpty()) {
            EXPECT_TRUE(m_host.shown.empty()) << s.what;
        } else {
            ASSERT_EQ(m_host.shown.size(), 1u) << s.what;
            EXPECT_EQ(m_host.shown[0].text, s.message) << s.what;
            EXPECT_EQ(m_host.shown[0].caption, QStringLiteral("Erro")) << s.what;
            EXPECT_EQ(m_host.shown[0].icon, ProfileFormHost::Icon::Error) << s.what;
        }
    }
    // ALFA was there and BETA was written by the last Ok, which makes 2. The cancelled change and
    // the Ok without a name added nothing.
    EXPECT_EQ(testprofile::rowCount(m_profiles), 2);
}

TEST_F(ProfileFormTest, IncluirOkWritesEveryBoxAndAnEmptyBoxAsNull) {
    ProfileForm& form = openUnlocked();
    form.Incluir();
    // The new row is in the list and selected as soon as Incluir() returns, before the file holds
    // anything.
    ASSERT_EQ(form.view().rows.size(), 1u);
    EXPECT_EQ(form.view().current, 0);
    type(form, QStringLiteral("LOJA NOVA LTDA"), QStringLiteral("192.168.0.10"), QStringLiteral("/dados/keru.fdb"),
         QStringLiteral("127.0.0.1"), QStringLiteral(""));
    form.Ok();
    // Read after Ok(), so that it can be used to look the stored row up in the file, independently
    // of the form's list.
    const qint64 id = form.view().rows.at(0).id;
    EXPECT_GE(id, 1);
    EXPECT_EQ(form.view().rows[0].razao, QStringLiteral("LOJA NOVA LTDA"));
    // The text <null> is how testprofile::column reports an SQL NULL. The empty frente_db box must
    // be stored that way, and cnpj, which nothing here fills in, stays NULL.
    const std::pair<const char*, const char*> columns[] = {
        {"razao", "LOJA NOVA LTDA"}, {"keru_ip", "192.168.0.10"}, {"keru_db", "/dados/keru.fdb"},
        {"frente_ip", "127.0.0.1"},  {"frente_db", "<null>"},     {"cnpj", "<null>"},
    };
    for (const auto& [column, value] : columns)
        EXPECT_EQ(testprofile::column(m_profiles, id, QString::fromLatin1(column)), QString::fromLatin1(value))
            << column;
}

TEST_F(ProfileFormTest, AlteraOkUpdatesAndCancelarPutsTheRowBack) {
    addRow(QStringLiteral("ALFA"), QStringLiteral("h"), QStringLiteral("/a.fdb"));
    ProfileForm& form = openUnlocked();
    form.Altera();
    form.inputs().keruDb = QStringLiteral("/novo.fdb");
    form.Ok();
    // The file is new and holds a single row, so its id is 1. File and list are compared
    // separately, as either could be left behind.
    EXPECT_EQ(testprofile::column(m_profiles, 1, QStringLiteral("keru_db")), QStringLiteral("/novo.fdb"));
    EXPECT_EQ(form.view().rows[0].keru_db, QStringLiteral("/novo.fdb"));

    form.Altera();
    form.inputs().keruDb = QStringLiteral("/descartado.fdb");
    form.inputs().razao = QStringLiteral("OUTRA");
    form.Cancelar();
    // Cancelar goes back to the value saved by the last Ok, /novo.fdb, and not to /a.fdb, which
    // the form first loaded.
    EXPECT_EQ(form.inputs().keruDb, QStringLiteral("/novo.fdb"));
    EXPECT_EQ(form.inputs().razao, QStringLiteral("ALFA"));
    EXPECT_EQ(testprofile::column(m_profiles, 1, QStringLiteral("keru_db")), QStringLiteral("/novo.fdb"));

    // An inserted row lives only in the form's list until Ok, so cancelling takes the list from 2
    // rows back to 1, and the file keeps the 1 it had throughout.
    form.Incluir();
    EXPECT_EQ(form.view().rows.size(), 2u);
    form.Cancelar();
    EXPECT_EQ(form.view().rows.size(), 1u) << "the new row is dropped";
    EXPECT_EQ(form.view().current, 0);
    EXPECT_EQ(form.inputs().razao, QStringLiteral("ALFA"));
    EXPECT_EQ(testprofile::rowCount(m_profiles), 1);
}

TEST_F(ProfileFormTest, ARowTheFileRefusesStaysInEditingUntilAlteraResumesIt) {
    ProfileForm& form = openUnlocked();
    form.Incluir();
    // The company name is filled in so that the form's own check passes and the refusal comes from
    // the file.
    type(form, QStringLiteral("SEM IP"), QString(), QStringLiteral("/k.fdb"), QStringLiteral("h"), QString());
    // Written as try and catch because the message is examined too. FAIL() covers the case where
    // nothing is thrown.
    try {
        form.Ok(); // keru_ip empty: NOT NULL
        FAIL() << "the file refuses the row";
    } catch (const db::ProfileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOT NULL"))) << e.message().toStdString();
    }
    EXPECT_EQ(testprofile::rowCount(m_profiles), 0);
    // The buttons look as they do when browsing, but the state is still Insert: the row is pending
    // and not saved. Both must be checked, as the buttons alone would hide it.
    EXPECT_EQ(describe(form), "Configurar; unlocked; panel off; read-only; Incluir Altera Excluir Voltar; Insert");
    EXPECT_EQ(form.inputs().razao, QStringLiteral("SEM IP")) << "what was typed stays";

    // With a row pending, Altera only opens the boxes again and keeps the state Insert; the next
    // Ok therefore inserts the row instead of updating one that the file does not have.
    form.Altera();
    EXPECT_EQ(describe(form), "Configurar; unlocked; panel on; editable; Ok Cancelar; Insert");
    form.inputs().keruIp = QStringLiteral("h");
    form.Ok();
    EXPECT_EQ(testprofile::rowCount(m_profiles), 1);
    EXPECT_EQ(form.editState(), ProfileForm::EditState::Browse);
}

// First the answer is no, and all three rows must remain; then the rows are deleted one by one
// until the list is empty.
TEST_F(ProfileFormTest, ExcluirAsksThenDeletesTheCurrentRow) {
    addRow(QStringLiteral("ALFA"));
    addRow(QStringLiteral("BETA"));
    addRow(QStringLiteral("GAMA"));
    ProfileForm& form = openUnlocked();
    form.Select(1);
    m_host.confirmAnswers = {false};
    form.Excluir();
    ASSERT_EQ(m_host.shown.size(), 1u);
    EXPECT_EQ(m_host.shown[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(m_host.shown[0].text, QStringLiteral("Confirma a exclusão?"));
    EXPECT_EQ(m_host.shown[0].caption, QStringLiteral("Informação"));
    EXPECT_EQ(m_host.shown[0].icon, ProfileFormHost::Icon::Information);
    EXPECT_EQ(testprofile::rowCount(m_profiles), 3);

    // The list starts as ALFA, BETA, GAMA. Deleting position 1 moves GAMA up to 1, which stays
    // current. Deleting 1 again leaves only position 0, so ALFA becomes current. Deleting that
    // gives -1 and empty boxes.
    struct Step {
        int select;
        const char* deleted;
        // Ids follow the order of insertion from 1 and do not move when rows are deleted, while
        // select and current are positions in the shrinking list.
        qint64 deletedId;
        int current; // afterwards
        const char* shownRazao;
    };
    // The middle row, then the last: the current row stays in place or moves to the new last row.
    for (const Step& s : {Step{1, "BETA", 2, 1, "GAMA"}, Step{1, "GAMA", 3, 0, "ALFA"}, Step{0, "ALFA", 1, -1, ""}}) {
        form.Select(s.select);
        m_host.confirmAnswers = {true};
        form.Excluir();
        EXPECT_EQ(testprofile::column(m_profiles, s.deletedId, QStringLiteral("razao")), QStringLiteral("<none>"))
            << s.deleted;
        EXPECT_EQ(form.view().current, s.current) << s.deleted;
        EXPECT_EQ(form.inputs().razao, QString::fromLatin1(s.shownRazao)) << s.deleted;
    }
    EXPECT_EQ(testprofile::rowCount(m_profiles), 0);

    // On an empty list "Excluir" and "Altera" are refused with the data layer's words.
    m_host.confirmAnswers = {true};
    // The yes queued above makes sure that a question, if one is asked, cannot end Excluir()
    // quietly before the refusal. Altera asks nothing.
    for (const auto& [what, op] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"Excluir", [&] { form.Excluir(); }}, {"Altera", [&] { form.Altera(); }}}) {
        try {
            op();
            FAIL() << what;
        } catch (const VexiloError& e) {
            EXPECT_EQ(e.message(), EmptyListError) << what;
        }
    }
}

// The refused row was never stored, so deleting it may only drop it from the list. A delete sent
// to the file at this point could only hit some other row, which is why ALFA is looked up there at
// the end.
TEST_F(ProfileFormTest, ExcluirOfANewRowTheFileRefusedDeletesNothingFromTheFile) {
    addRow(QStringLiteral("ALFA"));
    ProfileForm& form = openUnlocked();
    form.Incluir();
    form.inputs().razao = QStringLiteral("SEM CAMINHOS"); // the rest empty: NOT NULL
    EXPECT_THROW(form.Ok(), db::ProfileError);
    m_host.confirmAnswers = {true};
    form.Excluir();
    ASSERT_EQ(form.view().rows.size(), 1u);
    EXPECT_EQ(form.inputs().razao, QStringLiteral("ALFA"));
    // Excluir also ends the pending insert, so the form is back in Browse with the remaining row
    // selected.
    EXPECT_EQ(form.editState(), ProfileForm::EditState::Browse);
    EXPECT_EQ(testprofile::rowCount(m_profiles), 1);
    EXPECT_EQ(testprofile::column(m_profiles, 1, QStringLiteral("razao")), QStringLiteral("ALFA"));
}

TEST_F(ProfileFormTest, LocatingADatabaseFillsThePathAndDefaultsTheAddress) {
    ProfileForm& form = openUnlocked();
    form.Incluir();
    // The new row's KERU address is still empty here, which is the condition for the default
    // checked below.
    m_host.nextFile = QStringLiteral("/srv/keru/DADOS.FDB");
    form.LocateKeru();
    // Typed before the file is chosen, so that the default has an existing address to leave alone.
    form.inputs().frenteIp = QStringLiteral("10.1.1.1");
    m_host.nextFile = QStringLiteral("/srv/frente/VENDAS.FDB");
    form.LocateFrente();
    m_host.nextFile.clear();
    form.LocateFrente(); // cancelled: nothing changes

    // The cancelled dialog counts as well, since the host records a request before it answers.
    ASSERT_EQ(m_host.fileRequests.size(), 3u);
    EXPECT_EQ(m_host.fileRequests[0].title, QStringLiteral("Localize o banco de dados do KERU"));
    // Each button opens in its own folder: KERU's is dados beside the profile file, the NFC-e one
    // is Database under the path that paths::keruFrente gives. Both texts end in a separator.
    EXPECT_EQ(m_host.fileRequests[0].initialDir,
              QFileInfo(paths::profileDb()).absolutePath() + QStringLiteral("/dados/"));
    EXPECT_EQ(m_host.fileRequests[1].title, QStringLiteral("Localize o banco de dados do KERU NFC-e"));
    EXPECT_EQ(m_host.fileRequests[1].initialDir, paths::keruFrente(QStringLiteral("Database")) + QDir::separator());
    for (const auto& request : m_host.fileRequests)
        EXPECT_EQ(request.defaultSuffix, QStringLiteral("FDB"));
    EXPECT_EQ(form.inputs().keruDb, QStringLiteral("/srv/keru/DADOS.FDB"));
    EXPECT_EQ(form.inputs().keruIp, QStringLiteral("127.0.0.1")) << "an empty address becomes the loopback";
    EXPECT_EQ(form.inputs().frenteDb, QStringLiteral("/srv/frente/VENDAS.FDB"));
    EXPECT_EQ(form.inputs().frenteIp, QStringLiteral("10.1.1.1")) << "an address already there stays";
}

} // namespace
