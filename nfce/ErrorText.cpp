/*
 * Tries the database, document and settings error types in turn for their own message, and
 * otherwise decodes what() as UTF-8.
 */
#include "nfce/ErrorText.h"

#include "db/Fb.h"
#include "nfe/NotasFiscais.h"
#include "util/IniFile.h"

QString errorText(const std::exception& e) {
    if (const auto* fb = dynamic_cast<const db::FbError*>(&e))
        return fb->message();
    if (const auto* nfe = dynamic_cast<const NFeError*>(&e))
        return nfe->message();
    if (const auto* ini = dynamic_cast<const IniError*>(&e))
        return ini->message();
    return QString::fromUtf8(e.what());
}
