#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Reading small files the program depends on (the settings file, the password file) without ever
// blocking or growing without limit, in the words the settings and password messages use; the
// system calls themselves are in util/NativeFile.
namespace fileaccess {

struct ReadResult {
    enum class Status { Ok, Missing, Error };
    Status status = Status::Missing;
    QByteArray bytes;                     // Ok: the whole content
    QString error;                        // Error: what is wrong, without the path
    QFileDevice::Permissions permissions; // Ok: of the file that was read
};

// Reads the file at `path` when it is a regular file of at most `maxBytes` bytes. The file is
// opened without waiting (a FIFO or a device is refused, never waited on) and checked after it is
// opened, so a file swapped for something else in between is caught too. A path that does not
// exist (or whose folder does not) is Missing; anything else that keeps it from being read whole
// is an Error with the reason in the user's words ("não é um arquivo comum (é uma pasta)", "tem mais
// de 4096 bytes", "não pôde ser aberto (" and the system's text ")").
ReadResult readRegularFile(const QString& path, qint64 maxBytes);

} // namespace fileaccess
