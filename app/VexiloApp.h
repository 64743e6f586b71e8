#pragma once

#include <QApplication>

#include <memory>

class TDM;
class TfrmPrincipal;

// The program: application title, the general error display for anything not caught elsewhere,
// and the start-up sequence (data module, then the main window).
class VexiloApp : public QApplication {
    Q_OBJECT
public:
    VexiloApp(int& argc, char** argv);

    // Errors that escape an event handler reach the general error display; the user carries on.
    bool notify(QObject* receiver, QEvent* event) override;

    // Creates the data module's connection (DataModuleCreate) and then the main window; null when
    // start-up failed, after its one message.
    static std::unique_ptr<TfrmPrincipal> StartUp(TDM& dm);

    // Start-up and the message loop until the main window closes; the process exit code.
    int Run();
};
