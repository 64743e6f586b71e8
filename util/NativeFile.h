#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <atomic>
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
    Cancelled,  // the reading was cancelled before its end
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

// A file opened for reading the one way the program opens every file it reads (documents, ZIP
// files, settings, secrets): the open never waits (a FIFO or a device is refused, never waited on),
// and the opened file itself is checked to be a regular file, so a file swapped for something else
// after it was listed is refused too. Closed with the object.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path`; anything but Ok leaves the object closed.
    ReadResult open(const Path& path);
    bool isOpen() const;
    // The length when it was opened.
    qint64 size() const { return m_size; }
    // The bytes the file system holds for it: its length less the holes of a sparse file (never more
    // than size()).
    qint64 storedSize() const { return m_storedSize; }
    QFileDevice::Permissions permissions() const { return m_permissions; }
    // Reads at most `n` bytes at the current position: their count, 0 at the end, -1 on an error
    // (error() then says what).
    qint64 read(char* to, qint64 n);
    // Moves to `offset` from the start; false when the system refuses.
    bool seek(qint64 offset);
    qint64 pos() const { return m_pos; }
    // The failure of the last read or seek (CannotRead with the system's text).
    const ReadResult& error() const { return m_error; }

private:
    void close();

#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    qint64 m_size = 0;
    qint64 m_storedSize = 0;
    qint64 m_pos = 0;
    QFileDevice::Permissions m_permissions;
    ReadResult m_error;
};

// Reads the whole of a regular file into `bytes` (resized to the file's length), when it holds at
// most `maxBytes`; also when the file grows while it is read. `cancel`, when set, is looked at
// between blocks of the file: once it is true the reading stops with Cancelled. On a failure
// `bytes` is left in any state.
ReadResult readRegularFile(const Path& path, qint64 maxBytes, QByteArray& bytes,
                           const std::atomic<bool>* cancel = nullptr);

// Why a folder cannot be listed (the system's text), or nothing when it can.
std::optional<QString> folderListingError(const QString& folder);

// Gives the open file `handle` (a QFileDevice::handle()) the owner and group of the file at
// `ownerOf`, where the system allows it (a program run as root replacing a user's file keeps that
// user as owner). Does nothing when `ownerOf` does not exist, when the system refuses, and on
// systems without POSIX owners.
void keepOwner(int handle, const QString& ownerOf);

} // namespace nativefile
