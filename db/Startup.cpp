/*
 * Turns one setting into an open back-office connection, or into a text for the user. Control runs
 * in two guarded steps, reading the name and then connecting, and each failure leaves through
 * failed(), which fills the optional cause and gives false.
 */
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
        // Closed before the new name is set further down. A throw from the IniFile constructor
        // comes earlier and leaves the connection as it was.
        dm.IbConexaoNFe.close();
        name = ArqIni.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"));
    } catch (const IniReadError& e) {
        // Both values go in with one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        return failed(cause, QStringLiteral("O arquivo de configurações %1 não pôde ser lido: %2. Verifique se ele "
                                            "é um arquivo comum e se este usuário pode lê-lo.")
                                 .arg(path, e.reason()));
    } catch (const IniError& e) {
        return failed(cause, e.message());
    }
    // An empty name has more than one cause; looking for the file on disk decides which advice the
    // user gets.
    if (name.isEmpty()) {
        if (!QFileInfo::exists(path))
            return failed(cause, QStringLiteral("O arquivo de configurações %1 não existe: crie-o com o caminho do "
                                                "banco da retaguarda em Caminho_Dados, na seção [DADOS].")
                                     .arg(path));
        return failed(cause, QStringLiteral("O arquivo de configurações %1 não indica o banco da retaguarda: "
                                            "Caminho_Dados da seção [DADOS] falta ou está vazio. Informe o "
                                            "caminho do banco.")
                                 .arg(path));
    }
    try {
        dm.IbConexaoNFe.setDatabaseName(name);
        dm.IbConexaoNFe.open();
        return true;
    } catch (const db::FbError& e) {
        // The database as named, then what happened and what to do (the server's message in
        // parentheses) or what is wrong with the password file.
        return failed(cause, QStringLiteral("Banco: %1\r%2").arg(name, e.message()));
    } catch (const std::exception& e) {
        return failed(cause, QStringLiteral("Banco: %1\rVerifique se o servidor está no ar e se o caminho e a senha "
                                            "estão certos (%2)")
                                 .arg(name, errorText(e)));
    }
}
