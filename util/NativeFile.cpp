/*
 * Reads whole regular files up to a size limit, lists folders and replaces files, with one
 * implementation on the Windows API and Qt and another on POSIX calls. readRegularFile opens an
 * InputFile, checks its length and lets readOpened fill the caller's buffer. replaceFile has a
 * Producer write the new content to a temporary file that then takes the final name, or writes in
 * place where the options and the folder's permissions call for it. An InputFile must be opened
 * before read or seek, which keep its position and last error. Failures come back as result values
 * holding a status and the system's message.
 */
#include "util/NativeFile.h"

#include "util/Cp1252.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QtGlobal>

#include <algorithm>
#include <system_error>
#include <utility>

#ifdef Q_OS_WIN
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSaveFile>
#include <qt_windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nativefile {

namespace {

// Bytes read at a time past the length the file had when it was opened (a file still growing).
constexpr qint64 kGrowthChunk = 16 * 1024;

// Takes the error code as an argument, so callers must fetch errno or GetLastError before another
// call can change it. A path that runs through a file, such as "a.txt/b", gives ENOTDIR and counts
// as missing too.
ReadResult failed(ReadStatus status, int systemError) {
    ReadResult r;
    r.status = status;
#ifdef Q_OS_WIN
    r.missing = systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_PATH_NOT_FOUND;
#else
    r.missing = systemError == ENOENT || systemError == ENOTDIR;
#endif
    r.systemMessage = QString::fromStdString(std::system_category().message(systemError));
    return r;
}

// The text must be a noun with its article, because reasonText sets it after "é": "não é um
// arquivo comum (é uma pasta)".
ReadResult notRegular(const QString& what) {
    ReadResult r;
    r.status = ReadStatus::NotRegular;
    r.what = what;
    return r;
}

ReadResult tooLarge() {
    ReadResult r;
    r.status = ReadStatus::TooLarge;
    return r;
}

// Bytes read at once: the cancellation is looked at between blocks of this size.
constexpr qint64 kBlock = 1 << 20;

ReadResult cancelled() {
    ReadResult r;
    r.status = ReadStatus::Cancelled;
    return r;
}

// Null means the read cannot be cancelled. Relaxed order is enough because the flag announces no
// other data.
bool isCancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Reads an opened file whose length at the open is bytes.size(): straight into `bytes`, then
// whatever follows when the file grew meanwhile, as long as it stays within `maxBytes`.
ReadResult readOpened(InputFile& file, QByteArray& bytes, qint64 maxBytes, const std::atomic<bool>* cancel) {
    qint64 got = 0;
    // First stage: fills the buffer, which the caller sized to the file's length. A file of 2.5
    // MiB takes at least three reads, of 1, 1 and 0.5 MiB, with the cancel flag looked at before
    // each. Short reads are fine, since got advances by what really came.
    while (got < bytes.size()) {
        if (isCancelled(cancel))
            return cancelled();
        const qint64 n = file.read(bytes.data() + got, std::min(bytes.size() - got, kBlock));
        if (n < 0)
            return file.error();
        if (n == 0) { // the file got shorter
            bytes.truncate(static_cast<qsizetype>(got));
            return ReadResult();
        }
        got += n;
    }
    char chunk[kGrowthChunk];
    // Second stage: the end is known only from a read that returns 0, so this runs even when the
    // length was right. Files that report length 0 but have content, as under /proc, are read
    // entirely here.
    for (;;) {
        if (isCancelled(cancel))
            return cancelled();
        const qint64 n = file.read(chunk, kGrowthChunk);
        if (n < 0)
            return file.error();
        if (n == 0)
            return ReadResult();
        // Tested before the append, so the buffer never grows past maxBytes. After this or a
        // cancellation it holds partial content, and the caller must go by the status.
        if (bytes.size() + n > maxBytes)
            return tooLarge();
        bytes.append(chunk, static_cast<qsizetype>(n));
    }
}

WriteResult writeFailed(WriteStatus status, const QString& message) {
    WriteResult r;
    r.status = status;
    r.systemMessage = message;
    return r;
}

WriteResult writeFailed(WriteStatus status, int systemError) {
    return writeFailed(status, QString::fromStdString(std::system_category().message(systemError)));
}

// Carries no system message, since a refusal is decided here and not by a failed system call.
WriteResult writeRefused(WriteStatus status, const QString& what = QString()) {
    WriteResult r;
    r.status = status;
    r.what = what;
    return r;
}

// What the producer said, or the device's own text when it said nothing.
WriteResult producerFailed(const QString& why, const QIODevice& device) {
    return writeFailed(WriteStatus::ProducerFailed, why.isEmpty() ? device.errorString() : why);
}

// Only whole multiples are shown in MB: 4194304 gives "4 MB", while 1500000 gives "1500000 bytes"
// and isn't rounded.
QString sizeText(qint64 bytes) {
    constexpr qint64 kMB = 1024 * 1024;
    if (bytes % kMB == 0)
        return QStringLiteral("%1 MB").arg(bytes / kMB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

ReadResult readRegularFile(const Path& path, qint64 maxBytes, QByteArray& bytes, const std::atomic<bool>* cancel) {
    InputFile file;
    ReadResult r = file.open(path);
    if (r.status != ReadStatus::Ok)
        return r;
    // Checked before the resize, so an oversized file costs no memory. A file of exactly maxBytes
    // is accepted.
    if (file.size() > maxBytes)
        return tooLarge();
    bytes.resize(static_cast<qsizetype>(file.size()));
    r = readOpened(file, bytes, maxBytes, cancel);
    // These are the permissions InputFile recorded at the open, not a fresh look at the path.
    if (r.status == ReadStatus::Ok)
        r.permissions = file.permissions();
    return r;
}

// The texts have no subject, so the caller puts the file's name in front. maxBytes has to be the
// limit the read was given, as the result doesn't store it. Ok gives a null string.
QString reasonText(const ReadResult& r, qint64 maxBytes) {
    switch (r.status) {
    case ReadStatus::CannotOpen:
        return QStringLiteral("não pôde ser aberto (%1)").arg(r.systemMessage);
    case ReadStatus::CannotRead:
        return QStringLiteral("não pôde ser lido (%1)").arg(r.systemMessage);
    case ReadStatus::NotRegular:
        return QStringLiteral("não é um arquivo comum (é %1)").arg(r.what);
    case ReadStatus::TooLarge:
        return QStringLiteral("tem mais de %1, o limite de um arquivo de documento").arg(sizeText(maxBytes));
    case ReadStatus::Cancelled:
        return QStringLiteral("leitura cancelada");
    case ReadStatus::Ok:
        break;
    }
    return QString();
}

#ifdef Q_OS_WIN

Path fromText(const QString& path) {
    return path.toStdWString();
}

QString toText(const Path& path) {
    return QString::fromStdWString(path);
}

Path join(const Path& folder, const Path& name) {
    // An empty folder leaves the name relative, and a folder that already ends in either
    // separator, such as a drive root, gets no second one.
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/')
        return folder + name;
    return folder + L'\\' + name;
}

// This version always returns a list, empty when the folder cannot be read; folderListingError is
// what gives the reason.
std::optional<std::vector<FolderEntry>> listFiles(const QString& folder) {
    std::vector<FolderEntry> entries;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        entries.push_back({fromText(name), name});
    }
    return entries;
}

namespace {

// Closes the handle on the early returns of InputFile::open. On success open sets h to
// INVALID_HANDLE_VALUE, which passes ownership to the object.
struct HandleCloser {
    HANDLE h;
    ~HandleCloser() {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

} // namespace

InputFile::~InputFile() {
    close();
}

bool InputFile::isOpen() const {
    return m_handle != nullptr;
}

void InputFile::close() {
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

ReadResult InputFile::open(const Path& path) {
    close();
    // Share everything: reading never keeps another program from writing, renaming or deleting.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, whereas m_handle uses null for
    // closed. Testing here keeps the two from mixing.
    if (h == INVALID_HANDLE_VALUE)
        return failed(ReadStatus::CannotOpen, static_cast<int>(GetLastError()));
    HandleCloser closer{h};
    // Pipes and devices have no fixed length, and reading one could wait without end, so they are
    // turned away before their size is asked.
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return notRegular(QStringLiteral("um pipe (FIFO)"));
    case FILE_TYPE_CHAR:
        return notRegular(QStringLiteral("um dispositivo"));
    default:
        return notRegular(QStringLiteral("outro tipo de entrada"));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return failed(ReadStatus::CannotRead, static_cast<int>(GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return notRegular(QStringLiteral("uma pasta"));
    // The high half must be widened before the shift, since moving a 32-bit value by 32 bits is
    // undefined. High 1 and low 0 give 4294967296 bytes.
    m_size = static_cast<qint64>((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    m_storedSize = m_size;
    FILE_STANDARD_INFO standard{};
    // Allocation is counted in whole clusters, so the smaller figure is taken: 100 bytes in a
    // 4096-byte cluster stay 100, while a sparse or compressed file gives less than its length.
    // When the query fails or tells 0, the length stands.
    if (GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
        standard.AllocationSize.QuadPart > 0)
        m_storedSize = std::min<qint64>(m_size, standard.AllocationSize.QuadPart);
    m_permissions = QFile::permissions(toText(path));
    m_pos = 0;
    // From here the object owns the handle. An earlier return leaves it closed, because close()
    // ran first and m_handle wasn't set.
    closer.h = INVALID_HANDLE_VALUE;
    m_handle = h;
    return ReadResult();
}

// ReadFile counts in 32 bits, hence the cap of 1 GiB a call; callers wanting more must loop.
// Returns 0 at the end of the file and -1 on failure, with the reason in m_error.
qint64 InputFile::read(char* to, qint64 n) {
    DWORD count = 0;
    if (!ReadFile(static_cast<HANDLE>(m_handle), to, static_cast<DWORD>(std::min<qint64>(n, 1 << 30)), &count,
                  nullptr)) {
        m_error = failed(ReadStatus::CannotRead, static_cast<int>(GetLastError()));
        return -1;
    }
    m_pos += count;
    return count;
}

bool InputFile::seek(qint64 offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (offset < 0 || !SetFilePointerEx(static_cast<HANDLE>(m_handle), to, nullptr, FILE_BEGIN)) {
        m_error = failed(ReadStatus::CannotRead, static_cast<int>(GetLastError()));
        return false;
    }
    // Updated only after the system call succeeded, so a failed seek leaves the recorded position
    // as it was.
    m_pos = offset;
    return true;
}

// Tries to start a listing and throws the result away: no value means the folder can be listed,
// otherwise the text says why not.
std::optional<QString> folderListingError(const QString& folder) {
    Path pattern = join(fromText(folder), L"*");
    WIN32_FIND_DATAW data{};
    const HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND) // an empty folder (not even "." is given on some drives)
            return std::nullopt;
        return QString::fromStdString(std::system_category().message(static_cast<int>(e)));
    }
    FindClose(h);
    return std::nullopt;
}

WriteResult replaceFile(const QString& path, const Producer& write, const WriteOptions& options) {
    const QFileInfo info(path);
    // Links are turned away before QSaveFile gets to decide what becomes of the link and its
    // target.
    if (info.isSymLink() || info.isJunction())
        return writeRefused(WriteStatus::IsLink);
    if (info.exists() && !info.isFile())
        return writeRefused(WriteStatus::NotRegular,
                            info.isDir() ? QStringLiteral("uma pasta") : QStringLiteral("outro tipo de entrada"));
    // QSaveFile writes to a temporary file that takes the final name at commit. With the fallback
    // on, it writes to the file directly where no temporary one can be created.
    QSaveFile file(path);
    file.setDirectWriteFallback(options.inPlaceFallback);
    if (!file.open(QIODevice::WriteOnly))
        return writeFailed(WriteStatus::CannotCreate, file.errorString());
    QString why;
    if (!write(file, &why)) {
        // Taken before cancelWriting, which sets an error of its own on the device and would hide
        // the real one.
        const WriteResult r = producerFailed(why, file);
        file.cancelWriting();
        return r;
    }
    // Catches a failed write that the producer didn't report, before the commit.
    if (file.error() != QFileDevice::NoError) {
        const QString message = file.errorString();
        file.cancelWriting();
        return writeFailed(WriteStatus::CannotWrite, message);
    }
    if (!file.commit())
        return writeFailed(WriteStatus::CannotReplace, file.errorString());
    return WriteResult();
}

#else

Path fromText(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

Path join(const Path& folder, const Path& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

QString toText(const Path& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    QString text = QFile::decodeName(bytes);
    // Bytes that don't survive the round trip weren't valid in the system's encoding. With UTF-8
    // names, "caf\xE9" decodes to a replacement character, which encodes to EF BF BD and not E9,
    // so the name is read as Windows-1252 and shows "café". Such a text doesn't lead back to the
    // file through fromText.
    if (QFile::encodeName(text) == bytes)
        return text;
    return cp1252::decode(bytes);
}

namespace {

struct DirCloser {
    DIR* d;
    ~DirCloser() { closedir(d); }
};

// Closes the descriptor on early returns; setting fd to -1 hands it over, as InputFile::open does
// on success.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};

QString whatIs(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("um pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("um dispositivo");
    if (S_ISSOCK(mode))
        return QStringLiteral("um socket");
    if (S_ISDIR(mode))
        return QStringLiteral("uma pasta");
    return QStringLiteral("outro tipo de entrada");
}

// Mode 0644 gives read and write for the owner and read for group and others. The User flags
// simply copy the Owner ones, whoever runs the program.
QFileDevice::Permissions permissionsOf(mode_t mode) {
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permission> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IXUSR, QFileDevice::ExeOwner},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup}, {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}, {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            p |= permission;
    }
    if (p & QFileDevice::ReadOwner)
        p |= QFileDevice::ReadUser;
    if (p & QFileDevice::WriteOwner)
        p |= QFileDevice::WriteUser;
    if (p & QFileDevice::ExeOwner)
        p |= QFileDevice::ExeUser;
    return p;
}

} // namespace

std::optional<std::vector<FolderEntry>> listFiles(const QString& folder) {
    const Path dir = fromText(folder);
    // A folder that cannot be opened gives no value, unlike an empty one, which gives an empty
    // list.
    DIR* d = opendir(dir.c_str());
    if (!d)
        return std::nullopt;
    const DirCloser closer{d};
    std::vector<FolderEntry> entries;
    while (const dirent* e = readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (e->d_type == DT_DIR)
            continue;
        // The type in the entry saves a stat for ordinary files. Links and unknown types need one:
        // stat follows the link, so a link to a folder is left out, while a dangling link fails
        // the stat and stays in the list.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (stat(join(dir, Path(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
        }
        // The raw bytes are kept beside the text because toText can lose the way back, and only
        // the bytes are sure to open the file.
        Path entry(name);
        QString text = toText(entry);
        entries.push_back({std::move(entry), std::move(text)});
    }
    return entries;
}

InputFile::~InputFile() {
    close();
}

bool InputFile::isOpen() const {
    return m_fd >= 0;
}

void InputFile::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

ReadResult InputFile::open(const Path& path) {
    close();
    // What the name points to is looked at first, so that a FIFO or a device is not even opened;
    // the opened file is looked at again, since the name may have been given to another file
    // in between (and the open does not wait, should that be a FIFO).
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return failed(ReadStatus::CannotOpen, errno);
    if (!S_ISREG(st.st_mode))
        return notRegular(whatIs(st.st_mode));
    // O_NOCTTY keeps a terminal from becoming the program's controlling one, and O_CLOEXEC keeps
    // the descriptor out of programs started later. A signal during the open gives EINTR and means
    // try again.
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failed(ReadStatus::CannotOpen, errno);
    FdCloser closer{fd};
    if (fstat(fd, &st) != 0)
        return failed(ReadStatus::CannotRead, errno);
    if (!S_ISREG(st.st_mode))
        return notRegular(whatIs(st.st_mode));
    // Size, blocks and permissions come from the fstat of the opened file, so they describe what
    // will be read even if the name moved.
    m_size = static_cast<qint64>(st.st_size);
    // Blocks of 512 bytes; a file system that tells none (0) is taken at its length.
    const qint64 stored = static_cast<qint64>(st.st_blocks) * 512;
    // A sparse file of 1048576 bytes with 8 blocks gives 4096, while a 100-byte file with 8 blocks
    // gives 100, as the figure never exceeds the length.
    m_storedSize = stored > 0 ? std::min(m_size, stored) : m_size;
    m_permissions = permissionsOf(st.st_mode);
    m_pos = 0;
    closer.fd = -1;
    m_fd = fd;
    return ReadResult();
}

// May return fewer bytes than asked, and 0 at the end, so callers loop. An interrupted call is
// repeated here and never reaches them as an error.
qint64 InputFile::read(char* to, qint64 n) {
    for (;;) {
        const ssize_t count = ::read(m_fd, to, static_cast<std::size_t>(n));
        if (count >= 0) {
            m_pos += count;
            return count;
        }
        if (errno != EINTR) {
            m_error = failed(ReadStatus::CannotRead, errno);
            return -1;
        }
    }
}

bool InputFile::seek(qint64 offset) {
    if (offset < 0 || lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        // For a negative offset lseek isn't called and errno would be left over from something
        // else, so EINVAL is given directly.
        m_error = failed(ReadStatus::CannotRead, offset < 0 ? EINVAL : errno);
        return false;
    }
    m_pos = offset;
    return true;
}

std::optional<QString> folderListingError(const QString& folder) {
    DIR* d = opendir(fromText(folder).c_str());
    if (!d)
        return QString::fromStdString(std::system_category().message(errno));
    closedir(d);
    return std::nullopt;
}

namespace {

// The last errno is left for the caller to read right after a -1. The mode counts only when the
// flags include O_CREAT.
int openRetrying(const char* path, int flags, mode_t mode) {
    int fd = -1;
    do
        fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A name beside `path` that no file has yet: the name and six random letters or digits.
Path temporaryBeside(const Path& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Staying in the same folder keeps the temporary file on the same file system, which rename
    // requires.
    Path name = path + '.';
    // The array has 62 characters and a closing NUL; the minus one keeps the NUL out, so the index
    // runs from 0 to 61.
    for (int i = 0; i < 6; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kLetters) - 1)];
    return name;
}

// 0 when every byte is on the file, else the system's error.
int writeAll(int fd, const char* data, qint64 size) {
    // One write may take less than asked: if 4 of 10 bytes go out, the next round starts at byte 4
    // with 6 left.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

// A temporary file being written: closed and removed unless it took its final name.
class TemporaryFile {
public:
    // Takes over the descriptor and the file of that name; the caller must not close the one or
    // remove the other. Copying is off because two owners would close and unlink twice.
    TemporaryFile(Path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (m_fd >= 0)
            close(m_fd);
        if (!m_renamed)
            unlink(m_path.c_str());
    }
    int fd() const { return m_fd; }
    const Path& path() const { return m_path; }
    // 0, or the system's error of the close.
    int closeFile() {
        // The member is cleared before the close, so the destructor cannot close the number again,
        // even after a failed close, when it may already belong to another file.
        const int fd = std::exchange(m_fd, -1);
        return close(fd) == 0 ? 0 : errno;
    }
    // To be called only after rename succeeded; until then the destructor removes the temporary
    // file.
    void renamed() { m_renamed = true; }

private:
    Path m_path;
    int m_fd;
    bool m_renamed = false;
};

// Gives the open file the owner and group of `old`, where the system allows it: only root may give
// a file away; others may still keep the group when they belong to it.
void giveOwnerOf(int fd, const struct stat& old) {
    struct stat now {};
    if (fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    // An ID of -1 leaves that part unchanged, so the second try asks for the group alone. Its
    // failure is ignored, since a different owner is no reason to lose the write.
    if (fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// The file itself written over (its owner and permissions stay), the content made whole first.
WriteResult writeInPlace(const Path& path, const Producer& write) {
    // The producer writes to memory first, so if it fails the file hasn't been opened yet.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QString why;
        if (!write(buffer, &why))
            return producerFailed(why, buffer);
    }
    // O_TRUNC is left out on purpose of order: opening must not empty the file before the checks
    // below. O_NOFOLLOW makes a link fail with ELOOP, reported as IsLink.
    const int fd =
        openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return writeRefused(WriteStatus::IsLink);
        return writeFailed(WriteStatus::CannotCreate, error);
    }
    const FdCloser closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return writeFailed(WriteStatus::CannotWrite, errno);
    if (!S_ISREG(st.st_mode))
        return writeRefused(WriteStatus::NotRegular, whatIs(st.st_mode));
    // With further hard links, writing here would change the content under the other names too.
    if (st.st_nlink > 1)
        return writeRefused(WriteStatus::SharedFile);
    // The old content is gone from here on, so the checks that can refuse the file stand above.
    if (ftruncate(fd, 0) != 0)
        return writeFailed(WriteStatus::CannotWrite, errno);
    if (const int error = writeAll(fd, bytes.constData(), bytes.size()))
        return writeFailed(WriteStatus::CannotWrite, error);
    if (fsync(fd) != 0)
        return writeFailed(WriteStatus::CannotWrite, errno);
    return WriteResult();
}

} // namespace

WriteResult replaceFile(const QString& pathText, const Producer& write, const WriteOptions& options) {
    const Path path = fromText(pathText);
    struct stat old {};
    bool exists = false;
    // lstat looks at the name itself. With stat a link would pass as its target, and the rename
    // would then put a plain file in the link's place.
    if (lstat(path.c_str(), &old) == 0) {
        if (S_ISLNK(old.st_mode))
            return writeRefused(WriteStatus::IsLink);
        if (!S_ISREG(old.st_mode))
            return writeRefused(WriteStatus::NotRegular, whatIs(old.st_mode));
        exists = true;
    }
    Path temporary;
    int fd = -1;
    // Starts as EEXIST so that the loop is entered. A name already taken draws a new one, up to 32
    // times, while another error ends the loop. O_EXCL makes the creation fail on an existing name
    // instead of opening it.
    int createError = EEXIST;
    for (int attempt = 0; fd < 0 && createError == EEXIST && attempt < 32; ++attempt) {
        temporary = temporaryBeside(path);
        fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        createError = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        // Only a lack of permission leads to writing in place; a full disk or a missing folder is
        // reported instead.
        if (options.inPlaceFallback && (createError == EACCES || createError == EPERM))
            return writeInPlace(path, write);
        return writeFailed(WriteStatus::CannotCreate, createError);
    }
    TemporaryFile file(temporary, fd);
    // Owner and mode are set before the content goes in, so a file kept at 0600 is never readable
    // by others under its temporary name. A new file keeps 0666 less the umask, for example 0644
    // with umask 022.
    if (exists) {
        if (options.keepOwner)
            giveOwnerOf(fd, old);
        (void)fchmod(fd, old.st_mode & 0777);
    }
    {
        QFile out;
        // DontCloseHandle leaves the descriptor open when out is destroyed, as fsync and closeFile
        // still need it.
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return writeFailed(WriteStatus::CannotWrite, out.errorString());
        QString why;
        if (!write(out, &why))
            return producerFailed(why, out);
        // Moves Qt's own buffer to the descriptor; fsync knows nothing of bytes still held there.
        if (!out.flush() || out.error() != QFileDevice::NoError)
            return writeFailed(WriteStatus::CannotWrite, out.errorString());
    }
    // Must come before the rename, or a crash could leave the final name on a file whose content
    // never reached the disk.
    if (fsync(fd) != 0)
        return writeFailed(WriteStatus::CannotWrite, errno);
    // Some file systems, network ones above all, report a failed write only at the close, so its
    // result is checked while the old file is still in place.
    if (const int error = file.closeFile())
        return writeFailed(WriteStatus::CannotWrite, error);
    // Swaps the name in one step: a program opening the path gets either the old file or the
    // complete new one.
    if (rename(temporary.c_str(), path.c_str()) != 0)
        return writeFailed(WriteStatus::CannotReplace, errno);
    file.renamed();
    return WriteResult();
}

#endif

} // namespace nativefile
