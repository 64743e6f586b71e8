/*
 * Reads and writes the audited folder under one section and key of Conf.ini, opening the settings
 * anew on each call, so no copy is held in between.
 */
#include "audit/AuditSettings.h"

#include "util/IniFile.h"
#include "util/Paths.h"

namespace audit::settings {

namespace {
const QString kSection = QStringLiteral("AUDITORIA");
const QString kFolder = QStringLiteral("PASTA");
} // namespace

QString folder() {
    return IniFile(paths::confIni()).ReadString(kSection, kFolder);
}

void setFolder(const QString& folder) {
    IniFile(paths::confIni()).WriteString(kSection, kFolder, folder);
}

} // namespace audit::settings
