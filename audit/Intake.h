#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// What the audit reads from a folder: every regular ".xml" file under it (subfolders included) and
// every ".xml" member of every ".zip" file there, read into memory only; nothing is ever written.
namespace audit {

// Bounds on what one file or archive may cost.
struct IntakeLimits {
    std::int64_t maxXmlBytes = 32 << 20;            // a larger ".xml" file or member is unreadable
    std::int64_t minArchiveExpansion = 256ll << 20; // every archive may expand to this much ...
    std::int64_t archiveRatio = 100;                // ... or to this many times its own size
    int maxMembers = 200000;                        // entries of one archive, of any kind
};

// A file of the folder to read.
struct IntakeItem {
    QString path;     // full path
    QString relative; // relative to the folder, with "/"
    bool archive = false;
};

// The ".xml" and ".zip" files under `folder` (names compared without regard to case), in the
// order of their relative paths folded to lower case. Only regular files count: links (to files
// or folders) are not followed, so no loop can arise; names starting with "." are skipped.
std::vector<IntakeItem> listFolder(const QString& folder);

// True for a name ending in ".xml" (any case) whose last part does not start with ".".
bool isXmlName(const QString& name);

// The display name of a ZIP member: "archive.zip!member".
QString memberName(const QString& archiveRelative, const QString& member);

// A member name that could reach outside a folder if extracted (absolute, with a drive, with a ".."
// part) or that holds control characters.
bool isUnsafeMemberName(const QString& name);

// Reads one ".xml" file into `bytes`; false with `error` set (the user's message) when it cannot be
// opened or read or is larger than the limit.
bool readXmlFileBytes(const QString& path, const IntakeLimits& limits, QByteArray& bytes, QString& error);

// Reads the ".xml" members of a ZIP file in archive order, each into memory, and hands each to
// `take` with its bytes, or with an error (unsafe name, larger than the limit, damaged, encrypted)
// and no bytes. Other members, and archives inside the archive, are skipped. Returns the error of
// the archive itself (not a ZIP file, damaged, too many members, expanding past its budget), empty
// when it was read to its end; members handed over before such an error stand. `cancelled` is
// asked between members.
using MemberSink = std::function<void(const QString& member, QByteArrayView bytes, const QString& error)>;
QString readZipMembers(const QString& path, const IntakeLimits& limits, const MemberSink& take,
                       const std::function<bool()>& cancelled = {});

} // namespace audit
