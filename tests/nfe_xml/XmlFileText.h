#pragma once

#include "util/Cp1252.h"

#include <QByteArray>
#include <QString>

// The file's text as LoadFromFile hands it on, written out step by step as the reference for the
// reader's byte path: each byte one Windows-1252 character, byte-order mark dropped, a UTF-8
// declaration put in front when the text has none.
inline QString xmlFileText(const QByteArray& bytes) {
    QString text = cp1252::decode(bytes);
    if (text.size() > 2 && text.startsWith(QStringView(u"\u00EF\u00BB\u00BF")))
        text.remove(0, 3);
    const qsizetype open = text.indexOf(QLatin1String("<?"));
    if (open < 0 || text.indexOf(QLatin1String("?>"), open + 2) < 0)
        text.prepend(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    return text;
}
