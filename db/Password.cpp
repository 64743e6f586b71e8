// The installation's database password for user SYSDBA.
//
// Looked up, in this order:
//  1. the environment variable ISC_PASSWORD (the client library's own convention);
//  2. the file "fbpassword" in the folder of Conf.ini (VEXILO_HOME when set, else the platform's
//     fixed folder): its first line. It is read only when it is a regular file of at most 4096
//     bytes (a FIFO or a device is refused, never waited on). On systems with POSIX permissions
//     only its owner may change it and only its owner and group read it (the package makes it
//     root:vexilo 0640, for the users of group vexilo); another file is refused.
// With neither, the password is empty and the client sends none (the embedded engine checks no
// password; a server refuses the login with its own message). The password is never logged.

#include "db/Fb.h"

#include "util/FileAccess.h"
#include "util/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A password file is one short line; anything larger is not one.
constexpr qint64 MaxPasswordFileBytes = 4096;

QString passwordFilePath() {
    return QFileInfo(paths::confIni()).dir().filePath(QStringLiteral("fbpassword"));
}

void checkOwnerOnly(const QString& path, QFileDevice::Permissions permissions) {
#ifndef Q_OS_WIN
    // POSIX permissions: on Windows the file lives in a folder that only administrators may change
    // and no bit check applies.
    const QFileDevice::Permissions others = QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (permissions & others)
        throw db::FbError(
            QStringLiteral("O arquivo de senha %1 pode ser lido ou alterado por outros usuários: deixe só o dono "
                           "alterá-lo e só o grupo dele lê-lo (chmod 640).")
                .arg(path));
#else
    Q_UNUSED(path);
    Q_UNUSED(permissions);
#endif
}

} // namespace

namespace db {

QString installationPassword() {
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        return qEnvironmentVariable("ISC_PASSWORD");
    const QString path = passwordFilePath();
    // Only a small regular file is read: a FIFO or a device in its place is refused, never waited on.
    const fileaccess::ReadResult file = fileaccess::readRegularFile(path, MaxPasswordFileBytes);
    if (file.status == fileaccess::ReadResult::Status::Missing)
        return QString();
    if (file.status == fileaccess::ReadResult::Status::Error)
        throw FbError(QStringLiteral("O arquivo de senha %1 não pôde ser lido: %2.").arg(path, file.error));
    checkOwnerOnly(path, file.permissions);
    const qsizetype end = file.bytes.indexOf('\n');
    QByteArray line = end < 0 ? file.bytes : file.bytes.first(end);
    while (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace db
