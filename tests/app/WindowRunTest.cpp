// The main window while a run is in progress, on the test server: "Sair" ends the program, the
// run's inputs are disabled, and connecting to a server never freezes the window.
#include "app/TfrmPrincipal.h"
#include "app/TfrmStatus.h"
#include "app/VexiloApp.h"
#include "db/DataModule.h"
#include "tests/app/GuiTest.h"
#include "tests/nfce/PosFixture.h"
#include "tests/support/SilentServer.h"
#include "util/IniFile.h"
#include "util/Paths.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <map>

#include <gtest/gtest.h>

namespace {

// Conf.ini of the installation the fixture describes: its back office, its folder, March 2026.
void writeConf(const nfcetest::ReconcileFixture& fx, const QString& timeout = QString()) {
    const IniFile ini(paths::confIni());
    ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), fx.backOffice->connectionName());
    // Written only when a test asks for it. The test with the silent server passes 2 and expects
    // the same number of seconds in the error text.
    if (!timeout.isEmpty())
        ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("TEMPO_CONEXAO"), timeout);
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"), fx.folder.path() + QLatin1Char('/'));
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("01/03/2026"));
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_FIN"), QStringLiteral("31/03/2026"));
}

// Whether each control that starts a run or feeds it is enabled, by name.
std::map<QString, bool> runControls(const TfrmPrincipal& w) {
    // Keyed by object name, so two controls with the same name would share one entry and one of
    // them would go unchecked.
    std::map<QString, bool> enabled;
    for (QWidget* c : std::initializer_list<QWidget*>{w.DBGrid1, w.DTi, w.DTf, w.Edit1, w.SpeedButton1, w.Button3,
                                                      w.Button2, w.SpeedButton2, w.BitBtn2})
        enabled[c->objectName()] = c->isEnabled();
    return enabled;
}

void expectOnlySairEnabled(const std::map<QString, bool>& enabled) {
    // An empty map would pass the loop below without checking anything. It means that the moment
    // to look at the controls was missed.
    ASSERT_FALSE(enabled.empty()) << "never looked during the run";
    for (const auto& [name, on] : enabled)
        EXPECT_EQ(on, name == QLatin1String("BitBtn2")) << name.toStdString();
}

// The connections to a database other than the asker's.
qint64 otherAttachments(testsupport::FbTestDatabase& database) {
    // Opens a connection of its own for the count. The query leaves out that connection and the
    // server's system ones, so values taken at different moments can be compared.
    db::FbConnection c;
    database.configure(c);
    c.open();
    db::FbTransaction t(c);
    db::FbQuery q(c, t);
    q.setSQL(QStringLiteral("select count(*) as n from mon$attachments where mon$system_flag = 0 and "
                            "mon$attachment_id <> current_connection"));
    q.open();
    return q.fieldAsInteger(QStringLiteral("n"));
}

} // namespace

TEST(WindowRun, SairDuringARunEndsTheProgramAndClosesItsConnections) {
    VEXILO_REQUIRE_FB_SERVER();
    guitest::ensureApplication();
    nfcetest::ReconcileFixture fx;
    fx.writeDocuments();
    writeConf(fx);
    guitest::RecordingDialogs dialogs;
    // Taken before the program starts. The same number is required after it ends, so a connection
    // left open by the run shows up as a difference.
    const qint64 attachedBefore = otherAttachments(*fx.pos); // the fixture's own

    bool started = false, sair = false, cancelled = false, statusAfterSair = false, watchdog = false;
    std::map<QString, bool> enabledDuringRun;
    QTimer driver;
    // The interval is short so that the comparison, which may be brief, is seen while it is in
    // progress. The ticks arrive through the event loop, also while the run is processing events.
    driver.setInterval(1);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!frmPrincipal || !frmPrincipal->isVisible())
            return;
        if (!started) {
            started = true;
            // The click is queued so that this handler returns first. A direct click would hold
            // the handler until the run ended, and it has to tick again during the run to press
            // Sair.
            QTimer::singleShot(0, frmPrincipal->Button3, &QPushButton::click);
            return;
        }
        // The status window is created on first use, so the pointer may still be null here.
        const bool comparing = frmStatus && frmStatus->isVisible() &&
                               frmStatus->lblStatus->text().startsWith(QStringLiteral("Comparando"));
        if (sair) {
            // Once true it stays true, so even a brief return of the status window on a later tick
            // is caught.
            statusAfterSair = statusAfterSair || (frmStatus && frmStatus->isVisible());
        } else if (comparing) {
            // The controls are read before the click, because Sair closes the window and the state
            // of the run would be lost.
            enabledDuringRun = runControls(*frmPrincipal);
            sair = true;
            frmPrincipal->BitBtn2->click(); // "&Sair" in the middle of the comparison
            // Read as soon as the click returns: the cancel request must already be set then, not
            // at some later event.
            cancelled = frmPrincipal->page().CancelRequested();
        }
    });
    driver.start();
    // Ends the event loop after 60 seconds if the program hangs. The exit code 3 differs from the
    // 0 of a normal end.
    QTimer::singleShot(60000, [&] {
        watchdog = true;
        QCoreApplication::exit(3);
    });
    // Runs the whole program, from start-up to the end of its event loop. The cast relies on the
    // application object being a VexiloApp.
    const int code = static_cast<VexiloApp*>(QCoreApplication::instance())->Run();
    driver.stop();

    EXPECT_FALSE(watchdog) << "the program did not end";
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(sair) << "the run was never seen comparing";
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(statusAfterSair) << "the status window came back after the main window closed";
    EXPECT_TRUE(!frmStatus || !frmStatus->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // Leaving in the middle of a run is not an error for the user, so a dialog of any kind fails
    // the test.
    for (const auto& shown : dialogs.shown)
        ADD_FAILURE() << "shown after Sair: " << shown.text.toStdString();
    EXPECT_EQ(otherAttachments(*fx.pos), attachedBefore)
        << "a connection to the point-of-sale database outlived the program";
    expectOnlySairEnabled(enabledDuringRun);
}

TEST(WindowRun, ConnectingToAServerThatNeverAnswersKeepsTheWindowResponsive) {
    VEXILO_REQUIRE_FB_SERVER();
    guitest::ensureApplication();
    nfcetest::ReconcileFixture fx;
    fx.writeDocuments();
    writeConf(fx, QStringLiteral("2"));
    testsupport::SilentServer silent;
    // The update has no condition, so all terminals point to the silent server and it does not
    // matter which one is current.
    fx.backOffice->exec(QStringLiteral("update TERMINAL set ENDERECO = ?"), {silent.databaseName()});
    guitest::RecordingDialogs dialogs;

    TDM dm;
    // Connects the data module by hand, since this test builds the window directly instead of
    // going through StartUp.
    fx.backOffice->configure(dm.IbConexaoNFe);
    dm.IbConexaoNFe.open();
    {
        TfrmPrincipal window(dm);
        window.show();
        int ticks = 0;
        std::map<QString, bool> enabledWhileConnecting;
        QTimer ticker;
        // With a tick each 20 ms, a wait of 2 s leaves room for about 100. The test asks for 20,
        // which tolerates a slow machine but not a frozen window.
        ticker.setInterval(20);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Ticks count only while this text is shown, so events handled before or after the
            // wait for the server do not hide a freeze.
            if (frmStatus && frmStatus->isVisible() &&
                frmStatus->lblStatus->text() == QStringLiteral("Aguarde, comparando com banco de dados")) {
                ++ticks;
                enabledWhileConnecting = runControls(window);
            }
        });
        ticker.start();
        // Returns when the run is over. The ticker can advance meanwhile only if events are
        // processed during the wait.
        window.Button3->click();
        ticker.stop();

        EXPECT_GE(ticks, 20) << "the window did not answer while connecting";
        expectOnlySairEnabled(enabledWhileConnecting);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("O servidor do banco não respondeu em 2 s")))
            << dialogs.shown[0].text.toStdString();
        // The server did accept a connection, so the error comes from waiting for an answer and
        // not from a refused connection.
        EXPECT_GE(silent.accepted(), 1);
        EXPECT_TRUE(window.Button3->isEnabled()) << "the run's controls come back after it";
        EXPECT_TRUE(window.DBGrid1->isEnabled());
        window.close();
    }
    dm.IbConexaoNFe.close();
}
