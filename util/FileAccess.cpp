#include "util/FileAccess.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fileaccess {

namespace {

QString tooLarge(qint64 maxBytes) {
    return QStringLiteral("larger than %1 bytes").arg(maxBytes);
}

} // namespace

#ifndef Q_OS_WIN

namespace {

QFileDevice::Permissions permissionsOf(mode_t mode) {
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IXUSR, QFileDevice::ExeOwner},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            p |= permission;
    }
    if (p & QFileDevice::ReadOwner)
        p |= QFileDevice::ReadUser;
    if (p & QFileDevice::WriteOwner)
        p |= QFileDevice::WriteUser;
    if (p & QFileDevice::ExeOwner)
        p |= QFileDevice::ExeUser;
    return p;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

ReadResult readRegularFile(const QString& path, qint64 maxBytes) {
    ReadResult result;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO never waits for a writer; a device is refused below before any read.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            result.status = ReadResult::Status::Missing;
        } else {
            result.status = ReadResult::Status::Error;
            result.error = systemError(code);
        }
        return result;
    }
    result.status = ReadResult::Status::Error;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = systemError(errno);
    } else if (!S_ISREG(st.st_mode)) {
        result.error = QStringLiteral("not a regular file");
    } else if (st.st_size > maxBytes) {
        result.error = tooLarge(maxBytes);
    } else {
        QByteArray bytes(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
        qsizetype have = 0;
        for (;;) {
            if (have == bytes.size()) {
                if (have > maxBytes)
                    break;
                bytes.resize(std::min<qsizetype>(bytes.size() * 2, maxBytes + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.error = systemError(errno);
                break;
            }
            if (n == 0) {
                result.status = ReadResult::Status::Ok;
                break;
            }
            have += n;
        }
        if (result.status == ReadResult::Status::Ok) {
            bytes.truncate(have);
            result.bytes = std::move(bytes);
            result.permissions = permissionsOf(st.st_mode);
        } else if (result.error.isEmpty()) {
            result.error = tooLarge(maxBytes); // it grew while being read
        }
    }
    ::close(fd);
    return result;
}

void keepOwner(int handle, const QString& ownerOf) {
    if (handle < 0)
        return;
    struct stat old {};
    if (::stat(QFile::encodeName(ownerOf).constData(), &old) != 0)
        return;
    struct stat now {};
    if (::fstat(handle, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    // Only root may give a file away; others may still keep the group when they belong to it.
    if (::fchown(handle, old.st_uid, old.st_gid) != 0)
        (void)::fchown(handle, static_cast<uid_t>(-1), old.st_gid);
}

#else

ReadResult readRegularFile(const QString& path, qint64 maxBytes) {
    // No FIFOs or devices at ordinary paths on Windows: the file's kind is checked by name and its
    // size before and while reading.
    ReadResult result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.status = ReadResult::Status::Missing;
        return result;
    }
    result.status = ReadResult::Status::Error;
    if (!info.isFile()) {
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    if (info.size() > maxBytes) {
        result.error = tooLarge(maxBytes);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        result.error = tooLarge(maxBytes);
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    result.status = ReadResult::Status::Ok;
    result.bytes = std::move(bytes);
    result.permissions = file.permissions();
    return result;
}

void keepOwner(int, const QString&) {}

#endif

} // namespace fileaccess
