#include "nfe/XmlText.h"

#include "util/Cp1252.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace xmltext {

namespace {

constexpr QByteArrayView kBom("\xEF\xBB\xBF");

// QByteArrayView::indexOf for the reader's few needles, without a per-byte hash: memchr (vectorised)
// looks for the needle's rarest byte in NF-e text ("P", "F", "?", then other capitals; else its last
// byte) and memcmp checks each candidate. A document of a few KB then costs a few dozen calls.
int rarity(char c) {
    switch (c) {
    case 'P':
        return 0;
    case 'F':
        return 1;
    case '?':
        return 2;
    case 'N':
        return 3;
    default:
        return c >= 'A' && c <= 'Z' ? 4 : 9;
    }
}

qsizetype anchorOf(QByteArrayView needle) {
    qsizetype best = needle.size() - 1;
    for (qsizetype i = 0; i < needle.size(); ++i)
        if (rarity(needle[i]) < rarity(needle[best]))
            best = i;
    return best;
}

qsizetype findBytes(QByteArrayView hay, QByteArrayView needle, qsizetype from = 0) {
    from = std::max<qsizetype>(from, 0);
    if (needle.isEmpty())
        return from <= hay.size() ? from : -1;
    if (from + needle.size() > hay.size())
        return -1;
    const qsizetype anchor = anchorOf(needle);
    const char key = needle[anchor];
    const char* const begin = hay.data();
    const char* const last = begin + hay.size() - (needle.size() - anchor); // last place of the anchor byte
    for (const char* p = begin + from + anchor; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, key, static_cast<std::size_t>(last - p + 1)));
        if (!p)
            return -1;
        const char* start = p - anchor;
        if (std::memcmp(start, needle.data(), static_cast<std::size_t>(needle.size())) == 0)
            return start - begin;
    }
    return -1;
}

// One indexOf for both kinds of text of the templates below.
qsizetype indexIn(QByteArrayView t, QByteArrayView needle, qsizetype from = 0) {
    return findBytes(t, needle, from);
}
qsizetype indexIn(const QString& t, QLatin1String needle, qsizetype from = 0) {
    return t.indexOf(needle, from);
}

bool startsWithBom(QByteArrayView t) {
    return t.size() > 2 && t.startsWith(kBom);
}

// The first "<?" and the next "?>" after it; false when there is no such span.
template <typename Text, typename Needle>
bool firstSpan(const Text& t, Needle open, Needle close, qsizetype& from, qsizetype& to) {
    from = indexIn(t, open);
    if (from < 0)
        return false;
    const qsizetype end = indexIn(t, close, from + 2);
    if (end < 0)
        return false;
    to = end + 2;
    return true;
}

void deleteFirstSpan(QByteArray& t) {
    qsizetype from = 0, to = 0;
    if (firstSpan(t, QByteArrayView("<?"), QByteArrayView("?>"), from, to))
        t.remove(from, to - from);
}

void deleteFirstSpan(QString& t) {
    qsizetype from = 0, to = 0;
    if (firstSpan(t, QLatin1String("<?"), QLatin1String("?>"), from, to))
        t.remove(from, to - from);
}

char lowerAscii(char16_t c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : (c < 128 ? char(c) : '\x80');
}

// The first 50 characters, compared in lower case, contain "encoding" and after it "utf-8".
template <typename Text> bool first50NameUtf8(const Text& t) {
    const qsizetype n = std::min<qsizetype>(50, t.size());
    QByteArray head(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        head[i] = lowerAscii(static_cast<unsigned char>(t[i]));
    const qsizetype enc = head.indexOf("encoding");
    return enc >= 0 && head.indexOf("utf-8", enc + 8) >= 0;
}

template <> bool first50NameUtf8(const QString& t) {
    const qsizetype n = std::min<qsizetype>(50, t.size());
    QByteArray head(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        head[i] = lowerAscii(t[i].toLower().unicode());
    const qsizetype enc = head.indexOf("encoding");
    return enc >= 0 && head.indexOf("utf-8", enc + 8) >= 0;
}

// The first "<?xml ... ?>" span has no encoding pseudo-attribute: the text is UTF-8, as XML has it.
template <typename Text, typename Needle>
bool declarationNamesNoEncoding(const Text& t, Needle xmlOpen, Needle close, Needle encoding) {
    const qsizetype from = indexIn(t, xmlOpen);
    if (from < 0)
        return false;
    const qsizetype end = indexIn(t, close, from + 2);
    if (end < 0)
        return false;
    const qsizetype enc = indexIn(t, encoding, from);
    return enc < 0 || enc > end;
}

bool isUtf8Text(const QString& t) {
    return first50NameUtf8(t) ||
           declarationNamesNoEncoding(t, QLatin1String("<?xml"), QLatin1String("?>"), QLatin1String("encoding"));
}

bool isUtf8Text(QByteArrayView t) {
    return first50NameUtf8(t) ||
           declarationNamesNoEncoding(t, QByteArrayView("<?xml"), QByteArrayView("?>"), QByteArrayView("encoding"));
}

// UTF-8 of every Windows-1252 character of `bytes`.
QByteArray cp1252ToUtf8(QByteArrayView bytes) {
    static const std::array<QByteArray, 128> high = [] {
        std::array<QByteArray, 128> t;
        for (int i = 0; i < 128; ++i) {
            const char b = static_cast<char>(0x80 + i);
            t[i] = cp1252::decode(QByteArrayView(&b, 1)).toUtf8();
        }
        return t;
    }();
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* ascii = p;
        while (p < end && static_cast<unsigned char>(*p) < 0x80)
            ++p;
        out.append(ascii, p - ascii);
        if (p < end) {
            out.append(high[static_cast<unsigned char>(*p) - 0x80]);
            ++p;
        }
    }
    return out;
}

// Valid UTF-8: eight ASCII bytes at a time first, the rest from the first non-ASCII byte by Qt.
bool isValidUtf8(QByteArrayView v) {
    qsizetype i = 0;
    for (; i + 8 <= v.size(); i += 8) {
        quint64 word = 0;
        std::memcpy(&word, v.data() + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    return v.sliced(i).isValidUtf8();
}

// The bytes decoded as UTF-8 (invalid sequences become U+FFFD), as UTF-8 again.
QByteArray decodedUtf8(const QByteArray& bytes) {
    if (!bytes.startsWith(kBom) && isValidUtf8(bytes))
        return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

// Plain text search, made when first needed and remembered while the match stays at or after the
// reading position (the text left to read only shrinks from the front).
class Finder {
public:
    Finder(QByteArrayView text, QByteArrayView needle) : m_text(text), m_needle(needle) {}
    qsizetype from(qsizetype pos) {
        if (m_at == kUnsearched || (m_at >= 0 && m_at < pos))
            m_at = findBytes(m_text, m_needle, pos);
        return m_at;
    }

private:
    static constexpr qsizetype kUnsearched = -2;
    QByteArrayView m_text;
    QByteArrayView m_needle;
    qsizetype m_at = kUnsearched;
};

} // namespace

QByteArray textToUtf8(const QString& input) {
    QString text = input;
    if (text.size() > 2 && text.startsWith(QStringView(u"\u00EF\u00BB\u00BF")))
        text.remove(0, 3);
    if (isUtf8Text(text)) {
        text = QString::fromUtf8(cp1252::encode(text));
        deleteFirstSpan(text);
    }
    deleteFirstSpan(text);
    return text.toUtf8();
}

QByteArray fileBytesToUtf8(QByteArrayView fileBytes) {
    QByteArrayView b = fileBytes;
    if (startsWithBom(b))
        b = b.sliced(3);
    qsizetype from = 0, to = 0;
    QByteArray text;
    if (!firstSpan(b, QByteArrayView("<?"), QByteArrayView("?>"), from, to))
        text = QByteArray(kUtf8Declaration) + b.toByteArray();
    else
        text = startsWithBom(b) ? b.sliced(3).toByteArray() : b.toByteArray();
    if (isUtf8Text(QByteArrayView(text))) {
        text = decodedUtf8(text);
        deleteFirstSpan(text);
    } else {
        text = cp1252ToUtf8(text);
    }
    deleteFirstSpan(text);
    return text;
}

QByteArrayView fileBytesToUtf8View(QByteArrayView fileBytes, QByteArray& storage) {
    // The common file: one byte-order mark at most, then a declaration naming UTF-8 (or no
    // encoding), valid UTF-8 throughout. fileBytesToUtf8 then drops the declaration and the next
    // "<?...?>" span; when both stand at the front, what is left is one slice of the file.
    QByteArrayView b = fileBytes;
    if (startsWithBom(b))
        b = b.sliced(3);
    qsizetype from = 0, to = 0;
    if (!startsWithBom(b) && firstSpan(b, QByteArrayView("<?"), QByteArrayView("?>"), from, to) && from == 0 &&
        isUtf8Text(b) && isValidUtf8(b)) {
        const QByteArrayView rest = b.sliced(to);
        if (!firstSpan(rest, QByteArrayView("<?"), QByteArrayView("?>"), from, to))
            return rest;
        if (from == 0)
            return rest.sliced(to);
    }
    storage = fileBytesToUtf8(fileBytes);
    return storage;
}

std::vector<Slice> cutDocuments(QByteArrayView text) {
    std::vector<Slice> docs;
    Finder endNFe(text, "</NFe>"), endNfeProc(text, "</nfeProc>"), endProcNFe(text, "</procNFe>");
    Finder openNFe(text, "<NFe"), openNfeProc(text, "<nfeProc"), openProcNFe(text, "<procNFe");
    qsizetype pos = 0;
    while (endNFe.from(pos) >= 0) {
        constexpr qsizetype closeLen = 10; // "</nfeProc>" and "</procNFe>"
        qsizetype close = endNfeProc.from(pos);
        if (close < 0)
            close = endProcNFe.from(pos);
        qsizetype start = -1, end = 0;
        if (close < 0) {
            start = openNFe.from(pos);
            end = endNFe.from(pos) + 6;
        } else {
            start = openNfeProc.from(pos);
            if (start < 0)
                start = openProcNFe.from(pos);
            end = close + closeLen;
        }
        if (start < 0)
            start = pos;
        docs.push_back({start, start < end ? end - start : 0});
        pos = end;
    }
    return docs;
}

} // namespace xmltext
