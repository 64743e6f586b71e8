#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

// The program's one place for the operating system's own file calls (POSIX or Win32). It lists a
// folder by the names the system stores, whatever their bytes, and reads a file only when the
// opened file itself is a regular file no larger than a limit, never blocking on the open (a FIFO,
// a device or a link to one is refused, also when it took a listed file's place). It writes a file
// by replacing it whole, never through a link found at its name.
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
    QString what;                         // NotRegular, as the user reads it: "um pipe (FIFO)", "um dispositivo", ...
    bool missing = false;                 // CannotOpen: the path (or its folder) does not exist
    QFileDevice::Permissions permissions; // Ok: of the file that was read
};

// Why a file could not be read, in the user's words and the same for every file of one cause: "não
// pôde ser aberto (Permission denied)", "não é um arquivo comum (é um pipe (FIFO))", "tem mais de
// 64 MB, o limite de um arquivo de documento" ... Empty for Ok.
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

enum class WriteStatus {
    Ok,
    IsLink,         // the name is a symbolic link (or another kind of link): refused, nothing touched
    NotRegular,     // the name is a FIFO, a device, a socket or a folder: what
    SharedFile,     // written in place only: the file has other names (hard links): refused
    CannotCreate,   // no file could be made or opened for the write: systemMessage
    ProducerFailed, // the producer said no: systemMessage holds its message (or the device's)
    CannotWrite,    // writing or flushing to the disk failed: systemMessage
    CannotReplace,  // the complete file could not take the name: systemMessage
};

struct WriteResult {
    WriteStatus status = WriteStatus::Ok;
    QString systemMessage;
    QString what; // NotRegular: as for reading ("um pipe (FIFO)", "uma pasta" ...)
};

struct WriteOptions {
    // Where the folder allows no new file but the file itself may be written (a program folder
    // shared with the back office), the complete content is written over the file in place.
    bool inPlaceFallback = false;
    // The new file gets the replaced file's owner and group, where the system allows it (a program
    // run as root replacing a user's file keeps that user as owner; others may keep the group).
    bool keepOwner = false;
};

// Writes what `write` puts into the device; false, with its own message, on a failure.
using Producer = std::function<bool(QIODevice& out, QString* error)>;

// Writes the file at `path` whole: into a new temporary file beside it (created exclusively, never
// through a link) that takes the name only once complete and on the disk; the old file keeps its
// content on any failure and nothing is left behind. A name that is a link is refused, whatever the
// link points to; the rename replaces the name itself, so a link planted after the check is
// replaced, never followed. A replaced file's permission bits are kept. In place (the fallback
// above), the file is opened without following a link and refused when it is not a regular file
// with a single name; the content is produced whole in memory before the file is touched.
// Exceptions from `write` pass through, after the temporary file is removed.
WriteResult replaceFile(const QString& path, const Producer& write, const WriteOptions& options = {});

} // namespace nativefile
