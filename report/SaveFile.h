#pragma once

#include <QString>

#include <functional>

class QIODevice;

namespace report {

// Writes what `write` produces into a temporary file beside `path` that replaces `path` only once
// complete. On any failure (the producer's or the disk's) the old file stays as it was, nothing is
// left behind, and `error` holds a message for the user. `write` returns false with its own
// message on failure.
using Producer = std::function<bool(QIODevice& out, QString* error)>;
bool saveFile(const QString& path, const Producer& write, QString* error);

} // namespace report
