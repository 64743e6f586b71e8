#include "app/UDM.h"

#include "app/Dialogs.h"
#include "app/TFrMultEmp.h"
#include "db/DataModule.h"
#include "db/Startup.h"
#include "util/Paths.h"
#include "util/Version.h"

#include <QCoreApplication>
#include <QFileInfo>

TDM* DM = nullptr;
QString vBuildApp;

bool DataModuleCreate(TDM& Sender) {
    vBuildApp = GetVersion(QCoreApplication::applicationFilePath());
    if (QFileInfo::exists(paths::profileDb())) {
        // The company-profile branch: the form opens the connection; Conf.ini is not read and the
        // connection is not examined afterwards.
        TFrMultEmp FrMultEmp(Sender);
        Dialogs::instance().ExecModal(FrMultEmp);
        return true;
    }
    QString cause;
    if (ConnectFromConfIni(Sender, &cause))
        return true;
    // The one start-up message, with what went wrong below it.
    Dialogs::instance().Message(nullptr, QStringLiteral("Não foi possível conectar no Banco!\r\r") + cause,
                                QStringLiteral("::: ERRO 001 :::"), Dialogs::Icon::Error);
    return false;
}
