/*
 * Runs VexiloApp::StartUp in a temporary home folder and checks the window it returns, the dialogs
 * it raises and the state of the database connection. A test first writes Conf.ini or a profile
 * file, or leaves both out, then calls StartUp with a fresh TDM; a null window means that start-up
 * failed. Dialogs go to a recorder instead of the screen, so a modal form is answered by a
 * callback or simply closes. Where a connection was opened, the window is destroyed in an inner
 * scope before the connection is closed. The last two tests skip StartUp and check the caption and
 * the handling of exceptions directly.
 */
#include "app/TFrMultEmp.h"
#include "app/TfrmPrincipal.h"
#include "app/UDM.h"
#include "app/VexiloApp.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/support/FbTestDatabase.h"
#include "tests/support/ProfileFile.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using guitest::RecordingDialogs;
using testsupport::TempHome;

namespace {

// The temporary home is created before the test body runs, so the configuration a test writes is
// in place before StartUp looks for it.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { guitest::ensureApplication(); }

    // Start-up failed: exactly one "::: ERRO 001 :::", its cause below the text, and no main window.
    void expectFailedStartUp(TDM& dm, const QString& cause) {
        std::unique_ptr<TfrmPrincipal> window = VexiloApp::StartUp(dm);
        EXPECT_EQ(window, nullptr);
        // The global pointer must be null as well, since other code reaches the main window
        // through it.
        EXPECT_EQ(frmPrincipal, nullptr);
        // An ASSERT, because front() on an empty list is undefined. It leaves this helper and not
        // the calling test, so the helper is the last step of each test that uses it.
        ASSERT_EQ(m_dialogs.shown.size(), 1u);
        const auto& box = m_dialogs.shown.front();
        EXPECT_EQ(box.kind, QStringLiteral("message"));
        EXPECT_EQ(box.caption, QStringLiteral("::: ERRO 001 :::"));
        // The two carriage returns separate the fixed text from the cause. The cause is looked for
        // after them, so it cannot be matched inside the fixed part.
        const QString text = QStringLiteral("Não foi possível conectar no Banco!\r\r");
        EXPECT_TRUE(box.text.startsWith(text)) << box.text.toStdString();
        EXPECT_TRUE(box.text.mid(text.size()).contains(cause)) << box.text.toStdString();
        EXPECT_EQ(box.icon, Dialogs::Icon::Error);
        EXPECT_FALSE(dm.IbConexaoNFe.connected());
        // No profile file exists in these tests, so the profile form must not have been opened.
        EXPECT_TRUE(m_dialogs.modalForms.empty());
    }

    TempHome m_home;
    RecordingDialogs m_dialogs;
};

TEST_F(StartupTest, WithoutConfIniStartUpEndsWithOneMessage) {
    TDM dm;
    // The new home folder is empty, and the message has to give the full path of the file that was
    // looked for.
    expectFailedStartUp(dm, m_home.file(QStringLiteral("Conf.ini")) + QStringLiteral(" não existe"));
}

TEST_F(StartupTest, AnEmptyCaminhoDadosIsNotTriedAndEndsWithOneMessage) {
    // The key is present but has no value, which must be reported like a missing key.
    m_home.writeConf("[DADOS]\r\nCaminho_Dados=\r\n");
    TDM dm;
    expectFailedStartUp(dm, QStringLiteral("Caminho_Dados da seção [DADOS] falta ou está vazio"));
    // The database name is still empty, so it was not even assigned, let alone opened.
    EXPECT_TRUE(dm.IbConexaoNFe.databaseName().isEmpty()) << "no connection attempted";
}

TEST_F(StartupTest, ADatabaseTheServerRefusesEndsWithOneMessage) {
    // The setting is complete here, host and path, so the failure comes from opening the database
    // and not from reading Conf.ini.
    m_home.writeConf("[DADOS]\r\nCaminho_Dados=" + testsupport::fbHost().toUtf8() +
                     ":/nonexistent/folder/keru.fdb\r\n");
    TDM dm;
    expectFailedStartUp(dm, QStringLiteral("\"/nonexistent/folder/keru.fdb\"")); // the server's message
}

TEST_F(StartupTest, AGoodCaminhoDadosOpensTheWindow) {
    VEXILO_REQUIRE_FB_SERVER();
    // The store name given to the script comes back from the database in StatusPanel0, which shows
    // that the window reads this database.
    testsupport::FbTestDatabase keru(QStringLiteral("keru"), guitest::backOfficeScript(QStringLiteral("LOJA TESTE")));
    m_home.writeConf("[DADOS]\r\nCaminho_Dados=" + keru.connectionName().toUtf8() + "\r\n");
    TDM dm;
    {
        std::unique_ptr<TfrmPrincipal> window = VexiloApp::StartUp(dm);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(m_dialogs.shown.empty());
        EXPECT_TRUE(dm.IbConexaoNFe.connected());
        EXPECT_EQ(vBuildApp, QStringLiteral("1000")); // the build's version 1.0.0.0
        window->show();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("KERU VEXILO v 1.0.0.0"));
        EXPECT_TRUE(m_dialogs.shown.empty());
        // The whole store first, then the active terminals ordered by NREG, the first terminal current.
        ASSERT_EQ(window->DBGrid1->model()->rowCount(), 3);
        EXPECT_EQ(window->DBGrid1->model()->index(0, 0).data().toString(), QStringLiteral("Todos os terminais"));
        EXPECT_EQ(window->DBGrid1->model()->index(0, 1).data().toString(), QString());
        EXPECT_EQ(window->DBGrid1->model()->index(1, 0).data().toString(), QStringLiteral("CAIXA01"));
        EXPECT_EQ(window->DBGrid1->model()->index(2, 0).data().toString(), QStringLiteral("CAIXA02"));
        // Grid rows are one ahead of terminal indexes because of the first row: row 1 is terminal
        // 0, and row 2 below is terminal 1.
        EXPECT_EQ(window->DBGrid1->currentIndex().row(), 1);
        EXPECT_EQ(dm.DSTerminal.current, 0);
        EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("LOJA TESTE"));
        EXPECT_EQ(window->StatusPanel1->text(), keru.connectionName());
        // Selecting a row makes that terminal current for the page's operations.
        window->DBGrid1->setCurrentIndex(window->DBGrid1->model()->index(2, 0));
        EXPECT_EQ(dm.DSTerminal.current, 1);
        EXPECT_EQ(dm.DSTerminal.Terminal(), QStringLiteral("CAIXA02"));
        // The first row is the whole store.
        window->DBGrid1->setCurrentIndex(window->DBGrid1->model()->index(0, 0));
        // With the whole store selected the terminal name is the row's own text and the address is
        // empty, so code that connects to a terminal must check AllSelected first.
        EXPECT_TRUE(dm.DSTerminal.AllSelected());
        EXPECT_EQ(dm.DSTerminal.Terminal(), QStringLiteral("Todos os terminais"));
        EXPECT_EQ(dm.DSTerminal.Endereco(), QString());
        // Synchronising must keep the user's choice of the whole store and not jump back to the
        // first terminal.
        window->SyncFromPage();
        EXPECT_EQ(window->DBGrid1->currentIndex().row(), 0);
        window->close();
    }
    // Closed explicitly while the test database still exists and after the window that used it is
    // gone.
    dm.IbConexaoNFe.close();
}

TEST_F(StartupTest, AProfileFileShowsTheProfileFormAndConfIniIsNotRead) {
    VEXILO_REQUIRE_FB_SERVER();
    testsupport::FbTestDatabase keru(QStringLiteral("keru"), guitest::backOfficeScript(QStringLiteral("LOJA")));
    // This path is valid on purpose. If Conf.ini were read, the connection would succeed and the
    // checks for an empty name and no connection would fail.
    m_home.writeConf("[DADOS]\r\nCaminho_Dados=" + keru.connectionName().toUtf8() + "\r\n");
    testprofile::create(m_home.file(QStringLiteral("multiemp.db")));
    TDM dm;
    {
        // The form closes without a connection (as by the window system): start-up goes on
        // without looking at the connection, and Caminho_Dados is never used.
        std::unique_ptr<TfrmPrincipal> window = VexiloApp::StartUp(dm);
        // Exactly one modal form was opened. The comparison covers both the count and the name.
        ASSERT_EQ(m_dialogs.modalForms, std::vector<QString>{QStringLiteral("FrMultEmp")});
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(dm.IbConexaoNFe.connected());
        EXPECT_TRUE(dm.IbConexaoNFe.databaseName().isEmpty());
        EXPECT_TRUE(m_dialogs.ofKind(QStringLiteral("message")).empty()) << "no ERRO 001";
    }
}

TEST_F(StartupTest, AProfileConnectionContinuesStartUpOnThatCompanysDatabase) {
    VEXILO_REQUIRE_FB_SERVER();
    testsupport::FbTestDatabase keru(QStringLiteral("keru"), guitest::backOfficeScript(QStringLiteral("FILIAL")));
    // A second store with another name. Conf.ini points to it, so using the wrong source would
    // show OUTRA in the status panel.
    testsupport::FbTestDatabase other(QStringLiteral("other"), guitest::backOfficeScript(QStringLiteral("OUTRA")));
    m_home.writeConf("[DADOS]\r\nCaminho_Dados=" + other.connectionName().toUtf8() + "\r\n");
    const QString profiles = m_home.file(QStringLiteral("multiemp.db"));
    testprofile::create(profiles);
    // The row has two pairs of address and path. The connection expected below is built from the
    // first pair, joined with a colon.
    testprofile::addRow(profiles, QStringLiteral("FILIAL"), QStringLiteral("127.0.0.1"), keru.path(),
                        QStringLiteral("192.0.2.1"), QStringLiteral("/remote/frente.fdb"));
    // Runs when the modal form would be shown and presses its connect button. The cast is not
    // checked at run time, so it holds only while the profile form is the one modal form of this
    // test.
    m_dialogs.onModal = [](QDialog& form) { static_cast<TFrMultEmp&>(form).BTConectar->click(); };
    TDM dm;
    {
        std::unique_ptr<TfrmPrincipal> window = VexiloApp::StartUp(dm);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(vConexaoKeruOk);
        EXPECT_TRUE(dm.IbConexaoNFe.connected());
        EXPECT_EQ(dm.IbConexaoNFe.databaseName(), QStringLiteral("127.0.0.1:") + keru.path());
        window->show();
        EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("FILIAL"));
        window->close();
    }
    dm.IbConexaoNFe.close();
}

TEST_F(StartupTest, TheCaptionShowsTheDottedBuildDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"1013", "KERU VEXILO v 1.0.1.3"},
        {"1000", "KERU VEXILO v 1.0.0.0"},
        {"10012", "KERU VEXILO v 1.0.0.12"},
    };
    for (const auto& [digits, caption] : cases) {
        TDM dm; // not connected: the page's part reports its error, the caption is set before
        TfrmPrincipal window(dm);
        // Set for each case, because FormShow replaces the digits with the dotted form. It has to
        // be done before that call.
        vBuildApp = QString::fromLatin1(digits);
        window.FormShow();
        EXPECT_EQ(window.windowTitle(), QString::fromLatin1(caption)) << digits;
        // "KERU VEXILO v " is 14 characters long, so what remains is the dotted version, now also
        // held by vBuildApp.
        EXPECT_EQ(vBuildApp, QString::fromLatin1(caption).mid(14));
    }
}

TEST_F(StartupTest, AnErrorInAnEventHandlerReachesTheGeneralErrorDisplay) {
    // Throws from inside event(), as a faulty handler would. Other event types go to QObject as
    // usual.
    struct Failing : QObject {
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User)
                throw std::runtime_error("falha no teste");
            return QObject::event(e);
        }
    } receiver;
    QEvent event(QEvent::User);
    // Delivery goes through the application object, so the exception has to be caught there and
    // turned into a dialog before control returns to the sender.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&receiver, &event));
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].kind, QStringLiteral("error"));
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("falha no teste"));
}

} // namespace
