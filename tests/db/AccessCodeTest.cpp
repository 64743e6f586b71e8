/*
 * Checks how an access code is derived, stored and compared. Store writes a salted PBKDF2 hash
 * into Conf.ini, Matches trims what was typed and compares it with that hash, or with the factory
 * code while nothing is stored, and ResetToFactory returns to the latter state. Conf.ini is the
 * state these calls share, so each fixture test works under its own temporary home. Some tests
 * write the entry directly through IniFile, bypassing Store, to show that a damaged value is
 * refused and does not bring the factory code back.
 */
#include "db/AccessCode.h"
#include "tests/support/TempHome.h"
#include "util/IniFile.h"
#include "util/Paths.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AccessCodeTest : public ::testing::Test {
protected:
    // Gives an empty text when the file cannot be opened, so a check that something is absent from
    // it means little unless the stored entry was read first.
    QString confText() const {
        QFile f(paths::confIni());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // GoogleTest builds a new fixture for each test, so a code stored by one test is not there for
    // the next.
    testsupport::TempHome m_home;
};

TEST(Pbkdf2, MatchesThePublishedTestVector) {
    // PBKDF2-HMAC-SHA256, password "passwd", salt "salt", 1 iteration, 64 bytes.
    const QByteArray dk = AccessCode::Pbkdf2Sha256("passwd", "salt", 1, 64);
    EXPECT_EQ(dk.toHex(), QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                     "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
}

TEST(TrimBlanks, RemovesSpacesAndControlCharactersAtBothEndsOnly) {
    EXPECT_EQ(AccessCode::TrimBlanks(QStringLiteral(" \t a b\r\n\x01")), QStringLiteral("a b"));
    EXPECT_EQ(AccessCode::TrimBlanks(QStringLiteral("   ")), QString());
}

TEST_F(AccessCodeTest, FactoryCodeAppliesWhileNothingIsStored) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // Blanks at the ends are forgiven; case, a missing or extra character and a blank inside are
    // not.
    const Case cases[] = {
        {"ptlw2840", true},   {"ptlw2840 ", true}, {"\tptlw2840\r", true},
        {"PTLW2840", false},  {"Ptlw2840", false}, {"ptlw284", false},
        {"ptlw2840x", false}, {"", false},         {"ptl w2840", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccessCode::Matches(QString::fromUtf8(c.typed)), c.accepted) << c.typed;
}

TEST_F(AccessCodeTest, AStoredCodeReplacesTheFactoryCodeAndIsNeverWrittenInClear) {
    AccessCode::Store(QStringLiteral("Nova#Senha9"));
    // Kept to compare with the second Store of the same code: a new salt must give a different
    // text.
    const QString first = IniFile(paths::confIni()).ReadString(AccessCode::Section, AccessCode::Key);
    EXPECT_TRUE(first.startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_FALSE(confText().contains(QStringLiteral("Nova#Senha9")));
    EXPECT_TRUE(AccessCode::Matches(QStringLiteral("Nova#Senha9 ")));
    EXPECT_FALSE(AccessCode::Matches(QStringLiteral("nova#senha9")));
    EXPECT_FALSE(AccessCode::Matches(QStringLiteral("ptlw2840")));

    AccessCode::Store(QStringLiteral("Nova#Senha9"));
    EXPECT_NE(IniFile(paths::confIni()).ReadString(AccessCode::Section, AccessCode::Key), first) << "fresh salt";

    AccessCode::ResetToFactory();
    EXPECT_TRUE(AccessCode::Matches(QStringLiteral("ptlw2840")));
    EXPECT_FALSE(AccessCode::Matches(QStringLiteral("Nova#Senha9")));
}

TEST_F(AccessCodeTest, ADamagedStoredHashAcceptsNothing) {
    // The entry holds the factory code itself, without the hash format. It must neither be
    // compared as plain text nor be taken for an absent entry, which would let the factory code
    // in.
    IniFile(paths::confIni()).WriteString(AccessCode::Section, AccessCode::Key, QStringLiteral("ptlw2840"));
    EXPECT_FALSE(AccessCode::Matches(QStringLiteral("ptlw2840")));
}

} // namespace

namespace {

// A stored hash whose parts are those of a real one except where a case changes them.
QString storedWith(const QString& iterations, const QByteArray& salt, const QByteArray& hash) {
    // Four parts joined by "$", a character Base64 does not use. The count is passed as text so
    // that a case can write a number no int can hold.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations, QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

} // namespace

TEST_F(AccessCodeTest, AMalformedStoredHashAcceptsNothingAndNeverFreezesTheForm) {
    const QByteArray salt(16, 's');
    const QString code = QStringLiteral("segredo");
    // The true hash for the code, so that the rows with 999 rounds or 4 bytes are refused for
    // breaking a limit and not for a mismatch.
    const auto hashOf = [&](int iterations, int length) {
        return AccessCode::Pbkdf2Sha256(code.toUtf8(), salt, iterations, length);
    };
    struct Case {
        const char* name;
        QString stored;
        bool accepted;
    };
    // 2000000000 still fits a 32-bit int, so only a range check stops it, while 99999999999
    // already fails as a number. Length costs time too: 1400 bytes are 44 blocks, each with the
    // full million rounds. The costly rows use filler bytes, as deriving their real hash would
    // take just as long.
    const Case cases[] = {
        {"the smallest count accepted", storedWith(QStringLiteral("1000"), salt, hashOf(1000, 32)), true},
        {"a count below the range", storedWith(QStringLiteral("999"), salt, hashOf(999, 32)), false},
        {"a count of two thousand million", storedWith(QStringLiteral("2000000000"), salt, QByteArray(32, 'h')), false},
        {"a count beyond the integers", storedWith(QStringLiteral("99999999999"), salt, QByteArray(32, 'h')), false},
        {"a negative count", storedWith(QStringLiteral("-5"), salt, QByteArray(32, 'h')), false},
        {"a hash of 1400 bytes at the largest count",
         storedWith(QStringLiteral("1000000"), salt, QByteArray(1400, 'h')), false},
        {"a hash too short to mean anything", storedWith(QStringLiteral("1000"), salt, hashOf(1000, 4)), false},
        {"a salt of 1000 bytes", storedWith(QStringLiteral("1000"), QByteArray(1000, 's'), QByteArray(32, 'h')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile(paths::confIni()).WriteString(AccessCode::Section, AccessCode::Key, c.stored);
        EXPECT_EQ(AccessCode::Matches(code), c.accepted);
    }
}

#ifndef Q_OS_WIN
// A member of the installation's group replaced Conf.ini by a link to a file of root's: storing the
// code (as root) refuses the write, with the reason, and leaves that file as it was.
TEST_F(AccessCodeTest, ALinkPlantedAtConfIniIsRefused) {
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("root-only"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("root: only\n");
    }
    // QFile::link does not replace an existing file, so the name must be free first; there may be
    // nothing to remove, hence no check.
    QFile::remove(paths::confIni());
    ASSERT_TRUE(QFile::link(target, paths::confIni()));
    try {
        AccessCode::Store(QStringLiteral("Nova#Senha9"));
        // Does not end the test, so the content of the target is still compared below.
        ADD_FAILURE() << "stored through the link";
    } catch (const IniWriteError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("link simbólico"))) << e.what();
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("root: only\n"));
}
#endif
