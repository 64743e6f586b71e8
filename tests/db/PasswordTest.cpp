/*
 * Checks where db::installationPassword() takes the password from: ISC_PASSWORD in the environment
 * first, then the fbpassword file in the home folder, and an empty string when neither is there.
 * Each test makes a TempHome, takes the file's path from it and fixes the variable with a
 * ScopedEnv, because a value left in the environment would hide the file. The two tests of refused
 * files are not built on Windows, since they need permission bits for group and others, FIFOs and
 * devices; they expect a db::FbError that names the file.
 */
#include "db/Fb.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <future>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Permissions are set after the file is closed, so they cannot get in the way of writing it. A
// failed ASSERT leaves only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions perms) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    ASSERT_TRUE(QFile::setPermissions(path, perms));
}

} // namespace

TEST(InstallationPassword, EnvironmentFirstThenOwnerOnlyFile) {
    testsupport::TempHome home;
    const QString file = home.file(QStringLiteral("fbpassword"));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    {
        testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
        EXPECT_EQ(db::installationPassword(), QString()); // no setting at all
        writeFile(file, "s3cret\n", ownerOnly);
        EXPECT_EQ(db::installationPassword(), QStringLiteral("s3cret"));
    }
    {
        const QByteArray env = "from-env";
        // The file from the block above still holds another password, so this result shows
        // precedence and not merely a missing file.
        testsupport::ScopedEnv set("ISC_PASSWORD", env);
        EXPECT_EQ(db::installationPassword(), QStringLiteral("from-env"));
    }
}

#ifndef Q_OS_WIN
// The installation's group may read the file (the package makes it root:vexilo 0640); a file that
// others may read, or that anyone but its owner may change, is refused.
TEST(InstallationPassword, FileReadableByOthersIsRefused) {
    testsupport::TempHome home;
    testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
    const QString file = home.file(QStringLiteral("fbpassword"));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // As octal modes the rows are 0600 and 0640, accepted, then 0604, 0660 and 0602, refused.
    const std::pair<QFileDevice::Permissions, bool> cases[] = {
        {owner, true},
        {owner | QFileDevice::ReadGroup, true},
        {owner | QFileDevice::ReadOther, false},
        {owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup, false},
        {owner | QFileDevice::WriteOther, false},
    };
    for (const auto& [permissions, accepted] : cases) {
        SCOPED_TRACE(permissions.toInt());
        QFile::remove(file);
        writeFile(file, "s3cret", permissions);
        try {
            EXPECT_EQ(db::installationPassword(), QStringLiteral("s3cret"));
            EXPECT_TRUE(accepted) << "accepted";
        } catch (const db::FbError& e) {
            EXPECT_FALSE(accepted) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(file));
            EXPECT_FALSE(e.message().contains(QStringLiteral("s3cret")));
        }
    }
}
#endif

#ifndef Q_OS_WIN
// Whatever stands in the password file's place, start-up never waits on it and never reads more
// than a password file can hold; the message names the file and never holds a password.
TEST(InstallationPassword, OnlyASmallRegularFileIsRead) {
    testsupport::TempHome home;
    testsupport::ScopedEnv none("ISC_PASSWORD", std::nullopt);
    const QString file = home.file(QStringLiteral("fbpassword"));
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ::mkfifo(QFile::encodeName(file).constData(), 0600); },
         "não é um arquivo comum (é um pipe (FIFO))"},
        {"a link to a device", [&] { QFile::link(QStringLiteral("/dev/zero"), file); },
         "não é um arquivo comum (é um dispositivo)"},
        {"a folder", [&] { QDir().mkdir(file); }, "não é um arquivo comum (é uma pasta)"},
        {"a file far larger than a password",
         [&] { writeFile(file, QByteArray(1 << 20, 'x'), QFileDevice::ReadOwner | QFileDevice::WriteOwner); },
         "tem mais de 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        // Of the two removals one fails harmlessly: remove() takes files, links and FIFOs, rmdir()
        // takes the folder.
        QDir().rmdir(file);
        c.make();
        // The read runs on its own thread because opening a FIFO that has no writer can block; the
        // test can then report that.
        auto done = std::async(std::launch::async, [&] {
            try {
                db::installationPassword();
                ADD_FAILURE() << "accepted";
            } catch (const db::FbError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("O arquivo de senha %1 não pôde ser lido: %2.")
                                           .arg(file, QString::fromUtf8(c.reason)));
            }
        });
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked on the file";
            // Opening the write end releases a reader stuck on the FIFO, so the wait below can
            // end. O_NONBLOCK makes this open fail at once when no reader is there, instead of
            // blocking this thread too.
            const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        done.wait();
    }
    QDir().rmdir(file);
    QFile::remove(file);
    writeFile(file, "s3cret", QFileDevice::ReadOwner | QFileDevice::WriteOwner); // no line end
    EXPECT_EQ(db::installationPassword(), QStringLiteral("s3cret"));
}
#endif
