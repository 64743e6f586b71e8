/*
 * Reads and writes single values of a settings file while keeping the bytes of the lines it
 * doesn't change. ReadString loads the file into a Document, whose lines hold both raw bytes and
 * decoded text, and searches the text. WriteString checks its arguments, takes a WriteLock, loads
 * the same Document, changes or adds lines and hands the joined bytes to save, which replaces the
 * file. The order matters: the lock must come before the load, and the new entry must be encoded
 * before the lines change, because the encoding is worked out from them. Failures leave as
 * IniReadError or IniWriteError.
 */
#include "util/IniFile.h"

#include "util/Cp1252.h"
#include "util/FileAccess.h"
#include "util/SaveFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QLockFile>
#include <QStringDecoder>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// The function-local static is built on first use. It is returned by reference, so
// setBeforeCommitHook assigns the very object that save tests and calls.
std::function<void()>& commitHook() {
    static std::function<void()> hook;
    return hook;
}

// How long a writer waits for another program's write to finish.
constexpr int LockWaitMs = 10000;

// Utf8 and Utf8Bom encode text alike; they differ in the mark, which Document::bom puts before the
// first line and which no line's body contains.
enum class Encoding { Windows1252, Utf8, Utf8Bom, Utf16LeBom };

const QByteArray Utf8Bom("\xEF\xBB\xBF");
const QByteArray Utf16LeBom("\xFF\xFE");

QString encodingName(Encoding e) {
    switch (e) {
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return QStringLiteral("UTF-8");
    case Encoding::Utf16LeBom:
        return QStringLiteral("UTF-16LE");
    }
    return QString();
}

// The cast matters where char is signed: byte 0xE9 would be negative there and pass as ASCII.
// Empty input counts as ASCII.
bool isAscii(QByteArrayView bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// With the Stateless flag a sequence cut off at the end counts as an error, instead of being kept
// for a next call that never comes.
bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = dec.decode(bytes); // the decoder runs when its result is taken
    return !dec.hasError();
}

// A character that would break the line structure or hide in it: C0 and C1 controls, DEL and the
// Unicode line and paragraph separators.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

// Gives the index of the first control in UTF-16 units, or -1. A tab (0x09) counts too, so a value
// holding one is refused.
qsizetype firstControl(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isControl(text[i]))
            return i;
    }
    return -1;
}

// One line of the file as it is on disk (its bytes without the line end, and the line end) and as text.
struct Line {
    QByteArray body;
    QByteArray eol;
    // Filled by parse for searching. A write changes body and leaves this as it was; bytes() and
    // writeEncoding() look at body and never at text.
    QString text;
};

// The file split into lines, so that a write can change one line and keep the others' bytes.
struct Document {
    Encoding bomEncoding = Encoding::Utf8; // meaningful when hasBom
    bool hasBom = false;
    std::vector<Line> lines;

    QByteArray bom() const {
        if (!hasBom)
            return QByteArray();
        return bomEncoding == Encoding::Utf16LeBom ? Utf16LeBom : Utf8Bom;
    }

    // For a freshly parsed document this gives back exactly the bytes that were parsed.
    // WriteString relies on that when it compares the content before and after.
    QByteArray bytes() const {
        QByteArray out = bom();
        for (const Line& l : lines)
            out += l.body + l.eol;
        return out;
    }

    // The line end of new lines: that of the file's first line, else CR LF.
    QByteArray defaultEol() const {
        // Only the last line can lack a line end, so in practice the first line decides. What is
        // returned is already in the file's encoding: in a UTF-16LE file CR LF is the four bytes
        // 0D 00 0A 00.
        for (const Line& l : lines) {
            if (!l.eol.isEmpty())
                return l.eol;
        }
        return encodeRaw(QStringLiteral("\r\n"));
    }

    // Worked out from the lines at each call, so the answer can change once a line is replaced.
    // One line that is not valid UTF-8 decides for the whole file: a body with a lone E9 byte for
    // "é" gives Windows1252 even when other lines hold "é" as C3 A9. ASCII lines say nothing
    // either way.
    Encoding writeEncoding() const {
        if (hasBom)
            return bomEncoding;
        bool utf8Text = false;
        for (const Line& l : lines) {
            if (isAscii(l.body))
                continue;
            if (!isValidUtf8(l.body))
                return Encoding::Windows1252; // as the platform's profile functions write it
            utf8Text = true;
        }
        if (utf8Text)
            return Encoding::Utf8;
#ifdef Q_OS_WIN
        return Encoding::Windows1252;
#else
        return Encoding::Utf8;
#endif
    }

    // Text in the encoding of new lines, without any check.
    QByteArray encodeRaw(const QString& text) const {
        switch (writeEncoding()) {
        case Encoding::Windows1252:
            return cp1252::encode(text);
        case Encoding::Utf8:
        case Encoding::Utf8Bom:
            return text.toUtf8();
        case Encoding::Utf16LeBom:
            break;
        }
        QByteArray out;
        out.reserve(text.size() * 2);
        // Low byte first: "é" (U+00E9) becomes E9 00. A character outside the basic plane is two
        // units in QString and comes out as its surrogate pair.
        for (QChar c : text) {
            out.append(static_cast<char>(c.unicode() & 0xFF));
            out.append(static_cast<char>(c.unicode() >> 8));
        }
        return out;
    }

    // The blank-or-not test of a line for placing new lines.
    static bool blank(const Line& l) {
        // Meant for parsed lines: an entry line added by WriteString carries no text and would
        // count as blank.
        return l.text.trimmed().isEmpty();
    }

    // Makes sure the last line ends with a line end before a line is added after it.
    void terminateLastLine() {
        // Without this, adding Y=2 to a file that ends in "X=1" would give the single line
        // "X=1Y=2".
        if (!lines.empty() && lines.back().eol.isEmpty())
            lines.back().eol = defaultEol();
    }
};

// Splits at LF, or at CR LF when a CR stands right before it; a CR elsewhere stays in the body. An
// empty input gives no lines, and a final line end doesn't start another, empty line.
Document parse(const QByteArray& bytes) {
    Document doc;
    QByteArrayView data(bytes);
    if (data.startsWith(Utf16LeBom)) {
        doc.hasBom = true;
        doc.bomEncoding = Encoding::Utf16LeBom;
        data = data.sliced(2);
        qsizetype start = 0;
        const auto decode = [](QByteArrayView b) {
            QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
            return QString(dec.decode(b));
        };
        // Steps by whole units, since 0A 00 can also appear across two characters: U+0A30 followed
        // by U+3000 is stored as 30 0A 00 30 and holds no line break.
        for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
            if (data[i] != '\n' || data[i + 1] != '\0')
                continue;
            qsizetype bodyEnd = i;
            if (bodyEnd - start >= 2 && data[bodyEnd - 2] == '\r' && data[bodyEnd - 1] == '\0')
                bodyEnd -= 2;
            const QByteArray body = data.sliced(start, bodyEnd - start).toByteArray();
            doc.lines.push_back({body, data.sliced(bodyEnd, i + 2 - bodyEnd).toByteArray(), decode(body)});
            start = i + 2;
        }
        // The rest after the last line end, including an odd last byte, stays in the body so that
        // a write puts it back.
        if (start < data.size()) {
            const QByteArray body = data.sliced(start).toByteArray();
            doc.lines.push_back({body, QByteArray(), decode(body)});
        }
        return doc;
    }
    if (data.startsWith(Utf8Bom)) {
        doc.hasBom = true;
        doc.bomEncoding = Encoding::Utf8Bom;
        data = data.sliced(3);
    }
    qsizetype start = 0;
    // "A=1\r\nB=2" runs twice. First nl is 4 and bodyEnd 3, giving body "A=1" and a two-byte line
    // end; then nl is -1 and "B=2" becomes a line with an empty line end.
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        const qsizetype end = nl < 0 ? data.size() : nl;
        qsizetype bodyEnd = end;
        if (nl >= 0 && bodyEnd > start && data[bodyEnd - 1] == '\r')
            --bodyEnd;
        Line line;
        line.body = data.sliced(start, bodyEnd - start).toByteArray();
        line.eol = nl < 0 ? QByteArray() : data.sliced(bodyEnd, nl + 1 - bodyEnd).toByteArray();
        line.text = doc.hasBom ? QString::fromUtf8(line.body) : cp1252::decodeUtf8OrCp1252(line.body);
        doc.lines.push_back(std::move(line));
        start = nl < 0 ? data.size() : nl + 1;
    }
    return doc;
}

// Section name of a "[name]" line, or a null string.
QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    // A line with anything after the bracket, such as "[A] x", is no header. One character cannot
    // be both brackets, so the length passed to mid is never negative.
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return QString();
}

// Splits at the first "=", so the value may contain more of them: `Host = "a=b"` gives the name
// Host and the value a=b. One pair of equal quotes is taken off after trimming, which keeps spaces
// inside them. The length test leaves a value that is a single quote character alone.
bool keyMatches(const QString& line, const QString& key, QString* value) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    if (line.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0)
        return false;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                              (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

// The document of an existing file; an empty one when there is none.
Document load(const QString& path, bool* missing = nullptr) {
    const fileaccess::ReadResult r = fileaccess::readRegularFile(path, IniFile::MaxFileBytes);
    if (missing)
        *missing = r.status == fileaccess::ReadResult::Status::Missing;
    // A missing file reads as an empty document, so reads find nothing and writes create it. An
    // unreadable one must throw, or a write would replace content it never saw.
    switch (r.status) {
    case fileaccess::ReadResult::Status::Ok:
        return parse(r.bytes);
    case fileaccess::ReadResult::Status::Missing:
        return Document();
    case fileaccess::ReadResult::Status::Error:
        break;
    }
    throw IniReadError(path, r.error);
}

// Pads to four hex digits: "é" gives U+00E9.
QString describeChar(QChar c) {
    return QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The line "key=value" in the document's encoding; throws when the encoding cannot hold it.
QByteArray encodeEntry(const Document& doc, const QString& path, const QString& key, const QString& value) {
    // Key and value are checked as one text, so the index of a bad character fits entry and not
    // value. In the Unicode encodings only a surrogate without its partner can fail.
    const QString entry = key + QLatin1Char('=') + value;
    const Encoding enc = doc.writeEncoding();
    if (enc == Encoding::Windows1252) {
        const qsizetype bad = cp1252::firstUnencodable(entry);
        if (bad >= 0)
            throw IniWriteError(path, QStringLiteral("o valor de %1 tem \"%2\" (%3), que a codificação do arquivo "
                                                     "(Windows-1252) não comporta; nada foi gravado")
                                          .arg(key, entry.mid(bad, 1), describeChar(entry[bad])));
    } else if (!entry.isValidUtf16()) {
        throw IniWriteError(
            path,
            QStringLiteral("o valor de %1 não é um texto válido em %2; nada foi gravado").arg(key, encodingName(enc)));
    }
    return doc.encodeRaw(entry);
}

// The forbidden characters are those that would make the written line read back as something else.
// A key "[a" with the value "b]" would give "[a=b]", which sectionOf takes for a header, and "="
// in a key would move the split in keyMatches.
void checkName(const QString& path, const QString& what, const QString& name, const QString& forbidden) {
    bool bad = name.trimmed().isEmpty() || firstControl(name) >= 0;
    for (QChar c : forbidden)
        bad = bad || name.contains(c);
    if (bad)
        throw IniWriteError(path, QStringLiteral("\"%1\" não pode ser nome de %2").arg(name, what));
}

bool tryLockFor(QLockFile& lock, const QDeadlineTimer& deadline) {
    // Pauses 1, 2, 4, 8, 16 and then 20 ms between tries. An error other than a held lock ends the
    // wait at once, since waiting wouldn't cure it. The deadline is looked at after a try, so even
    // an expired one allows one attempt.
    for (int pause = 1;; pause = std::min(pause * 2, 20)) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(pause));
    }
}

// Held while a write reads, changes and replaces the file. The lock file lies beside the settings
// file; where that folder allows no new file, in the system's temporary folder under a name made
// from the settings file's path.
class WriteLock {
public:
    explicit WriteLock(const QString& path) {
        // One deadline covers both places, so the fallback doesn't double the wait.
        const QDeadlineTimer deadline(LockWaitMs);
        const QString absolute = QFileInfo(path).absoluteFilePath();
        m_lock = std::make_unique<QLockFile>(absolute + QStringLiteral(".lock"));
        if (tryLockFor(*m_lock, deadline))
            return;
        // The fallback is for a lock file that couldn't be created. When the first lock is merely
        // held by another writer, taking a second one elsewhere would let both write at once.
        if (m_lock->error() != QLockFile::LockFailedError) {
            // Hashing the absolute path gives programs with different working directories the same
            // lock name. The digest serves as a short file name, nothing more.
            const QByteArray id = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex();
            m_lock = std::make_unique<QLockFile>(
                QDir::temp().filePath(QStringLiteral("vexilo-settings-%1.lock").arg(QString::fromLatin1(id.left(16)))));
            if (tryLockFor(*m_lock, deadline))
                return;
        }
        if (m_lock->error() == QLockFile::LockFailedError)
            throw IniWriteError(path,
                                QStringLiteral("outro programa o está gravando; nada foi gravado, tente de novo"));
        throw IniWriteError(path,
                            QStringLiteral("não foi possível reservar o arquivo para a gravação; nada foi gravado"));
    }

private:
    // Releases the lock when destroyed. Held by pointer because the constructor may have to swap
    // it for a lock on another path.
    std::unique_ptr<QLockFile> m_lock;
};

void save(const QString& path, const QByteArray& bytes) {
    // Where the folder allows no temporary file but the file itself may be written (a program
    // folder shared with the back office), the file is written in place.
    const savefile::Result r = savefile::write(path,
                                               [&bytes](QIODevice& out, QString*) {
                                                   // A short write makes the producer fail, which
                                                   // abandons the new content.
                                                   if (out.write(bytes) != bytes.size())
                                                       return false;
                                                   if (commitHook())
                                                       commitHook()();
                                                   return true;
                                               },
                                               {.inPlaceFallback = true, .keepOwner = true});
    if (r.refused)
        throw IniWriteError(path, r.why);
    if (!r.ok())
        throw IniWriteError(path);
}

} // namespace

IniWriteError::IniWriteError(const QString& path)
    : IniError(QStringLiteral("Não foi possível gravar em %1").arg(path)) {}

IniWriteError::IniWriteError(const QString& path, const QString& reason)
    : IniError(QStringLiteral("Não foi possível gravar em %1: %2").arg(path, reason)) {}

// The reason is also kept apart from the message, so that WriteString can quote it without
// repeating the path.
IniReadError::IniReadError(const QString& path, const QString& reason)
    : IniError(QStringLiteral("Não foi possível ler %1: %2").arg(path, reason)), m_reason(reason) {}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

void IniFile::setBeforeCommitHook(std::function<void()> hook) {
    commitHook() = std::move(hook);
}

QString IniFile::ReadString(const QString& section, const QString& key) const {
    const Document doc = load(m_path);
    bool inSection = false;
    // The first matching key wins. When a section name occurs more than once, the search goes on
    // into the later ones, whereas WriteString changes the first.
    for (const Line& line : doc.lines) {
        const QString sec = sectionOf(line.text);
        if (!sec.isNull()) {
            inSection = sec.compare(section.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && keyMatches(line.text, key, &value))
            return value.left(MaxValueLength);
    }
    return QString();
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) const {
    checkName(m_path, QStringLiteral("seção"), section, QStringLiteral("[]"));
    checkName(m_path, QStringLiteral("chave"), key, QStringLiteral("=[]"));
    if (firstControl(value) >= 0)
        throw IniWriteError(m_path,
                            QStringLiteral("o valor de %1 tem uma quebra de linha ou outro caractere de controle, "
                                           "que uma configuração não comporta; nada foi gravado")
                                .arg(key));

    // Lives until the function returns, so no other writer holding the same lock can change the
    // file between the load and the save.
    const WriteLock lock(m_path);
    Document doc;
    try {
        doc = load(m_path);
    } catch (const IniReadError& e) {
        throw IniWriteError(m_path, QStringLiteral("o arquivo atual não pôde ser lido e seria perdido; nada foi "
                                                   "gravado (%1)")
                                        .arg(e.reason()));
    }
    const QByteArray before = doc.bytes();
    // Encoded before the lines are touched: the encoding comes from the existing lines, and a
    // refusal here leaves nothing half done.
    const QByteArray entry = encodeEntry(doc, m_path, key, value);

    // [start, end) of the first section of that name, after its header line.
    qsizetype sectionStart = -1, sectionEnd = -1;
    const qsizetype count = static_cast<qsizetype>(doc.lines.size());
    // With the lines "[A]", "X=1", "", "[B]" and section A, sectionStart is 1 and sectionEnd is 3.
    // A header of whatever name closes the section.
    for (qsizetype i = 0; i < count; ++i) {
        const QString sec = sectionOf(doc.lines[static_cast<std::size_t>(i)].text);
        if (sec.isNull())
            continue;
        if (sectionStart >= 0) {
            sectionEnd = i;
            break;
        }
        if (sec.compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            sectionStart = i + 1;
    }
    if (sectionStart >= 0 && sectionEnd < 0)
        sectionEnd = count;

    const QByteArray eol = doc.defaultEol();
    // Writing K=v in section B to "[A]\nX=1" gives "[A]\nX=1\n\n[B]\nK=v\n". The separating blank
    // line is left out when the file is empty or already ends in a blank line.
    if (sectionStart < 0) {
        doc.terminateLastLine();
        if (!doc.lines.empty() && !Document::blank(doc.lines.back()))
            doc.lines.push_back({QByteArray(), eol, QString()});
        const QString header = QLatin1Char('[') + section + QLatin1Char(']');
        doc.lines.push_back({doc.encodeRaw(header), eol, header});
        doc.lines.push_back({entry, eol, QString()});
    } else {
        bool replaced = false;
        // Stops at the first match, the one ReadString returns. Later duplicates of the key stay
        // as they are.
        for (qsizetype i = sectionStart; i < sectionEnd && !replaced; ++i) {
            Line& line = doc.lines[static_cast<std::size_t>(i)];
            if (keyMatches(line.text, key, nullptr)) {
                line.body = entry; // the line keeps its own line end
                replaced = true;
            }
        }
        if (!replaced) {
            // after the section's last non-blank line
            qsizetype at = sectionEnd;
            // Steps back over trailing blank lines: with "[A]", "X=1", "", "[B]" the index goes
            // from 3 to 2, so the new key follows X=1 and the blank line still separates the
            // sections.
            while (at > sectionStart && Document::blank(doc.lines[static_cast<std::size_t>(at - 1)]))
                --at;
            if (at == count)
                doc.terminateLastLine(); // only the file's last line may lack a line end
            doc.lines.insert(doc.lines.begin() + at, Line{entry, eol, QString()});
        }
    }

    const QByteArray after = doc.bytes();
    // Equal content needs no write. The existence test still lets one through when the file
    // vanished after it was read.
    if (after == before && QFileInfo::exists(m_path))
        return; // the file already says so
    save(m_path, after);
}
