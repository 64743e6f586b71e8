#pragma once

#include <QByteArray>
#include <QString>

// The access code that unlocks the configuration page of the company-profile form. It is a setting
// of the installation: Conf.ini, section MULTIEMP, key SENHA_HASH holds a salted PBKDF2-HMAC-SHA256
// hash of it ("pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>"), never the code itself.
// While that key is missing or empty the factory code applies (its hash is built in). An
// administrator sets a new code with the tool vexilo-access-code.
class AccessCode {
public:
    static constexpr int DefaultIterations = 100000;
    // The iteration counts a stored hash may name. Outside them the setting is malformed and
    // accepts nothing: a count of two thousand million would freeze the form for hours.
    static constexpr int MinIterations = 1000;
    static constexpr int MaxIterations = 1000000;
    static const QString Section; // "MULTIEMP"
    static const QString Key;     // "SENHA_HASH"

    // The text with leading and trailing blanks and control characters (code 32 or below) removed.
    static QString TrimBlanks(const QString& text);

    // True when the typed text, trimmed, equals the configured code exactly (case-sensitive).
    static bool Matches(const QString& typed);
    // Stores the hash of a new code (trimmed) with a fresh random salt. Throws IniWriteError.
    static void Store(const QString& newCode);
    // Back to the factory code. Throws IniWriteError.
    static void ResetToFactory();

    // The stored hash text, or the factory hash when none is stored.
    static QString StoredHash();
    static QString FactoryHash();
    // A new hash text of the code with a random salt.
    static QString HashOf(const QString& code, int iterations = DefaultIterations);
    // True when the code's hash under the stored text's salt and iterations equals it. A malformed
    // text (another scheme, an iteration count outside MinIterations..MaxIterations, a salt or hash
    // of an impossible length) accepts nothing, without hashing.
    static bool Verify(const QString& hashText, const QString& code);

    static QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);
};
