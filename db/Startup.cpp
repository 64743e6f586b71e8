#include "db/Startup.h"

#include "db/DataModule.h"
#include "util/IniFile.h"
#include "util/Paths.h"

#include <QFileInfo>

namespace {

bool failed(QString* cause, const QString& text) {
    if (cause)
        *cause = text;
    return false;
}

} // namespace

bool ConnectFromConfIni(TDM& dm, QString* cause) {
    const QString path = paths::confIni();
    QString name;
    try {
        const IniFile ArqIni(path);
        dm.IbConexaoNFe.close();
        name = ArqIni.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"));
    } catch (const IniError& e) {
        return failed(cause, e.message());
    }
    if (name.isEmpty()) {
        if (!QFileInfo::exists(path))
            return failed(cause, QStringLiteral("The settings file %1 does not exist.").arg(path));
        return failed(cause, QStringLiteral("The settings file %1 names no database: Caminho_Dados of section DADOS "
                                            "is missing or empty.")
                                 .arg(path));
    }
    try {
        dm.IbConexaoNFe.setDatabaseName(name);
        dm.IbConexaoNFe.open();
        return true;
    } catch (const db::FbError& e) {
        // The database as named, then the server's message or what is wrong with the password file.
        return failed(cause, name + QLatin1Char('\r') + e.message());
    } catch (const std::exception& e) {
        return failed(cause, name + QLatin1Char('\r') + QString::fromUtf8(e.what()));
    }
}
