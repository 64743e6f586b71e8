// The installation's connection settings in Conf.ini, section DADOS: the connect and read timeouts
// (keys TEMPO_CONEXAO and TEMPO_LEITURA, in seconds) and the login (key USUARIO).

#include "db/Fb.h"

#include "util/IniFile.h"
#include "util/Paths.h"

namespace db {

namespace {

// A whole number of seconds from 1 to 3600 in key `key` of section DADOS, else `fallback`.
int secondsSetting(const QString& key, int fallback) {
    constexpr int Longest = 3600;
    QString text;
    try {
        text = IniFile(paths::confIni()).ReadString(QStringLiteral("DADOS"), key);
    } catch (const IniError&) {
        // An unreadable settings file is reported by whoever needs its other keys; the timeout
        // then keeps its default so that the profile form, which reads no other key, still connects.
        return fallback;
    }
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    return ok && seconds >= 1 && seconds <= Longest ? seconds : fallback;
}

} // namespace

int installationConnectTimeout() {
    return secondsSetting(QStringLiteral("TEMPO_CONEXAO"), DefaultConnectTimeout);
}

int installationReadTimeout() {
    return secondsSetting(QStringLiteral("TEMPO_LEITURA"), DefaultReadTimeout);
}

QString installationUser() {
    QString user;
    try {
        user = IniFile(paths::confIni()).ReadString(QStringLiteral("DADOS"), QStringLiteral("USUARIO")).trimmed();
    } catch (const IniError&) {
        // As for the timeout: whoever reads the file's other keys reports it.
    }
    return user.isEmpty() ? DefaultUser : user;
}

} // namespace db
