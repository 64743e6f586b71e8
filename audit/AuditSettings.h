#pragma once

#include <QString>

// What the audit keeps in the settings file (Conf.ini), under a section of its own.
namespace audit::settings {

// The folder audited last; empty when none was kept.
QString folder();
// Keeps the folder; throws IniWriteError when the settings file cannot be written.
void setFolder(const QString& folder);

} // namespace audit::settings
