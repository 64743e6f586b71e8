// The installation's database password for user SYSDBA.
//
// Looked up, in this order:
//  1. the environment variable ISC_PASSWORD (the client library's own convention);
//  2. the file "fbpassword" in the folder of Conf.ini (VEXILO_HOME when set, else the platform's
//     fixed folder): its first line. On systems with POSIX permissions the file must be readable
//     by its owner only; a file that group or others may read is refused.
// With neither, the password is empty and the client sends none (the embedded engine checks no
// password; a server refuses the login with its own message). The password is never logged.

#include "db/Fb.h"

#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString passwordFilePath() {
    return QFileInfo(paths::confIni()).dir().filePath(QStringLiteral("fbpassword"));
}

void checkOwnerOnly(const QFile& file) {
#ifndef Q_OS_WIN
    // POSIX permissions: the one place of this file that depends on the platform. On Windows the
    // file lives in a folder that only administrators may change and no bit check applies.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (file.permissions() & others)
        throw db::FbError(
            QStringLiteral("The password file %1 may be read by other users; allow its owner only (chmod 600)")
                .arg(file.fileName()));
#else
    Q_UNUSED(file);
#endif
}

} // namespace

namespace db {

QString installationPassword() {
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        return qEnvironmentVariable("ISC_PASSWORD");
    QFile file(passwordFilePath());
    if (!file.exists())
        return QString();
    checkOwnerOnly(file);
    if (!file.open(QIODevice::ReadOnly))
        throw FbError(QStringLiteral("Cannot read the password file %1").arg(file.fileName()));
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace db
