/*
 * Replaces control characters with visible escapes through one worker, whose flag decides whether
 * line feeds pass unchanged.
 */
#include "util/TextEscape.h"

namespace textescape {

namespace {

bool needsEscape(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

QString escaped(const QString& text, bool keepLineFeeds) {
    qsizetype i = 0;
    // Finds the first character to escape; when there is none, the text is returned without
    // building a new string.
    while (i < text.size() && !(needsEscape(text[i].unicode()) && !(keepLineFeeds && text[i] == u'\n')))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!needsEscape(c) || (keepLineFeeds && c == u'\n')) {
            out += text[i];
            continue;
        }
        switch (c) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c <= 0xFF) {
                out += QLatin1String("\\x");
                // The padding keeps two digits: 0x07 gives "7", then "07", and so "\x07". The
                // upper case applies to the digits alone, as the "\x" is already appended.
                out += QString::number(static_cast<uint>(c), 16).rightJustified(2, u'0').toUpper();
            } else {
                // Only U+2028 and U+2029 come here, the only characters above 0xFF that
                // needsEscape accepts.
                out += QLatin1String("\\u");
                out += QString::number(static_cast<uint>(c), 16).rightJustified(4, u'0');
            }
        }
    }
    return out;
}

} // namespace

QString escapeControls(const QString& text) {
    return escaped(text, false);
}

QString escapeControlsKeepingLines(const QString& text) {
    return escaped(text, true);
}

} // namespace textescape
