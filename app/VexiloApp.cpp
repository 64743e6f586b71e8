#include "app/VexiloApp.h"

#include "app/Dialogs.h"
#include "app/ResponsiveWait.h"
#include "app/TfrmPrincipal.h"
#include "app/UDM.h"
#include "db/DataModule.h"
#include "util/Translations.h"

#include <QIcon>
#include <QLocale>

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
