// The installation's connect timeout: Conf.ini, section DADOS, key TEMPO_CONEXAO, in seconds.

#include "db/Fb.h"

#include "util/IniFile.h"
#include "util/Paths.h"

namespace db {

int installationConnectTimeout() {
    constexpr int Longest = 3600;
    QString text;
    try {
        text = IniFile(paths::confIni()).ReadString(QStringLiteral("DADOS"), QStringLiteral("TEMPO_CONEXAO"));
    } catch (const IniError&) {
        // An unreadable settings file is reported by whoever needs its other keys; the timeout
        // then keeps its default so that the profile form, which reads no other key, still connects.
        return DefaultConnectTimeout;
    }
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    return ok && seconds >= 1 && seconds <= Longest ? seconds : DefaultConnectTimeout;
}

} // namespace db
