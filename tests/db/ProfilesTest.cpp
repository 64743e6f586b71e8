/*
 * Exercises the company profile store against real database files in a temporary folder. Each test
 * gets a fresh file from the fixture, works on it through Profiles, and then checks the result
 * through the testprofile helpers, which take the file's path instead of the Profiles object.
 * Because of that second route, a change is seen in the file itself and not just in what Profiles
 * reports. Refused operations are expected to arrive as ProfileError, with a message that names
 * the cause.
 */
#include "db/Profiles.h"
#include "tests/support/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using db::EmpresaRow;
using db::ProfileError;
using db::Profiles;

namespace {

class ProfilesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a path in a
    // folder that could not be created.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("multiemp.db"));
        testprofile::create(m_path);
    }
    EmpresaRow sample(const QString& razao) const {
        EmpresaRow row;
        row.razao = razao;
        row.keru_ip = QStringLiteral("10.0.0.5");
        row.keru_db = QStringLiteral("/dados/keru.fdb");
        row.frente_ip = QStringLiteral("127.0.0.1");
        row.frente_db = QStringLiteral("/dados/frente.fdb");
        return row;
    }
    // Its destructor deletes the folder with its files, so nothing carries over and ids start at 1
    // in each test.
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(ProfilesTest, ListStatementIsTheTwoLines) {
    EXPECT_EQ(Profiles::ListSql, QStringLiteral("SELECT *\n  FROM EMPRESAS"));
}

TEST_F(ProfilesTest, OpeningAMissingFileFailsAndCreatesNothing) {
    const QString missing = m_dir.filePath(QStringLiteral("none.db"));
    Profiles profiles;
    EXPECT_THROW(profiles.open(missing), ProfileError);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ProfilesTest, AFileWithoutTheTableFailsOnListAndGetsNoTable) {
    const QString empty = m_dir.filePath(QStringLiteral("empty.db"));
    testprofile::create(empty);
    // The helper's file comes with the table, so it is dropped to get a valid database without
    // EMPRESAS.
    testprofile::exec(empty, QStringLiteral("DROP TABLE EMPRESAS"));
    Profiles profiles;
    profiles.open(empty);
    try {
        profiles.list();
        // FAIL returns from the test at once and throws nothing that the catch below would take
        // for the expected error.
        FAIL() << "list on a file without EMPRESAS must fail";
    } catch (const ProfileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("EMPRESAS"))) << e.message().toStdString();
    }
    EXPECT_EQ(testprofile::rowCount(empty), -1); // still no table
}

TEST_F(ProfilesTest, ListsRowsInFileOrderWithNulls) {
    testprofile::addRow(m_path, QStringLiteral("ALFA LTDA"), QStringLiteral("127.0.0.1"), QStringLiteral("/a.fdb"),
                        QStringLiteral("127.0.0.1"), QString());
    testprofile::addRow(m_path, QStringLiteral("BETA ÇÃO"), QStringLiteral("srv"), QStringLiteral("/b.fdb"),
                        QStringLiteral("srv2"), QStringLiteral("/c.fdb"));
    Profiles profiles;
    profiles.open(m_path);
    const auto rows = profiles.list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].razao, QStringLiteral("ALFA LTDA"));
    // isNull, unlike isEmpty, tells a NULL column from an empty text. The cnpj below was never
    // given to addRow.
    EXPECT_TRUE(rows[0].frente_db.isNull());
    EXPECT_TRUE(rows[0].cnpj.isNull());
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[1].razao, QStringLiteral("BETA ÇÃO"));
    EXPECT_EQ(rows[1].keru_ip, QStringLiteral("srv"));
    EXPECT_EQ(rows[1].frente_db, QStringLiteral("/c.fdb"));
}

TEST_F(ProfilesTest, InsertUpdateDeleteReachTheFileAtOnce) {
    Profiles profiles;
    profiles.open(m_path);
    // The quote would end an SQL string literal, so this name survives only if it is passed as a
    // value or escaped.
    EmpresaRow row = sample(QStringLiteral("O'BRIEN; DROP TABLE EMPRESAS;--"));
    row.frente_db = QString();
    // The id must be kept in row, since the later lookups and remove go by it.
    row.id = profiles.insert(row);
    EXPECT_EQ(row.id, 1);
    // A second connection sees the row while the first one is still open.
    EXPECT_EQ(testprofile::column(m_path, row.id, QStringLiteral("razao")),
              QStringLiteral("O'BRIEN; DROP TABLE EMPRESAS;--"));
    EXPECT_EQ(testprofile::column(m_path, row.id, QStringLiteral("frente_db")), QStringLiteral("<null>"));

    row.keru_db = QStringLiteral("/novo/keru.fdb");
    // An empty but non-null QString must be stored as empty text, whereas the null one above
    // became NULL.
    row.frente_db = QStringLiteral("");
    profiles.update(row);
    EXPECT_EQ(testprofile::column(m_path, row.id, QStringLiteral("keru_db")), QStringLiteral("/novo/keru.fdb"));
    EXPECT_EQ(testprofile::column(m_path, row.id, QStringLiteral("frente_db")), QStringLiteral(""));

    profiles.remove(row.id);
    EXPECT_EQ(testprofile::column(m_path, row.id, QStringLiteral("razao")), QStringLiteral("<none>"));
}

TEST_F(ProfilesTest, ARowWithoutARequiredColumnIsRefusedByTheDatabase) {
    Profiles profiles;
    profiles.open(m_path);
    EmpresaRow row = sample(QStringLiteral("GAMA"));
    row.keru_ip = QString();
    try {
        profiles.insert(row);
        FAIL() << "a NULL keru_ip must be refused";
    } catch (const ProfileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOT NULL"))) << e.message().toStdString();
    }
    // 0 means the table is there but empty; a missing table would give -1.
    EXPECT_EQ(testprofile::rowCount(m_path), 0);
}

TEST_F(ProfilesTest, TheFileIsNotLockedBetweenOperations) {
    Profiles profiles;
    profiles.open(m_path);
    profiles.list();
    profiles.insert(sample(QStringLiteral("DELTA")));
    // Another program writes while this layer keeps the file open.
    testprofile::addRow(m_path, QStringLiteral("EPSILON"), QStringLiteral("h"), QStringLiteral("/e.fdb"),
                        QStringLiteral("h"), QString());
    // DELTA from this connection and EPSILON from the other make 2, so list must also pick up rows
    // written elsewhere.
    EXPECT_EQ(profiles.list().size(), 2u);
}

} // namespace
