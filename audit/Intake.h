#pragma once

#include <QByteArrayView>
#include <QString>

#include <atomic>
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

// A file of the folder to read, or a subfolder that could not be listed.
struct IntakeItem {
    QString path;     // full path
    QString relative; // relative to the folder, with "/" (a subfolder's ends with "/")
    bool archive = false;
    QString listingError; // a subfolder that could not be listed: why (the system's text)
};

// The ".xml" and ".zip" files under `folder` (names compared without regard to case), in the
// order of their relative paths folded to lower case. Only regular files count: links (to files
// or folders) are not followed, so no loop can arise; names starting with "." are skipped. A
// subfolder that cannot be listed is an item of its own, with the reason. Nothing when `folder`
// itself cannot be listed: `error` then says why.
std::vector<IntakeItem> listFolder(const QString& folder, QString* error = nullptr);

// True for a name ending in ".xml" (any case) whose last part does not start with ".".
bool isXmlName(const QString& name);

// The display name of a ZIP member: "archive.zip!member".
QString memberName(const QString& archiveRelative, const QString& member);

// A member name that could reach outside a folder if extracted (absolute, with a drive, with a ".."
// part) or that holds control characters.
bool isUnsafeMemberName(const QString& name);

// Reads one ".xml" file into `bytes` through the document readers' own intake (readDocumentBytes:
// never waiting on a FIFO or a device, a file swapped after the listing included); false with
// `error` set (the user's message) when it cannot be opened or read, is larger than the limit or the
// reading was cancelled.
bool readXmlFileBytes(const QString& path, const IntakeLimits& limits, QByteArray& bytes, QString& error,
                      const std::atomic<bool>* cancel = nullptr);

// Reads the ".xml" members of a ZIP file in archive order, each into memory, and hands each to
// `take` with its bytes, or with an error (unsafe name, larger than the limit, damaged, encrypted,
// a link) and no bytes. Other members, and archives inside the archive, are skipped. Returns the
// error of the archive itself (not a ZIP file, damaged, too many members, expanding past its
// budget), empty when it was read to its end; members handed over before such an error stand. The
// archive may expand to limits.archiveRatio times the bytes its file holds on disk (the holes of a
// sparse file do not count), and at least limits.minArchiveExpansion. `cancelled` is asked between
// members and between blocks of the archive.
using MemberSink = std::function<void(const QString& member, QByteArrayView bytes, const QString& error)>;
QString readZipMembers(const QString& path, const IntakeLimits& limits, const MemberSink& take,
                       const std::function<bool()>& cancelled = {});

} // namespace audit
