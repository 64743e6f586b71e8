#include "app/VexiloApp.h"

#include "app/Dialogs.h"
#include "app/ResponsiveWait.h"
#include "app/TfrmPrincipal.h"
#include "app/UDM.h"
#include "db/DataModule.h"
#include "util/Termination.h"
#include "util/Translations.h"

#include <QIcon>
#include <QLocale>
#include <QTimer>

VexiloApp::VexiloApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(ApplicationTitle()); // also the windows' class, the desktop entry's StartupWMClass
    setDesktopFileName(QStringLiteral("org.vexilo.vexilo"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/vexilo.png").arg(size), QSize(size, size));
    setWindowIcon(icon); // every window's
    setQuitOnLastWindowClosed(true);
    // Qt's own texts (dialogs, buttons, the calendar's months and days) in Portuguese, whatever the
    // system's language; the program's own formats follow the regional settings (util/Regional).
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    translations::installPortuguese(*this);
    // Connecting to a server never freezes the windows.
    db::setBlockingCallRunner(RunKeepingWindowsResponsive);
}

bool VexiloApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowApplicationError(e);
    } catch (...) {
        ShowApplicationError(QStringLiteral("Erro desconhecido"));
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
    // SIGTERM, SIGINT or SIGHUP: the windows close as after "Sair" and the program ends; a run in
    // progress is cancelled at once (from the signal's thread), also one waiting on a stalled
    // server. The window's thread looks for the signal ten times a second, dialogs open or not.
    QTimer signalWatch;
    connect(&signalWatch, &QTimer::timeout, this, [] {
        if (termination::received()) {
            closeAllWindows();
            QCoreApplication::exit(0);
        }
    });
    signalWatch.start(100);
    const termination::CancelOnSignal stop([] {});
    TDM dm;
    std::unique_ptr<TfrmPrincipal> window = StartUp(dm);
    if (!window || termination::received())
        return 0;
    int code = 0;
    {
        const termination::CancelOnSignal stopRun([cancel = window->RunCancelFlag()] { *cancel = true; });
        window->show();
        code = exec();
    }
    window.reset();
    // The end of the program, also after "Sair" in the middle of a run: no connection outlives it.
    dm.closeConnections();
    DM = nullptr;
    return code;
}
