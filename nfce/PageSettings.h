#pragma once

#include "util/IniFile.h"

#include <QString>

// The settings of the NFC-e page in the settings file (Conf.ini): one section and its keys, named
// here alone.
namespace pagesettings {

inline const QString kSection = QStringLiteral("NFE");
inline const QString kFolder = QStringLiteral("CAMINHOIMP_NFCe");           // the folder of the NFC-e files
inline const QString kFrom = QStringLiteral("DATA_INI");                    // the period's first day
inline const QString kTo = QStringLiteral("DATA_FIN");                      // and its last
inline const QString kMaxDocumentMb = QStringLiteral("TAMANHO_MAX_XML_MB"); // the largest document file

} // namespace pagesettings

// The page's settings in the program's settings file (paths::confIni()). Reads and writes go to the
// file each time; the errors are IniFile's.
class PageSettings {
public:
    PageSettings();

    QString folder() const { return read(pagesettings::kFolder); }
    void setFolder(const QString& folder) const { write(pagesettings::kFolder, folder); }
    // The period's bounds as stored (the regional date format's texts).
    QString from() const { return read(pagesettings::kFrom); }
    QString to() const { return read(pagesettings::kTo); }
    void setPeriod(const QString& from, const QString& to) const {
        write(pagesettings::kFrom, from);
        write(pagesettings::kTo, to);
    }
    const IniFile& file() const { return m_ini; }

private:
    QString read(const QString& key) const { return m_ini.ReadString(pagesettings::kSection, key); }
    void write(const QString& key, const QString& value) const {
        m_ini.WriteString(pagesettings::kSection, key, value);
    }

    IniFile m_ini;
};
