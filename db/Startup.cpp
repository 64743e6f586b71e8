#include "db/Startup.h"

#include "db/DataModule.h"
#include "util/IniFile.h"
#include "util/Paths.h"

bool ConnectFromConfIni(TDM& dm) {
    try {
        const IniFile ArqIni(paths::confIni());
        dm.IbConexaoNFe.close();
        const QString name = ArqIni.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"));
        if (name.isEmpty())
            return false;
        dm.IbConexaoNFe.setDatabaseName(name);
        dm.IbConexaoNFe.open();
        return true;
    } catch (...) {
        // Every failure is the one start-up error that the caller shows ("Não foi possível
        // conectar no Banco!"); the error's own text is not part of it.
        return false;
    }
}
