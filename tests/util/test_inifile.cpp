/*
 * Exercises the settings file from outside: tests put exact bytes on disk, read or write through
 * IniFile, then compare the whole file byte for byte. That way a write is shown to change its own
 * line and leave the encoding, line ends and other keys as they were. Later tests cover values
 * that are refused, files that cannot be read, folders that cannot be written, and two processes
 * writing at once. The fixture gives each test a folder of its own and clears the commit hook,
 * which is shared by the whole process.
 */
#include "util/IniFile.h"

#include "tests/support/OrdinaryUser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

// Reads without text mode, so CRLF and the encoding are compared as they are on disk. A file that
// cannot be opened gives the same empty result as an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. A failed ASSERT leaves only this helper, not the test that
// called it, and it needs a void function to do so.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Names the file without creating it; a test that writes nothing first works on a missing
    // file.
    QString path() const { return dir.filePath(QStringLiteral("Conf.ini")); }
    // The hook is static, so one left set would fire in the writes of later tests. TearDown also
    // runs after a fatal assertion.
    void TearDown() override { IniFile::setBeforeCommitHook({}); }
};

} // namespace

// Nothing to find is not an error: a missing file, section or key gives an empty text. A file that
// exists but cannot be read throws instead, as a later test checks.
TEST_F(IniFileTest, MissingFileSectionOrKeyReadsEmpty) {
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")), QString());
    writeAll(path(), "[NFE]\r\nDATA_INI=01/03/2026\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_FIN")), QString());
}

// Spaces around the key and the value are dropped, CRLF and LF may be mixed in one file, and a
// backslash at the end of a value is part of it and continues nothing.
TEST_F(IniFileTest, SectionsAndKeysCompareWithoutCase) {
    writeAll(path(),
             "; comment\r\n[dados]\r\n caminho_dados = 127.0.0.1:/db/keru.fdb \r\n[NFE]\nCAMINHOIMP_NFCe=C:\\XML\\\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")),
              QStringLiteral("127.0.0.1:/db/keru.fdb"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("nfe"), QStringLiteral("caminhoimp_nfce")), QStringLiteral("C:\\XML\\"));
}

// The limit applies to reading: writing the 2048-character value raises no error, and its last
// character, the b, is missing when it is read back.
TEST_F(IniFileTest, ValuesAreReadUpTo2047Characters) {
    const QString v2047(2047, QLatin1Char('a'));
    const QString v2048 = v2047 + QLatin1Char('b');
    IniFile ini(path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), v2047);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("B"), v2048);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("A")), v2047);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("B")), v2047);
}

TEST_F(IniFileTest, WritesCreateFileSectionAndKeyAndReplaceValues) {
    IniFile ini(path());
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("01/03/2026"));
    EXPECT_TRUE(QFile::exists(path()));
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_FIN"), QStringLiteral("31/03/2026"));
    ini.WriteString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"), QStringLiteral("x.fdb"));
    // Matches the existing key without regard to case: the line keeps its place but takes the new
    // spelling, so the file then holds data_ini under the unchanged [NFE].
    ini.WriteString(QStringLiteral("nfe"), QStringLiteral("data_ini"), QStringLiteral("01/04/2026"));
    // A key added to a section that is not the last goes at that section's end, ahead of the blank
    // line before [DADOS].
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"), QStringLiteral("/pasta/São João/"));

    EXPECT_EQ(readAll(path()), QByteArray("[NFE]\r\ndata_ini=01/04/2026\r\nDATA_FIN=31/03/2026\r\n"
                                          "CAMINHOIMP_NFCe=/pasta/S\xC3\xA3o Jo\xC3\xA3o/\r\n\r\n"
                                          "[DADOS]\r\nCaminho_Dados=x.fdb\r\n"));
    // A second object reads the values back, so they cannot come from anything the first one kept
    // in memory.
    IniFile again(path());
    EXPECT_EQ(again.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_INI")), QStringLiteral("01/04/2026"));
    EXPECT_EQ(again.ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe")),
              QStringLiteral("/pasta/São João/"));
}

// The byte E3 followed by a plain o is not valid UTF-8, so the line has to be taken as
// Windows-1252.
TEST_F(IniFileTest, Windows1252FilesAreRead) {
    writeAll(path(), "[NFE]\r\nCAMINHOIMP_NFCe=C:\\Notas\\Jo\xE3o\\\r\n");
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe")),
              QStringLiteral("C:\\Notas\\João\\"));
}

// Missing parent folders are not created; the write fails and names the full path.
TEST_F(IniFileTest, UnwritableLocationRaisesUnableToWrite) {
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/Conf.ini"));
    try {
        IniFile(bad).WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("x"));
        // Reached only when the write raised nothing.
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Não foi possível gravar em ") + bad);
    }
}

TEST_F(IniFileTest, WriteInterruptedBeforeItsRenameKeepsTheOldFile) {
    IniFile ini(path());
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("01/03/2026"));
    const QByteArray before = readAll(path());
    // The exception from the hook stands in for a crash at the last moment before the new content
    // takes the file's name.
    IniFile::setBeforeCommitHook([] { throw std::runtime_error("crash"); });
    EXPECT_THROW(ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("02/03/2026")),
                 std::runtime_error);
    IniFile::setBeforeCommitHook({});
    EXPECT_EQ(readAll(path()), before);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Conf.ini")});
}

// --- the file's encoding ------------------------------------------------------------------------

namespace {

// Puts the low byte first: ã, U+00E3, becomes E3 00. No byte-order mark is added; the callers put
// FF FE in front.
QByteArray utf16le(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// File contents are bytes because their encoding is what is tested; values are QString because the
// reader must give the same text whatever the encoding.
struct EncodingCase {
    const char* name;
    QByteArray before;
    const char* section;
    const char* key;
    QString value;
    QByteArray after; // the whole file after the write
    // Another key of the file and the text it must read as, before and after the write.
    const char* otherSection;
    const char* otherKey;
    QString otherValue;
};

// Each case gives the file before and after one write. Together they fix these rules: a file with
// a byte-order mark keeps it and its encoding; without one, a line that is not valid UTF-8 makes
// new values Windows-1252, even if another line is UTF-8; a file with LF line ends gets LF; a new
// last section is set off by a blank line; and a last line without an end gets one before a key is
// added after it.
std::vector<EncodingCase> encodingCases() {
    const QByteArray bom8("\xEF\xBB\xBF");
    const QByteArray bom16("\xFF\xFE");
    return {
        {"Windows-1252 file with accented values in other sections: the new value in Windows-1252",
         "[KERU]\r\nEmpresa=Padaria S\xE3o Jo\xE3o\r\nCidade=Bras\xEDlia\r\n\r\n[NFE]\r\n"
         "CAMINHOIMP_NFCe=C:\\XMLs\\\r\nDATA_INI=01/02/2026\r\n",
         "NFE", "CAMINHOIMP_NFCe", QStringLiteral("C:\\Notas\\Março\\"),
         "[KERU]\r\nEmpresa=Padaria S\xE3o Jo\xE3o\r\nCidade=Bras\xEDlia\r\n\r\n[NFE]\r\n"
         "CAMINHOIMP_NFCe=C:\\Notas\\Mar\xE7o\\\r\nDATA_INI=01/02/2026\r\n",
         "KERU", "Cidade", QStringLiteral("Brasília")},
        {"Windows-1252 file, a key added to its section and a new section",
         "[KERU]\r\nEmpresa=A\xE7ougue\r\n[NFE]\r\nDATA_INI=01/02/2026\r\n", "KERU", "Cidade",
         QStringLiteral("Goiânia"),
         "[KERU]\r\nEmpresa=A\xE7ougue\r\nCidade=Goi\xE2nia\r\n[NFE]\r\nDATA_INI=01/02/2026\r\n", "KERU", "Empresa",
         QStringLiteral("Açougue")},
        {"UTF-8 file without a byte-order mark: the new value in UTF-8",
         "[KERU]\nEmpresa=Padaria S\xC3\xA3o Jo\xC3\xA3o\n[NFE]\nDATA_INI=01/02/2026\n", "NFE", "CAMINHOIMP_NFCe",
         QStringLiteral("/notas/Março/"),
         "[KERU]\nEmpresa=Padaria S\xC3\xA3o Jo\xC3\xA3o\n[NFE]\nDATA_INI=01/02/2026\nCAMINHOIMP_NFCe=/notas/Mar"
         "\xC3\xA7o/\n",
         "KERU", "Empresa", QStringLiteral("Padaria São João")},
        {"UTF-8 file with a byte-order mark",
         bom8 + "[KERU]\r\nEmpresa=S\xC3\xA3o Jo\xC3\xA3o\r\n[NFE]\r\nDATA_INI=01/02/2026\r\n", "NFE", "DATA_INI",
         QStringLiteral("01/03/2026"),
         bom8 + "[KERU]\r\nEmpresa=S\xC3\xA3o Jo\xC3\xA3o\r\n[NFE]\r\nDATA_INI=01/03/2026\r\n", "KERU", "Empresa",
         QStringLiteral("São João")},
        {"UTF-8 file with a byte-order mark, a new section", bom8 + "[KERU]\r\nEmpresa=S\xC3\xA3o Jo\xC3\xA3o\r\n",
         "NFE", "CAMINHOIMP_NFCe", QStringLiteral("C:\\Março\\"),
         bom8 + "[KERU]\r\nEmpresa=S\xC3\xA3o Jo\xC3\xA3o\r\n\r\n[NFE]\r\nCAMINHOIMP_NFCe=C:\\Mar\xC3\xA7o\\\r\n",
         "KERU", "Empresa", QStringLiteral("São João")},
        {"UTF-16LE file",
         bom16 + utf16le(QStringLiteral("[KERU]\r\nEmpresa=São João\r\n[NFE]\r\nDATA_INI=01/02/2026\r\n")), "NFE",
         "CAMINHOIMP_NFCe", QStringLiteral("C:\\Março\\"),
         bom16 + utf16le(QStringLiteral(
                     "[KERU]\r\nEmpresa=São João\r\n[NFE]\r\nDATA_INI=01/02/2026\r\nCAMINHOIMP_NFCe=C:\\Março\\\r\n")),
         "KERU", "Empresa", QStringLiteral("São João")},
        {"mixed file: a Windows-1252 line and a UTF-8 line each read as written; the new value in Windows-1252",
         "[KERU]\r\nEmpresa=Padaria S\xE3o Jo\xE3o\r\n[OUTRO]\r\nNome=Jos\xC3\xA9\r\n[NFE]\r\nDATA_INI=01/02/2026\r\n",
         "NFE", "DATA_FIN", QStringLiteral("28/02/2026 às 23h"),
         "[KERU]\r\nEmpresa=Padaria S\xE3o Jo\xE3o\r\n[OUTRO]\r\nNome=Jos\xC3\xA9\r\n[NFE]\r\nDATA_INI=01/02/2026\r\n"
         "DATA_FIN=28/02/2026 \xE0s 23h\r\n",
         "OUTRO", "Nome", QStringLiteral("José")},
        {"a last line without a line end", "[KERU]\r\nEmpresa=S\xE3o\r\n[NFE]\r\nDATA_INI=01/02/2026", "NFE",
         "DATA_FIN", QStringLiteral("28/02/2026"),
         "[KERU]\r\nEmpresa=S\xE3o\r\n[NFE]\r\nDATA_INI=01/02/2026\r\nDATA_FIN=28/02/2026\r\n", "KERU", "Empresa",
         QStringLiteral("São")},
    };
}

} // namespace

// Reads another key before and after the write as well: the byte comparison shows that its line
// was not touched, and the reads show that it is still decoded the same way.
TEST_F(IniFileTest, AWriteChangesOnlyItsLineAndKeepsTheFilesEncoding) {
    for (const EncodingCase& c : encodingCases()) {
        SCOPED_TRACE(c.name);
        // Replaces the file left by the case before, so the cases do not build on each other.
        writeAll(path(), c.before);
        const IniFile ini(path());
        const QString section = QString::fromLatin1(c.section), key = QString::fromLatin1(c.key);
        const QString otherSection = QString::fromLatin1(c.otherSection), otherKey = QString::fromLatin1(c.otherKey);
        // Checked before the write, so a decoding error is not mistaken for damage done by
        // writing.
        EXPECT_EQ(ini.ReadString(otherSection, otherKey), c.otherValue);
        ini.WriteString(section, key, c.value);
        EXPECT_EQ(readAll(path()), c.after);
        EXPECT_EQ(ini.ReadString(section, key), c.value);
        EXPECT_EQ(ini.ReadString(otherSection, otherKey), c.otherValue);
    }
}

// Plain ASCII bytes are the same in both encodings, so such a file says nothing about which to
// use, just like a new one.
TEST_F(IniFileTest, ANewOrPureAsciiFileGetsThePlatformsEncoding) {
#ifdef Q_OS_WIN
    // ç is the single byte E7 in Windows-1252 and the pair C3 A7 in UTF-8.
    const QByteArray written = "[NFE]\r\nCAMINHOIMP_NFCe=C:\\Mar\xE7o\\\r\n";
#else
    const QByteArray written = "[NFE]\r\nCAMINHOIMP_NFCe=C:\\Mar\xC3\xA7o\\\r\n";
#endif
    IniFile(path()).WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"),
                                QStringLiteral("C:\\Março\\"));
    EXPECT_EQ(readAll(path()), written);
    writeAll(path(), "[NFE]\r\nDATA_INI=01/02/2026\r\n");
    IniFile(path()).WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"),
                                QStringLiteral("C:\\Março\\"));
    // mid(7) skips "[NFE]\r\n", five characters and the line end, leaving just the new key's line.
    EXPECT_EQ(readAll(path()), "[NFE]\r\nDATA_INI=01/02/2026\r\n" + written.mid(7));
}

// --- values refused ----------------------------------------------------------------------------

TEST_F(IniFileTest, ValuesThatCannotBeWrittenAreRefusedAndTheFileIsLeftAlone) {
    // The reason is a part of the expected message, not the whole of it.
    struct Case {
        const char* name;
        QByteArray file;
        QString value;
        const char* reason; // in the message
    };
    // The E3 bytes make this file Windows-1252, which is what lets the case with Polish letters
    // fail; the UTF-8 file below takes the same value.
    const QByteArray cp1252File = "[KERU]\r\nEmpresa=Padaria S\xE3o Jo\xE3o\r\n[NFE]\r\nDATA_INI=01/02/2026\r\n";
    const QByteArray utf8File = "[KERU]\r\nEmpresa=S\xC3\xA3o\r\n";
    // A line break in a value would end its line and let the rest be read as sections and keys, so
    // it is refused along with other control characters. The remaining cases are texts that the
    // file's encoding cannot express: Ł has no Windows-1252 code, and half a surrogate pair has no
    // UTF-8 form.
    const Case cases[] = {
        {"a folder name with line breaks that would add a section of its own", cp1252File,
         QStringLiteral("x\r\n[MULTIEMP]\r\nSENHA_HASH=pbkdf2-sha256$1$AAAA$AAAA"), "quebra de linha"},
        {"a bare line feed", cp1252File, QStringLiteral("a\nb"), "quebra de linha"},
        {"a bare carriage return", cp1252File, QStringLiteral("a\rb"), "quebra de linha"},
        {"a tab", cp1252File, QStringLiteral("a\tb"), "caractere de controle"},
        {"a NUL", cp1252File, QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), "caractere de controle"},
        {"DEL", cp1252File, QStringLiteral("a\x7F"), "caractere de controle"},
        {"a C1 control", cp1252File, QString(QChar(0x85)), "caractere de controle"},
        {"the Unicode line separator", utf8File, QString(QChar(0x2028)), "caractere de controle"},
        {"a value not representable in Windows-1252", cp1252File, QStringLiteral("Łódź"), "Windows-1252"},
        {"an unpaired surrogate in a UTF-8 file", utf8File, QString(QChar(0xD800)), "não é um texto válido em UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path(), c.file);
        try {
            IniFile(path()).WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"), c.value);
            // ADD_FAILURE records the failure and goes on, so the file is still compared and the
            // other cases still run.
            ADD_FAILURE() << "written";
        } catch (const IniWriteError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível gravar em ") + path())) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.what();
            // The message has to name the key too, so that the user knows which setting was
            // refused.
            EXPECT_TRUE(e.message().contains(QStringLiteral("CAMINHOIMP_NFCe"))) << e.what();
        }
        EXPECT_EQ(readAll(path()), c.file);
        // The section that the first case tries to smuggle in must not exist afterwards.
        EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("MULTIEMP"), QStringLiteral("SENHA_HASH")), QString());
    }
    // What Windows-1252 cannot hold, a UTF-8 file can.
    writeAll(path(), utf8File);
    IniFile(path()).WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"), QStringLiteral("Łódź"));
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe")),
              QStringLiteral("Łódź"));
}

// --- files the program may not read or whose folder it may not write ------------------------------

#ifndef Q_OS_WIN
namespace {

using testsupport::ActAsOrdinaryUser;

// Runs `f` on a thread; when it has not returned within 10 s it is blocked on the FIFO: opening the
// FIFO for writing and closing it again gives the blocked reader an end of file. False then.
template <class F> bool returnsWithoutBlocking(const QString& fifo, F f) {
    // launch::async guarantees a thread of its own; a deferred call would not start until it was
    // waited for, and wait_for would never report it ready.
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        // get() rethrows what f threw, so an unexpected exception fails the test instead of
        // vanishing.
        done.get();
        return true;
    }
    // O_NONBLOCK keeps this open from blocking in its turn: with no reader on the FIFO it fails at
    // once.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    // f works on the caller's variables by reference, so it must have ended before this returns.
    done.wait();
    return false;
}

} // namespace

// Treating an unreadable file as empty would let the next write replace it with a single key and
// lose the others. So reading must throw, and writing, which has to read first, must refuse.
TEST_F(IniFileTest, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
    const QByteArray content = "[DADOS]\r\nCaminho_Dados=srv:/dados/keru.fdb\r\n[MULTIEMP]\r\nSENHA_HASH=x\r\n";
    struct Case {
        const char* name;
        // Runs before the test changes user, because preparing a file may need rights that the
        // ordinary user lacks.
        std::function<void(const QString&)> make; // makes path() what the case needs
        const char* reason;
    };
    // Mode 0200 allows writing but not reading. The other cases are not regular files: opening a
    // FIFO for reading can wait forever for a writer, and /dev/zero never reaches an end, so the
    // kind of file has to be found out without reading it.
    const Case cases[] = {
        {"a file its user may write but not read",
         [&](const QString& p) {
             writeAll(p, content);
             testsupport::giveToOrdinaryUser(p);
             ::chmod(QFile::encodeName(p).constData(), 0200);
         },
         "não pôde ser aberto (Permission denied)"},
        {"a FIFO (never waited on)",
         [](const QString& p) {
             ::mkfifo(QFile::encodeName(p).constData(), 0666);
             ::chmod(QFile::encodeName(p).constData(), 0666);
         },
         "não é um arquivo comum (é um pipe (FIFO))"},
        {"a folder", [](const QString& p) { QDir().mkdir(p); }, "não é um arquivo comum (é uma pasta)"},
        {"a link to a device", [](const QString& p) { QFile::link(QStringLiteral("/dev/zero"), p); },
         "não é um arquivo comum (é um dispositivo)"},
    };
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.filePath(QStringLiteral("case/Conf.ini"));
        // Starts from an empty folder, since the case before left a file, FIFO, folder or link
        // under the same name.
        QDir(dir.filePath(QStringLiteral("case"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("case"))));
        // The folder goes to the ordinary user so that the file itself, not the folder, is what
        // stands in the way.
        testsupport::giveToOrdinaryUser(dir.filePath(QStringLiteral("case")));
        c.make(p);
        const IniFile ini(p);
        // Permission bits do not hold root back, so the checks act as an ordinary user, until the
        // end of this pass.
        ActAsOrdinaryUser actor;
        EXPECT_TRUE(returnsWithoutBlocking(p, [&] {
            try {
                ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados"));
                // An empty result here would be the very mistake tested for: unreadable taken for
                // missing.
                ADD_FAILURE() << "read as empty";
            } catch (const IniReadError& e) {
                EXPECT_EQ(e.message(),
                          QStringLiteral("Não foi possível ler %1: %2").arg(p, QString::fromUtf8(c.reason)));
            }
        }));
        EXPECT_TRUE(returnsWithoutBlocking(p, [&] {
            try {
                ini.WriteString(QStringLiteral("MULTIEMP"), QStringLiteral("SENHA_HASH"), QStringLiteral("y"));
                ADD_FAILURE() << "written";
            } catch (const IniWriteError& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível gravar em ") + p)) << e.what();
                // The write has to fail because of the read, not for some other reason such as a
                // full disk.
                EXPECT_TRUE(e.message().contains(QStringLiteral("não pôde ser lido"))) << e.what();
            }
        }));
    }
    // The unreadable file kept every key.
    const QString p = dir.filePath(QStringLiteral("case/Conf.ini"));
    // The loop ended with the link to a device, so the unreadable file is set up once more to look
    // at its bytes after a refused write.
    QDir(dir.filePath(QStringLiteral("case"))).removeRecursively();
    QDir().mkpath(dir.filePath(QStringLiteral("case")));
    cases[0].make(p);
    {
        // The block ends the change of user before the mode is set back and the file is read.
        ActAsOrdinaryUser actor;
        EXPECT_THROW(
            IniFile(p).WriteString(QStringLiteral("MULTIEMP"), QStringLiteral("SENHA_HASH"), QStringLiteral("y")),
            IniWriteError);
    }
    ::chmod(QFile::encodeName(p).constData(), 0600);
    EXPECT_EQ(readAll(p), content);
}

// Mode 0555 on the folder forbids creating a file in it, so no new file can be prepared and
// renamed over the old one. The file itself is writable, and its content has to be changed where
// it is.
TEST_F(IniFileTest, AReadOnlyFolderHoldingAWritableFileIsWrittenInPlace) {
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString folder = dir.filePath(QStringLiteral("programa"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString p = folder + QStringLiteral("/Conf.ini");
    writeAll(p, "[KERU]\r\nEmpresa=S\xE3o\r\n");
    ::chmod(QFile::encodeName(p).constData(), 0666);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    {
        // Root could create files in the folder despite its mode, which would hide the case being
        // tested.
        ActAsOrdinaryUser actor;
        IniFile(p).WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("01/03/2026"));
        EXPECT_EQ(IniFile(p).ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_INI")),
                  QStringLiteral("01/03/2026"));
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The São of the old line keeps its Windows-1252 byte, and the new section follows a blank
    // line.
    EXPECT_EQ(readAll(p), QByteArray("[KERU]\r\nEmpresa=S\xE3o\r\n\r\n[NFE]\r\nDATA_INI=01/03/2026\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Conf.ini")});
}

// Replacing a file by a rename gives the name to a new file, which would otherwise get its
// creator's ownership and default mode; both have to be carried over from the old one.
TEST_F(IniFileTest, AReplacedFileKeepsItsPermissionsAndOwner) {
    writeAll(path(), "[NFE]\r\nDATA_INI=01/02/2026\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    testsupport::giveToOrdinaryUser(path());
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    IniFile(path()).WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("01/03/2026"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    // A different inode shows that the name now belongs to another file; without this, the checks
    // below would also pass for a file written in place.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename";
    // The mask drops the file-type bits of st_mode and keeps the permissions and the set-id and
    // sticky bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Without root the comparisons above have already run; only the check for one particular owner
    // is left out.
    if (!testsupport::runningAsRoot())
        GTEST_SKIP() << "the owner of a file replaced by root is checked when the tests run as root";
    EXPECT_EQ(after.st_uid, testsupport::OrdinaryUserId);
}
#endif

// --- two programs at once -----------------------------------------------------------------------

TEST_F(IniFileTest, TwoProgramsWritingAtOnceLoseNothing) {
    // Two writers with 150 keys each make 300 separate writes to one file. A write reads the file,
    // changes a line and puts the whole back, so without mutual exclusion one process could
    // overwrite a key the other had just added.
    constexpr int Keys = 150;
    writeAll(path(), "[KERU]\r\nEmpresa=S\xE3o\r\n");
    std::vector<std::unique_ptr<QProcess>> writers;
    // Both processes are started before either is waited for, so that their writes overlap. The
    // different prefixes keep their keys apart, and no key is expected to be replaced.
    for (const char* prefix : {"A", "B"}) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(VEXILO_INI_WRITER),
                 {path(), QStringLiteral("NFE"), QString::fromLatin1(prefix), QString::number(Keys)});
        writers.push_back(std::move(p));
    }
    for (auto& p : writers) {
        ASSERT_TRUE(p->waitForFinished(120000));
        // The writer ends with 1 when a write raised an error and with 2 on a wrong number of
        // arguments, so 0 means that it got through its keys.
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const IniFile ini(path());
    int missing = 0;
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < Keys; ++i) {
            const QString key = QString::fromLatin1(prefix) + QString::number(i);
            // The writer stores "v" and the key, so A0 must read vA0; a key that is gone reads
            // empty and counts as missing too.
            if (ini.ReadString(QStringLiteral("NFE"), key) != QStringLiteral("v") + key)
                ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << "updates lost";
    // The old Windows-1252 line must still read the same after 300 rewrites of the file around it.
    EXPECT_EQ(ini.ReadString(QStringLiteral("KERU"), QStringLiteral("Empresa")), QStringLiteral("São"));
}
