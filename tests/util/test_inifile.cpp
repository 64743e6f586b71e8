#include "util/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Conf.ini")); }
    void TearDown() override { IniFile::setBeforeCommitHook({}); }
};

} // namespace

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsEmpty) {
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")), QString());
    writeAll(path(), "[NFE]\r\nDATA_INI=01/03/2026\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_FIN")), QString());
}

TEST_F(IniFileTest, SectionsAndKeysCompareWithoutCase) {
    writeAll(path(),
             "; comment\r\n[dados]\r\n caminho_dados = 127.0.0.1:/db/keru.fdb \r\n[NFE]\nCAMINHOIMP_NFCe=C:\\XML\\\n");
    IniFile ini(path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("DADOS"), QStringLiteral("Caminho_Dados")),
              QStringLiteral("127.0.0.1:/db/keru.fdb"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("nfe"), QStringLiteral("caminhoimp_nfce")), QStringLiteral("C:\\XML\\"));
}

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
    ini.WriteString(QStringLiteral("nfe"), QStringLiteral("data_ini"), QStringLiteral("01/04/2026"));
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"), QStringLiteral("/pasta/São João/"));

    EXPECT_EQ(readAll(path()), QByteArray("[NFE]\r\ndata_ini=01/04/2026\r\nDATA_FIN=31/03/2026\r\n"
                                          "CAMINHOIMP_NFCe=/pasta/S\xC3\xA3o Jo\xC3\xA3o/\r\n\r\n"
                                          "[DADOS]\r\nCaminho_Dados=x.fdb\r\n"));
    IniFile again(path());
    EXPECT_EQ(again.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_INI")), QStringLiteral("01/04/2026"));
    EXPECT_EQ(again.ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe")),
              QStringLiteral("/pasta/São João/"));
}

TEST_F(IniFileTest, Windows1252FilesAreRead) {
    writeAll(path(), "[NFE]\r\nCAMINHOIMP_NFCe=C:\\Notas\\Jo\xE3o\\\r\n");
    EXPECT_EQ(IniFile(path()).ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe")),
              QStringLiteral("C:\\Notas\\João\\"));
}

TEST_F(IniFileTest, UnwritableLocationRaisesUnableToWrite) {
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/Conf.ini"));
    try {
        IniFile(bad).WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to ") + bad);
    }
}

TEST_F(IniFileTest, WriteInterruptedBeforeItsRenameKeepsTheOldFile) {
    IniFile ini(path());
    ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("01/03/2026"));
    const QByteArray before = readAll(path());
    IniFile::setBeforeCommitHook([] { throw std::runtime_error("crash"); });
    EXPECT_THROW(ini.WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("02/03/2026")),
                 std::runtime_error);
    IniFile::setBeforeCommitHook({});
    EXPECT_EQ(readAll(path()), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Conf.ini")});
}
