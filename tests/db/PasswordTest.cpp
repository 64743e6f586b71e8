#include "db/Fb.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvGuard() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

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
        EnvGuard none("ISC_PASSWORD", nullptr);
        EXPECT_EQ(db::installationPassword(), QString()); // no setting at all
        writeFile(file, "s3cret\n", ownerOnly);
        EXPECT_EQ(db::installationPassword(), QStringLiteral("s3cret"));
    }
    {
        const QByteArray env = "from-env";
        EnvGuard set("ISC_PASSWORD", &env);
        EXPECT_EQ(db::installationPassword(), QStringLiteral("from-env"));
    }
}

#ifndef Q_OS_WIN
TEST(InstallationPassword, FileReadableByOthersIsRefused) {
    testsupport::TempHome home;
    EnvGuard none("ISC_PASSWORD", nullptr);
    const QString file = home.file(QStringLiteral("fbpassword"));
    writeFile(file, "s3cret", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    try {
        db::installationPassword();
        FAIL() << "accepted";
    } catch (const db::FbError& e) {
        EXPECT_TRUE(e.message().contains(file));
        EXPECT_FALSE(e.message().contains(QStringLiteral("s3cret")));
    }
}
#endif
