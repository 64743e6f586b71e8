// The one way the program writes a file: whole or not at all, never through a link at its name.
#include "util/IniFile.h"
#include "util/SaveFile.h"

#include "tests/support/OrdinaryUser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>

#include <functional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file looks like an empty one. The
// tests therefore compare with content that is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The destructor of f closes and flushes the file, so the bytes are there once this returns. A
// failed ASSERT leaves only this helper, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// System brings in FIFOs and dangling links, Hidden brings in dot files such as a leftover
// temporary file might be. Sorting by name makes two listings comparable with ==.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The first save finds the name free, the second finds a file there; the final listing shows that
// neither left a temporary file behind.
TEST(SaveFile, WritesANewFileAndReplacesAnOldOneLeavingNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QString error;
    ASSERT_TRUE(savefile::saveBytes(path, "first", &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("first"));
    ASSERT_TRUE(savefile::saveBytes(path, "second", &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("second"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.csv")});
}

TEST(SaveFile, AnExceptionOfTheProducerLeavesTheOldFileAndNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    writeAll(path, "old");
    // The exception must come out of write unchanged, not be turned into a false result.
    EXPECT_THROW(savefile::write(path,
                                 [](QIODevice& out, QString*) -> bool {
                                     // Some output goes out before the throw, so a write straight
                                     // into the target would already have destroyed "old".
                                     out.write("half");
                                     throw std::runtime_error("crash");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.csv")});
}

#ifndef Q_OS_WIN

namespace {

// One case of the table below: how to put an obstacle at the name, and which word the refusal must
// contain.
struct PlantedName {
    // Shown by SCOPED_TRACE, so a failure in the loop tells which case it belongs to.
    const char* what;
    // Makes the thing at `name` in `folder`; `target` is another owner's file the test watches.
    std::function<void(const QString& folder, const QString& name, const QString& target)> plant;
    const char* reason; // a part of the refusal's text
};

// The three link cases expect the same reason although their targets differ (a file, nothing, a
// folder): the name itself has to be examined, not what it leads to.
const PlantedName kPlanted[] = {
    {"a link to another owner's file",
     [](const QString& folder, const QString& name, const QString& target) {
         ASSERT_TRUE(QFile::link(target, QDir(folder).filePath(name)));
     },
     "link simbólico"},
    {"a link to a missing file",
     [](const QString& folder, const QString& name, const QString&) {
         // A check that follows links reports a dangling one as not existing and would take the
         // name as free.
         ASSERT_TRUE(QFile::link(QDir(folder).filePath(QStringLiteral("nowhere")), QDir(folder).filePath(name)));
     },
     "link simbólico"},
    {"a link to a folder",
     [](const QString& folder, const QString& name, const QString&) {
         // Adds a second entry to the folder, which is why the test lists the folder only after
         // planting.
         ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
         ASSERT_TRUE(QFile::link(QDir(folder).filePath(QStringLiteral("sub")), QDir(folder).filePath(name)));
     },
     "link simbólico"},
    {"a FIFO",
     [](const QString& folder, const QString& name, const QString&) {
         // Opening a FIFO for writing normally blocks until a reader appears, so the refusal has
         // to come without such an open or the test would hang.
         ASSERT_EQ(mkfifo(QFile::encodeName(QDir(folder).filePath(name)).constData(), 0666), 0);
     },
     "FIFO"},
    {"a folder",
     [](const QString& folder, const QString& name, const QString&) { ASSERT_TRUE(QDir(folder).mkdir(name)); },
     "pasta"},
};

} // namespace

// In a shared folder another user planted something at the name the program writes: the write is
// refused with the reason, the planted thing and what it points to stay as they were.
TEST(SaveFile, WhatIsPlantedAtTheNameIsRefusedAndLeftAlone) {
    // Five cases times two settings gives ten runs, each with fresh folders. Allowing the in-place
    // fallback must not turn a refusal into a write.
    for (const bool inPlaceFallback : {false, true}) {
        for (const PlantedName& c : kPlanted) {
            SCOPED_TRACE(std::string(c.what) + (inPlaceFallback ? ", in-place fallback allowed" : ""));
            QTemporaryDir dir, other;
            const QString target = other.filePath(QStringLiteral("root-only"));
            writeAll(target, "secret");
            ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            // Taken after the last change to the target, so a rewrite with the same bytes can
            // still show up as a newer time.
            const QDateTime targetTime = QFileInfo(target).lastModified();
            c.plant(dir.path(), QStringLiteral("findings.csv"), target);
            const QStringList before = entries(dir.path());
            QString error;
            EXPECT_FALSE(savefile::saveBytes(dir.filePath(QStringLiteral("findings.csv")), "new", &error,
                                             {.inPlaceFallback = inPlaceFallback}));
            // The message opens with the general failure and carries the specific reason further
            // on.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Não foi possível gravar o arquivo"))) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
            EXPECT_EQ(readAll(target), QByteArray("secret"));
            EXPECT_EQ(QFileInfo(target).lastModified(), targetTime);
            EXPECT_EQ(entries(dir.path()), before);
        }
    }
}

// Where only the file itself may be written (a read-only folder), a link at the name is refused
// too, and so is a file that has a second name elsewhere (a hard link into another file).
TEST(SaveFile, InPlaceWritesNeitherFollowALinkNorWriteAFileWithOtherNames) {
    QTemporaryDir dir, other;
    // Handed over before the folder is closed to writing, since the saves below run as that user.
    testsupport::giveToOrdinaryUser(dir.path());
    const QString target = other.filePath(QStringLiteral("root-only"));
    writeAll(target, "secret");
    const QString linked = dir.filePath(QStringLiteral("NFCe.csv"));
    ASSERT_TRUE(QFile::link(target, linked));
    const QString shared = dir.filePath(QStringLiteral("Conf.ini"));
    const QString second = dir.filePath(QStringLiteral("second-name"));
    writeAll(shared, "old");
    // Both names now lead to the same file, so an in-place write to Conf.ini would also change
    // second-name.
    ASSERT_EQ(link(QFile::encodeName(shared).constData(), QFile::encodeName(second).constData()), 0);
    testsupport::giveToOrdinaryUser(shared);
    // Qt takes one hex digit each for owner, user, group and others; 6 is read and write. The
    // files are writable for everybody, so a refusal cannot be put down to their mode.
    QFile::setPermissions(shared, QFileDevice::Permissions(0x6666));
    QFile::setPermissions(target, QFileDevice::Permissions(0x6666));
    // 5 is read and enter without write: no temporary file can be created or renamed here, which
    // leaves the in-place write as the only way.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x5555)); // no new file in the folder
    QString linkError, sharedError;
    // Both start as true, so the checks below pass only if each save really returned false.
    bool linkWritten = true, sharedWritten = true;
    {
        // Root is not held back by mode bits, so the closed folder would mean nothing to a test
        // run as root. The braces end the role before the folder is reopened.
        testsupport::ActAsOrdinaryUser actor;
        linkWritten = savefile::saveBytes(linked, "new", &linkError, {.inPlaceFallback = true});
        sharedWritten = savefile::saveBytes(shared, "new", &sharedError, {.inPlaceFallback = true});
    }
    // Reopened before the checks so that QTemporaryDir can delete the contents at the end.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
    EXPECT_FALSE(linkWritten);
    EXPECT_TRUE(linkError.contains(QStringLiteral("link simbólico"))) << linkError.toStdString();
    EXPECT_EQ(readAll(target), QByteArray("secret"));
    EXPECT_FALSE(sharedWritten);
    EXPECT_TRUE(sharedError.contains(QStringLiteral("outros nomes"))) << sharedError.toStdString();
    // Read through the other name, where a write into the shared file would show.
    EXPECT_EQ(readAll(second), QByteArray("old"));
}

TEST(SaveFile, AReplacedFileKeepsItsMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conf.ini"));
    writeAll(path, "old");
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // that did not carry the mode over would be noticed.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(savefile::saveBytes(path, "new", &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and keeps the permission and
    // special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readAll(path), QByteArray("new"));
}

// The settings file: a link planted at Conf.ini (the package's folder is group-writable) makes the
// write fail with the reason; the file it points to is not touched. A rewritten Conf.ini keeps its
// mode (0640: the access code's hash is not for every user).
TEST(SaveFile, ConfIniThroughTheSettingsWriter) {
    QTemporaryDir dir, other;
    const QString target = other.filePath(QStringLiteral("root-only"));
    writeAll(target, "[DADOS]\nsecret=1\n");
    const QString conf = dir.filePath(QStringLiteral("Conf.ini"));
    ASSERT_TRUE(QFile::link(target, conf));
    try {
        // WriteString reports the failure by throwing, so reaching the next line means the write
        // went through.
        IniFile(conf).WriteString(QStringLiteral("MULTIEMP"), QStringLiteral("SENHA_HASH"), QStringLiteral("x"));
        ADD_FAILURE() << "written through the link";
    } catch (const IniWriteError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível gravar em ") + conf)) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("link simbólico"))) << e.what();
    }
    EXPECT_EQ(readAll(target), QByteArray("[DADOS]\nsecret=1\n"));
    // The link must still be a link: replacing it with a regular file would leave the target
    // intact but still count as writing at that name.
    EXPECT_TRUE(QFileInfo(conf).isSymLink());

    // Removes the link, not its target, and frees the name for the regular file of the second
    // half.
    ASSERT_TRUE(QFile::remove(conf));
    writeAll(conf, "[NFE]\r\nDATA_INI=01/03/2026\r\n");
    ASSERT_EQ(chmod(QFile::encodeName(conf).constData(), 0640), 0);
    IniFile(conf).WriteString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QStringLiteral("02/03/2026"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(conf).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the value changes; the section, the key and the CRLF line ends stay byte for byte.
    EXPECT_EQ(readAll(conf), QByteArray("[NFE]\r\nDATA_INI=02/03/2026\r\n"));
}

#endif
