/*
 * Converts between Windows-1252 bytes and UTF-16 through one table for 0x80 to 0x9F; the other
 * bytes equal their code points. Encoding searches that table in reverse, so each byte survives
 * decoding and encoding again.
 */
#include "util/Cp1252.h"

#include <QStringDecoder>

namespace {

// 0x80..0x9F; 0 marks the five undefined bytes, which map to the C1 control of the same value.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t toUnicode(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) {
        const char16_t u = kHigh[b - 0x80];
        return u ? u : char16_t(b);
    }
    return char16_t(b);
}

// The byte of a character, or -1 when the code page has none.
int byteOf(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // The euro sign is found at index 0 and gives 0x80; U+0081 matches the zero entry at index 1
    // and gives 0x81.
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == u || (kHigh[i] == 0 && u == 0x80 + i))
            return 0x80 + i;
    }
    return -1;
}

} // namespace

namespace cp1252 {

// Works on UTF-16 units, so a character stored as a surrogate pair becomes two question marks.
QByteArray encode(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = byteOf(c.unicode());
        out.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

qsizetype firstUnencodable(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteOf(text[i].unicode()) < 0)
            return i;
    }
    return -1;
}

QString decode(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QString decodeUtf8OrCp1252(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input. A lone byte 0xE9 is such a case and falls back to Windows-1252 as é.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(bytes);
    if (!dec.hasError())
        return s;
    return decode(bytes);
}

} // namespace cp1252
