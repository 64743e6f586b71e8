/*
 * Binds the page's settings to the file paths::confIni() names.
 */
#include "nfce/PageSettings.h"

#include "util/Paths.h"

PageSettings::PageSettings() : m_ini(paths::confIni()) {}
