#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

// The program's one place for the operating system's own file calls (POSIX or Win32). It lists a
// folder by the names the system stores, whatever their bytes, and reads a file only when the
// opened file itself is a regular file no larger than a limit, never blocking on the open (a FIFO,
// a device or a link to one is refused, also when it took a listed file's place).
namespace nativefile {

// A path as the system names it: bytes on POSIX systems, UTF-16 on Windows. A plain string (a
// std::filesystem::path would also keep its components: several times the memory per file).
using Path = std::filesystem::path::string_type;

// The native form of a path held as text (a folder the user typed or chose).
Path fromText(const QString& path);
// A name inside a folder.
Path join(const Path& folder, const Path& name);
// A path or name as text. On POSIX systems the bytes are decoded in the system's encoding when
// they are valid in it, else as Windows-1252 (a name copied from a Windows machine); on Windows
// the name is exact.
QString toText(const Path& path);

struct FolderEntry {
    Path name;    // as the system stores it
    QString text; // as best it can be decoded (toText)
};

// The entries of a folder that are not folders themselves (links followed), without "." and ".."
// and, on Windows, without hidden files. Links whose target is missing, FIFOs and devices are
// listed: reading them says what they are. Nothing when the folder cannot be read.
std::optional<std::vector<FolderEntry>> listFiles(const QString& folder);

enum class ReadStatus {
    Ok,
    CannotOpen, // the system refused the open (missing, permissions ...): systemMessage
    NotRegular, // a FIFO, a device, a socket or a folder: what
    TooLarge,   // more bytes than the limit
    CannotRead, // the open worked, reading failed: systemMessage
};

struct ReadResult {
    ReadStatus status = ReadStatus::Ok;
    QString systemMessage;                // the system's text for CannotOpen and CannotRead
    QString what;                         // NotRegular: "a FIFO", "a device", "a socket", "a folder" or "not a file"
    bool missing = false;                 // CannotOpen: the path (or its folder) does not exist
    QFileDevice::Permissions permissions; // Ok: of the file that was read
};

// Why a file could not be read, the same words for every file of one cause: "cannot be opened
// (Permission denied)", "not a regular file (a FIFO)", "larger than 64 MB, the largest document file
// read" ... Empty for Ok.
QString reasonText(const ReadResult& result, qint64 maxBytes);

// Reads the whole of a regular file into `bytes` (resized to the file's length), when it holds at
// most `maxBytes`; also when the file grows while it is read. On a failure `bytes` is left in any
// state.
ReadResult readRegularFile(const Path& path, qint64 maxBytes, QByteArray& bytes);

// Gives the open file `handle` (a QFileDevice::handle()) the owner and group of the file at
// `ownerOf`, where the system allows it (a program run as root replacing a user's file keeps that
// user as owner). Does nothing when `ownerOf` does not exist, when the system refuses, and on
// systems without POSIX owners.
void keepOwner(int handle, const QString& ownerOf);

} // namespace nativefile
