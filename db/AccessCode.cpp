/*
 * Keeps one access code in the ini file as a salted PBKDF2 hash and checks typed codes against it.
 * Store() trims the code, hashes it and writes a text of four fields joined by "$": scheme,
 * rounds, salt and hash. Matches() trims in the same way and passes the stored text to Verify(),
 * which repeats the calculation with the rounds, salt and length found in that text. An empty
 * entry stands for the factory hash, which is how ResetToFactory() works. Nothing is cached, so
 * each check reads the file again.
 */
#include "db/AccessCode.h"

#include "util/IniFile.h"
#include "util/Paths.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <array>
#include <stdexcept>

const QString AccessCode::Section = QStringLiteral("MULTIEMP");
const QString AccessCode::Key = QStringLiteral("SENHA_HASH");

namespace {

// Verify() refuses a text with any other first field, so changing this value invalidates stored
// hashes and the factory one.
const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltLength = 16;
// Exactly one SHA-256 result, so new hashes need a single PBKDF2 block. Verify() takes its length
// from the stored text, so hashes of another length within the limits below still work.
constexpr int HashLength = 32;
constexpr int MinHashLength = 16;
constexpr int MaxHashLength = 64;
constexpr int MaxSaltLength = 64;
constexpr int BlockSize = 64;

// HMAC-SHA256 with the key's pads prepared once, for the many rounds of PBKDF2.
class HmacSha256 {
public:
    // HMAC needs a key of exactly one block: a longer one is replaced by its 32-byte digest, and a
    // shorter one is filled with zero bytes, so a 10-byte password gets 54 of them.
    explicit HmacSha256(QByteArray key) {
        if (key.size() > BlockSize)
            key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key = key.leftJustified(BlockSize, '\0');
        m_inner.resize(BlockSize);
        m_outer.resize(BlockSize);
        for (int i = 0; i < BlockSize; ++i) {
            m_inner[i] = static_cast<char>(key[i] ^ 0x36);
            m_outer[i] = static_cast<char>(key[i] ^ 0x5c);
        }
    }
    // Hashes the inner pad with the message, then the outer pad with that result. Both passes
    // share m_hash, hence the reset before each, and one object must not be used by two threads at
    // once.
    QByteArray mac(const QByteArray& message) {
        m_hash.reset();
        m_hash.addData(m_inner);
        m_hash.addData(message);
        const QByteArray inner = m_hash.result();
        m_hash.reset();
        m_hash.addData(m_outer);
        m_hash.addData(inner);
        return m_hash.result();
    }

private:
    QByteArray m_inner, m_outer;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// Collects the differences of all bytes instead of stopping at the first, so the time does not
// tell where two hashes part.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString hashText(int iterations, const QByteArray& salt, const QByteArray& hash) {
    return Scheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

} // namespace

// Each turn of the outer loop adds 32 bytes, and the surplus is cut at the end: a length of 48
// takes two blocks and drops 16 bytes. The work therefore grows with both the rounds and the
// length.
QByteArray AccessCode::Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    HmacSha256 hmac(password);
    QByteArray out;
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray message = salt;
        // The block number follows the salt as four bytes, highest first, counting from 1, as
        // PBKDF2 defines it. Another order would give different hashes.
        message.append(static_cast<char>((block >> 24) & 0xff));
        message.append(static_cast<char>((block >> 16) & 0xff));
        message.append(static_cast<char>((block >> 8) & 0xff));
        message.append(static_cast<char>(block & 0xff));
        QByteArray u = hmac.mac(message);
        QByteArray t = u;
        // Starts at 1 because the first round is already done above: 100000 iterations make 99999
        // turns here.
        for (int i = 1; i < iterations; ++i) {
            u = hmac.mac(u);
            for (int j = 0; j < t.size(); ++j)
                t[j] = static_cast<char>(t[j] ^ u[j]);
        }
        out.append(t);
    }
    return out.left(length);
}

// Removes characters up to code 32 at both ends, control characters included, and keeps those
// inside. For a text of three spaces first ends at 3 and last at 2, so the length is 0 and the
// result empty.
QString AccessCode::TrimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && text.at(first).unicode() <= 32)
        ++first;
    while (last >= first && text.at(last).unicode() <= 32)
        --last;
    return text.mid(first, last - first + 1);
}

QString AccessCode::FactoryHash() {
    // The hash of the factory code, made once with a random salt.
    return QStringLiteral("pbkdf2-sha256$100000$RcE4N761YLIK5KCTmCOaQw==$bzwInp146ZzG5WRdKv85WDqHiLLf0mTNSo0Rfu7TbZ8=");
}

// Only an empty or blank entry falls back to the factory hash. A damaged one is returned as it is,
// and Verify() then refuses every code.
QString AccessCode::StoredHash() {
    const QString stored = IniFile(paths::confIni()).ReadString(Section, Key).trimmed();
    return stored.isEmpty() ? FactoryHash() : stored;
}

// Draws a new salt each time, so the same code gives a different text on each call and two texts
// cannot be compared directly. The limits are those of Verify(), which keeps it from producing a
// hash that would later be refused. Does not trim; the caller does.
QString AccessCode::HashOf(const QString& code, int iterations) {
    if (iterations < MinIterations || iterations > MaxIterations)
        throw std::invalid_argument("iteration count outside the accepted range");
    QByteArray salt(SaltLength, '\0');
    auto* generator = QRandomGenerator::system();
    for (auto& byte : salt)
        byte = static_cast<char>(generator->bounded(256));
    return hashText(iterations, salt, Pbkdf2Sha256(code.toUtf8(), salt, iterations, HashLength));
}

bool AccessCode::Verify(const QString& stored, const QString& code) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Checked before any hashing, because this number comes from the ini file and decides how long
    // the calculation runs.
    if (!ok || iterations < MinIterations || iterations > MaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The length of the hash sets the work as much as the count does: one to two SHA-256 blocks.
    if (salt.isEmpty() || salt.size() > MaxSaltLength || expected.size() < MinHashLength ||
        expected.size() > MaxHashLength)
        return false;
    return equalInConstantTime(Pbkdf2Sha256(code.toUtf8(), salt, iterations, static_cast<int>(expected.size())),
                               expected);
}

bool AccessCode::Matches(const QString& typed) {
    return Verify(StoredHash(), TrimBlanks(typed));
}

// Must trim exactly as Matches() does, or a code saved with a trailing space would never match. An
// empty code is hashed like any other and does not bring back the factory code.
void AccessCode::Store(const QString& newCode) {
    IniFile(paths::confIni()).WriteString(Section, Key, HashOf(TrimBlanks(newCode)));
}

void AccessCode::ResetToFactory() {
    IniFile(paths::confIni()).WriteString(Section, Key, QString());
}
