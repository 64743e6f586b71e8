/*
 * Translates the outcome of the native file read into a status and a Portuguese reason for the
 * user's messages. Success returns at once, while the failures share the cleanup at the end.
 */
#include "util/FileAccess.h"

#include "util/NativeFile.h"

namespace fileaccess {

ReadResult readRegularFile(const QString& path, qint64 maxBytes) {
    ReadResult result;
    // The native reader fills result.bytes directly, so the content is not held a second time
    // here.
    const nativefile::ReadResult r = nativefile::readRegularFile(nativefile::fromText(path), maxBytes, result.bytes);
    switch (r.status) {
    case nativefile::ReadStatus::Ok:
        result.status = ReadResult::Status::Ok;
        result.permissions = r.permissions;
        return result;
    case nativefile::ReadStatus::CannotOpen:
        // A missing file carries no error text, which lets callers treat absence apart from
        // failure.
        result.status = r.missing ? ReadResult::Status::Missing : ReadResult::Status::Error;
        result.error = r.missing ? QString() : QStringLiteral("não pôde ser aberto (%1)").arg(r.systemMessage);
        break;
    case nativefile::ReadStatus::CannotRead:
    case nativefile::ReadStatus::Cancelled:
        result.status = ReadResult::Status::Error;
        result.error = r.status == nativefile::ReadStatus::Cancelled
                           ? QStringLiteral("leitura cancelada")
                           : QStringLiteral("não pôde ser lido (%1)").arg(r.systemMessage);
        break;
    case nativefile::ReadStatus::NotRegular:
        result.status = ReadResult::Status::Error;
        result.error = QStringLiteral("não é um arquivo comum (é %1)").arg(r.what);
        break;
    case nativefile::ReadStatus::TooLarge:
        result.status = ReadResult::Status::Error;
        result.error = QStringLiteral("tem mais de %1 bytes").arg(maxBytes);
        break;
    }
    // Whatever was read before a failure is dropped, so bytes hold content only when the status is
    // Ok.
    result.bytes.clear();
    return result;
}

} // namespace fileaccess
