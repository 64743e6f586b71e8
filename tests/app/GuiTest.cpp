/*
 * Lets the window tests run without a screen or a user: one application object is set up on Qt's
 * offscreen platform, and modal dialogs are replaced by a recorder that answers with values the
 * test has put in beforehand. ensureApplication has to run before a widget is created, and the
 * recorder must live as long as dialogs may be opened. Keys are delivered as events, and an audit
 * is followed by pumping events until its signal arrives.
 */
#include "tests/app/GuiTest.h"

#include "app/AuditTab.h"
#include "app/VexiloApp.h"
#include "db/Schemas.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace guitest {

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    // Qt reads the platform's name while the application object is constructed, so it must be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings (the window's size, the columns' widths) in a folder of this process.
    static QTemporaryDir userConfig;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(userConfig.path()));
    // Qt keeps references to argc and argv for the application's whole life, hence the statics.
    static int argc = 1;
    static char name[] = "vexilo_app_test";
    static char* argv[] = {name, nullptr};
    new VexiloApp(argc, argv); // lives until the test process ends
}

RecordingDialogs::RecordingDialogs() {
    Dialogs::setInstance(this);
}

RecordingDialogs::~RecordingDialogs() {
    // Without this, later dialogs would go to a destroyed recorder.
    Dialogs::setInstance(nullptr);
}

void RecordingDialogs::Message(QWidget*, const QString& text, const QString& caption, Icon icon) {
    shown.push_back({QStringLiteral("message"), text, caption, icon});
}

bool RecordingDialogs::Confirm(QWidget*, const QString& text, const QString& caption, Icon icon) {
    shown.push_back({QStringLiteral("confirm"), text, caption, icon});
    if (confirmAnswers.empty())
        return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void RecordingDialogs::Error(QWidget*, const QString& text) {
    shown.push_back({QStringLiteral("error"), text, QString(), Icon::Error});
}

QString RecordingDialogs::OpenFile(QWidget*, const QString& title, const QString& initialDir,
                                   const QString& defaultSuffix) {
    fileRequests.push_back({title, initialDir, defaultSuffix});
    const QString chosen = nextFile;
    // A choice serves one dialog; the next one is cancelled unless the test sets nextFile again.
    nextFile.clear();
    return chosen;
}

QString RecordingDialogs::SaveFile(QWidget*, const QString& title, const QString& suggestedPath,
                                   const QString& filter) {
    // For a save request the defaultSuffix field holds the filter.
    fileRequests.push_back({title, suggestedPath, filter});
    const QString chosen = nextFile;
    nextFile.clear();
    return chosen;
}

int RecordingDialogs::ExecModal(QDialog& dialog) {
    modalForms.push_back(dialog.objectName());
    // show() does not block, so onModal takes the place of the modal loop. A new dialog it does
    // not accept returns 0, QDialog::Rejected.
    dialog.show();
    if (onModal)
        onModal(dialog);
    dialog.hide();
    return dialog.result();
}

void RecordingDialogs::ExitProcess(int code) {
    exitCodes.push_back(code);
}

std::vector<RecordingDialogs::Shown> RecordingDialogs::ofKind(const QString& kind) const {
    std::vector<Shown> out;
    for (const Shown& s : shown) {
        if (s.kind == kind)
            out.push_back(s);
    }
    return out;
}

QString backOfficeScript(const QString& companyName) {
    return db::schemas::backOffice() +
           QStringLiteral("insert into TERMINAL values (2, 'CAIXA02', '127.0.0.1:/x/caixa02.fdb', NULL);"
                          "insert into TERMINAL values (1, 'CAIXA01', '127.0.0.1:/x/caixa01.fdb', 'NAO');"
                          "insert into TERMINAL values (3, 'CAIXA03', '127.0.0.1:/x/caixa03.fdb', 'SIM');"
                          "insert into EMPRESA (CODIGO, NOME, CPF_CGC) values (1, '") +
           companyName + QStringLiteral("', '12345678000195');");
}

void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

bool runAudit(AuditTab& tab, const QString& folder) {
    tab.folderEdit->setText(folder);
    bool finished = false;
    // Connected before the click, so that an audit ending during the click is noticed too.
    const auto c = QObject::connect(&tab, &AuditTab::auditFinished, [&finished] { finished = true; });
    tab.runButton->click();
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The lambda refers to a local variable, so it must not outlive this call.
    QObject::disconnect(c);
    return finished;
}

} // namespace guitest
