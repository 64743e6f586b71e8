#pragma once

#include "util/NativeFile.h"

#include <QByteArray>
#include <QString>

// The program's one way to write a file: every file it writes (settings, reports, CSV files) is
// produced into a temporary file beside it that replaces it only once complete, never through a
// link planted at its name (see nativefile::replaceFile). On any failure the old file stays as it
// was, nothing is left behind, and the reason is given in the user's words.
namespace savefile {

using Producer = nativefile::Producer;
using Options = nativefile::WriteOptions;

struct Result {
    // Empty when written, else why not (without the path): "o nome é um link simbólico ...", "o
    // arquivo não pôde ser criado (Permission denied)", the producer's message ...
    QString why;
    // The write was refused for what is at the name (a link, a FIFO, a file with other names)
    // before anything was written.
    bool refused = false;
    bool ok() const { return why.isEmpty(); }
};

// Writes the file.
Result write(const QString& path, const Producer& producer, const Options& options = {});

// "Não foi possível gravar o arquivo <path>: <why>".
QString failureMessage(const QString& path, const QString& why);

// write(), with the whole failure message in `error` (when given).
bool saveFile(const QString& path, const Producer& producer, QString* error, const Options& options = {});
bool saveBytes(const QString& path, const QByteArray& bytes, QString* error, const Options& options = {});

} // namespace savefile
