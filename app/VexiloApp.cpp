#include "app/VexiloApp.h"

#include "app/Dialogs.h"
#include "app/ResponsiveWait.h"
#include "app/TfrmPrincipal.h"
#include "app/UDM.h"
#include "db/DataModule.h"

VexiloApp::VexiloApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(ApplicationTitle());
    setQuitOnLastWindowClosed(true);
    // Connecting to a server never freezes the windows.
    db::setBlockingCallRunner(RunKeepingWindowsResponsive);
}

bool VexiloApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowApplicationError(e);
    } catch (...) {
        ShowApplicationError(QStringLiteral("Unknown error"));
    }
    return false;
}

std::unique_ptr<TfrmPrincipal> VexiloApp::StartUp(TDM& dm) {
    DM = &dm;
    if (!DataModuleCreate(dm))
        return nullptr;
    return std::make_unique<TfrmPrincipal>(dm);
}

int VexiloApp::Run() {
    TDM dm;
    std::unique_ptr<TfrmPrincipal> window = StartUp(dm);
    if (!window)
        return 0;
    window->show();
    const int code = exec();
    window.reset();
    // The end of the program, also after "Sair" in the middle of a run: no connection outlives it.
    dm.DB_FRENTE.close();
    dm.IbConexaoNFe.close();
    DM = nullptr;
    return code;
}
