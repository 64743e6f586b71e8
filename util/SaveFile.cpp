/*
 * Turns the outcome of nativefile::replaceFile into a Result with a reason in Portuguese, and that
 * into the full message for the user. saveBytes wraps its bytes in a producer and calls saveFile,
 * which calls write, so the three share one path to the disk. Success travels as an empty reason,
 * so the texts chosen here decide what ok() returns.
 */
#include "util/SaveFile.h"

#include <QDir>
#include <QIODevice>

namespace savefile {

namespace {

QString reasonText(const nativefile::WriteResult& r) {
    using nativefile::WriteStatus;
    switch (r.status) {
    case WriteStatus::Ok:
        break;
    case WriteStatus::IsLink:
        return QStringLiteral("o nome é um link simbólico; por segurança nada foi gravado (apague o link ou escolha "
                              "outro nome)");
    case WriteStatus::NotRegular:
        return QStringLiteral("o nome não é de um arquivo comum (é %1); nada foi gravado").arg(r.what);
    case WriteStatus::SharedFile:
        return QStringLiteral("o arquivo tem outros nomes (links físicos); por segurança nada foi gravado");
    case WriteStatus::CannotCreate:
        return QStringLiteral("o arquivo não pôde ser criado (%1)").arg(r.systemMessage);
    case WriteStatus::ProducerFailed:
        // A producer may fail without giving a message; the fallback keeps the reason non-empty,
        // since an empty one would read as success.
        return r.systemMessage.isEmpty() ? QStringLiteral("o conteúdo não pôde ser gerado") : r.systemMessage;
    case WriteStatus::CannotWrite:
        return QStringLiteral("a gravação no disco falhou (%1)").arg(r.systemMessage);
    case WriteStatus::CannotReplace:
        return QStringLiteral("o arquivo novo não pôde substituir o anterior (%1)").arg(r.systemMessage);
    }
    // Ok ends here. A status without a case would too and would pass for success, so a new
    // WriteStatus needs its own text above.
    return QString();
}

} // namespace

Result write(const QString& path, const Producer& producer, const Options& options) {
    const nativefile::WriteResult r = nativefile::replaceFile(path, producer, options);
    using nativefile::WriteStatus;
    return {reasonText(r), r.status == WriteStatus::IsLink || r.status == WriteStatus::NotRegular ||
                               r.status == WriteStatus::SharedFile};
}

QString failureMessage(const QString& path, const QString& why) {
    return QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(QDir::toNativeSeparators(path), why);
}

bool saveFile(const QString& path, const Producer& producer, QString* error, const Options& options) {
    const Result r = write(path, producer, options);
    if (r.ok())
        return true;
    // The caller may pass null; on success its text is left untouched.
    if (error)
        *error = failureMessage(path, r.why);
    return false;
}

bool saveBytes(const QString& path, const QByteArray& bytes, QString* error, const Options& options) {
    // Capturing by reference is enough because the producer has run by the time replaceFile
    // returns its result. A short write counts as a failure.
    return saveFile(
        path, [&bytes](QIODevice& out, QString*) { return out.write(bytes) == bytes.size(); }, error, options);
}

} // namespace savefile
