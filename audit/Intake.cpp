/*
 * Builds the list of files an audit has to read and then reads them into memory. listFolder walks
 * the directory tree and returns items in a fixed order, readXmlFileBytes reads one loose XML
 * file, and readZipMembers streams an archive through libarchive, handing its XML members to a
 * callback one at a time. The archive callbacks share an ArchiveSource, which must stay alive as
 * long as the libarchive reader uses it. Problems come back as user-facing text in Portuguese
 * instead of exceptions: a listing error in an item, a member's error through the callback, an
 * archive's error as the return value.
 */
#include "audit/Intake.h"

#include "nfce/NfceFileReader.h"
#include "util/NativeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

namespace audit {

namespace {

bool endsWithCi(const QString& name, QLatin1String suffix) {
    return name.endsWith(suffix, Qt::CaseInsensitive);
}

// Cuts at the last slash of either kind, since names stored in a ZIP may use backslashes:
// "mes\nota.xml" gives "nota.xml". With no separator lastIndexOf gives -1 twice and the name comes
// back whole.
QString lastPart(const QString& name) {
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? name : name.mid(slash + 1);
}

// A symbolic link, or on Windows also a junction (asking for junctions costs a status call elsewhere).
bool isLink(const QFileInfo& e) {
#ifdef Q_OS_WIN
    if (e.isJunction())
        return true;
#endif
    return e.isSymLink();
}

// An item with its sort key. The lower-case path is computed once here, not again in each
// comparison of the sort in listFolder.
struct Listed {
    QString folded;
    IntakeItem item;
};

// The folder at `dirPath`, whose entries are named `prefix` + their name relative to the root.
void walk(const QString& dirPath, const QString& prefix, std::vector<Listed>& out) {
    // The iterator below says nothing when it cannot list a folder: asked first, so that a
    // subfolder left out is reported, never skipped in silence.
    if (const std::optional<QString> error = nativefile::folderListingError(dirPath)) {
        // The unlisted subfolder goes out as an ordinary item with listingError filled in, so it
        // takes its place in the sorted order among the files. Its prefix already ends with "/".
        IntakeItem item{dirPath, prefix, false, *error};
        out.push_back({prefix.toLower(), std::move(item)});
        return;
    }
    // The iterator knows each entry's kind from the directory itself (no status call per file where
    // the file system tells it), which matters for a folder of a month's 30 000 files.
    QDirIterator it(dirPath, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo e = it.fileInfo();
        // Links must be dropped before the tests below, because isDir and isFile answer for a
        // link's target: a link to a parent folder would otherwise be walked without end. The dot
        // test covers folders too, so nothing under ".git" is visited. Files that are hidden only
        // by a Windows attribute are still taken.
        if (e.fileName().startsWith(QLatin1Char('.')) || isLink(e))
            continue;
        if (e.isDir()) {
            walk(e.filePath(), prefix + e.fileName() + QLatin1Char('/'), out);
            continue;
        }
        if (!e.isFile())
            continue; // devices, pipes, sockets
        const QString name = e.fileName();
        const bool xml = endsWithCi(name, QLatin1String(".xml"));
        const bool zip = endsWithCi(name, QLatin1String(".zip"));
        if (!xml && !zip)
            continue;
        const QString relative = prefix + name;
        out.push_back({relative.toLower(), {e.filePath(), relative, zip, QString()}});
    }
}

// libarchive reads the archive through the documents' own way of opening a file (never waiting on
// a FIFO or a device), and stops when the run is cancelled.
struct ArchiveSource {
    // The file's own position is the single read position of the archive: the read, skip and seek
    // callbacks below all move it.
    nativefile::InputFile file;
    // libarchive gets a pointer into this buffer and reads from it until the next read callback,
    // so the buffer must not be resized or freed in between.
    QByteArray buffer = QByteArray(64 * 1024, Qt::Uninitialized);
    // Must be set before the archive is opened, as readCallback dereferences it unchecked. It may
    // point to an empty function, which means the run cannot be cancelled.
    const std::function<bool()>* cancelled = nullptr;
};

la_ssize_t readCallback(struct archive* a, void* data, const void** block) {
    auto* src = static_cast<ArchiveSource*>(data);
    // Asked once per block of up to 64 KB, so even a long member stops soon after a cancellation.
    // libarchive sees it as a read error carrying the text set here.
    if (*src->cancelled && (*src->cancelled)()) {
        archive_set_error(a, ECANCELED, "%s", "leitura cancelada");
        return -1;
    }
    const qint64 n = src->file.read(src->buffer.data(), src->buffer.size());
    if (n < 0) {
        archive_set_error(a, EIO, "%s", src->file.error().systemMessage.toUtf8().constData());
        return -1;
    }
    *block = src->buffer.constData();
    // A count of 0 tells libarchive that the file has ended.
    return static_cast<la_ssize_t>(n);
}

// Moves forward without reading, and reports how far it really went. The target is held to the
// file's size: with 100 bytes left, a request for 500 skips 100. Returning 0 is no error,
// libarchive then gets past the bytes by reading them.
la_int64_t skipCallback(struct archive*, void* data, la_int64_t request) {
    auto* src = static_cast<ArchiveSource*>(data);
    const qint64 from = src->file.pos();
    const qint64 to = std::min(from + request, src->file.size());
    if (to <= from || !src->file.seek(to))
        return 0;
    return to - from;
}

// Lets libarchive jump to the directory at the end of a ZIP file and back to its members. An
// offset with SEEK_SET is used as it is, the other two are counted from the current position or
// the end. A target before the start is refused, and success returns the new absolute position.
la_int64_t seekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* src = static_cast<ArchiveSource*>(data);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += src->file.pos();
    else if (whence == SEEK_END)
        target += src->file.size();
    if (target < 0 || !src->file.seek(target))
        return ARCHIVE_FATAL;
    return target;
}

// Lets a unique_ptr own the reader, so that each early return in readZipMembers frees it.
struct ArchiveDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

QString archiveError(struct archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("erro desconhecido");
}

// Prefers the name as UTF-8 and falls back to the raw bytes in the local encoding when libarchive
// cannot convert it. An entry with no name gives an empty string, which isXmlName rejects.
QString entryName(struct archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* native = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(native);
    return QString();
}

// In units of 2^20 bytes with one decimal: 33554432 gives "32.0".
QString megabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1);
}

// Control characters shown as "?" (a name or a link's target from an archive).
QString shown(QString text) {
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return text;
}

// Why a file could not be read, in the user's words.
QString readFailure(const nativefile::ReadResult& r, std::int64_t maxBytes) {
    // Each failing status has its own message; Ok leaves the switch and gives an empty text.
    // maxBytes is used only to name the limit for TooLarge.
    switch (r.status) {
    case nativefile::ReadStatus::CannotOpen:
        return QStringLiteral("Não foi possível abrir o arquivo (%1).").arg(r.systemMessage);
    case nativefile::ReadStatus::CannotRead:
        return QStringLiteral("Não foi possível ler o arquivo (%1).").arg(r.systemMessage);
    case nativefile::ReadStatus::NotRegular:
        return QStringLiteral("Não é um arquivo comum (é %1), não foi lido.").arg(r.what);
    case nativefile::ReadStatus::TooLarge:
        return QStringLiteral("Arquivo grande demais (o limite é %1 MB).").arg(megabytes(maxBytes));
    case nativefile::ReadStatus::Cancelled:
        return QStringLiteral("Leitura cancelada.");
    case nativefile::ReadStatus::Ok:
        break;
    }
    return QString();
}

} // namespace

std::vector<IntakeItem> listFolder(const QString& folder, QString* error) {
    std::vector<Listed> listed;
    const QString root = QDir(folder).absolutePath();
    if (const std::optional<QString> problem = nativefile::folderListingError(root)) {
        if (error)
            *error = *problem;
        return {};
    }
    walk(root, QString(), listed);
    // The directory's own order varies between systems, so the items are sorted by folded path.
    // Paths that differ only in case, such as "A.xml" and "a.xml", fold to the same key and are
    // then ordered by their real spelling, which keeps the order the same on each run.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        const int c = QString::compare(a.folded, b.folded, Qt::CaseSensitive);
        return c != 0 ? c < 0 : QString::compare(a.item.relative, b.item.relative, Qt::CaseSensitive) < 0;
    });
    std::vector<IntakeItem> items;
    items.reserve(listed.size());
    for (Listed& l : listed)
        items.push_back(std::move(l.item));
    return items;
}

bool isXmlName(const QString& name) {
    const QString last = lastPart(name);
    return endsWithCi(last, QLatin1String(".xml")) && !last.startsWith(QLatin1Char('.'));
}

QString memberName(const QString& archiveRelative, const QString& member) {
    return archiveRelative + QLatin1Char('!') + shown(member);
}

bool isUnsafeMemberName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    // Catches "C:\nota.xml" and also "C:nota.xml", which is relative to the current folder of that
    // drive.
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return true; // a drive letter
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    QString parts = name;
    // Both separators are made one before splitting, so "a\..\b.xml" is caught like "a/../b.xml".
    // Only a whole part equal to ".." counts: "a..b.xml" passes.
    parts.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : parts.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return true;
    return false;
}

bool readXmlFileBytes(const QString& path, const IntakeLimits& limits, QByteArray& bytes, QString& error,
                      const std::atomic<bool>* cancel) {
    const nativefile::ReadResult r = readDocumentBytes(nativefile::fromText(path), limits.maxXmlBytes, bytes, cancel);
    if (r.status == nativefile::ReadStatus::Ok)
        return true;
    error = readFailure(r, limits.maxXmlBytes);
    return false;
}

QString readZipMembers(const QString& path, const IntakeLimits& limits, const MemberSink& take,
                       const std::function<bool()>& cancelled) {
    // Declared before the reader, so it is destroyed after it: the callbacks never see a dead
    // source.
    ArchiveSource src;
    src.cancelled = &cancelled;
    if (const nativefile::ReadResult r = src.file.open(nativefile::fromText(path));
        r.status != nativefile::ReadStatus::Ok)
        return readFailure(r, limits.maxXmlBytes);
    // What the file holds on disk, not its length: a sparse prefix of zeros raises nothing.
    const std::int64_t budget =
        std::max<std::int64_t>(limits.minArchiveExpansion, limits.archiveRatio * src.file.storedSize());

    std::unique_ptr<struct archive, ArchiveDeleter> a(archive_read_new());
    if (!a)
        return QStringLiteral("Sem memória para ler o arquivo compactado.");
    // ZIP is the only format enabled, so a file of another kind renamed to ".zip" ends in the
    // unreadable-archive message.
    archive_read_support_format_zip(a.get());
    archive_read_set_callback_data(a.get(), &src);
    archive_read_set_read_callback(a.get(), readCallback);
    archive_read_set_skip_callback(a.get(), skipCallback);
    archive_read_set_seek_callback(a.get(), seekCallback);
    if (archive_read_open1(a.get()) != ARCHIVE_OK)
        return QStringLiteral("Arquivo compactado ilegível: %1").arg(archiveError(a.get()));

    // Counts the bytes expanded over the whole archive, not per member, and includes those of
    // members later given up. Members that are skipped without reading their data add nothing.
    std::int64_t expanded = 0;
    int members = 0;
    QByteArray bytes;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        // Cancelling returns an empty text, the same as a complete reading. A caller that must
        // tell them apart has to look at its own flag.
        if (cancelled && cancelled())
            return QString();
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return QString();
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return QStringLiteral("Arquivo compactado ilegível: %1").arg(archiveError(a.get()));
        // Counted before any filtering, so folders and files of other kinds use up the limit as
        // well.
        if (++members > limits.maxMembers)
            return QStringLiteral("Arquivo compactado com mais de %1 membros: o resto não foi lido.")
                .arg(limits.maxMembers);
        const QString name = entryName(entry);
        // Tested before the name filter, so a link is reported whatever its extension. Hard links
        // are tested apart because they are not marked by the file type.
        if (archive_entry_filetype(entry) == AE_IFLNK || archive_entry_hardlink(entry)) {
            const char* target = archive_entry_symlink_utf8(entry);
            if (!target)
                target = archive_entry_hardlink_utf8(entry);
            take(name, {},
                 QStringLiteral("Membro é um link (para \"%1\"): links não são seguidos, o membro não foi lido.")
                     .arg(shown(QString::fromUtf8(target ? target : ""))));
            continue;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue; // folders
        if (!isXmlName(name))
            continue; // other files, archives inside the archive
        if (isUnsafeMemberName(name)) {
            take(name, {},
                 QStringLiteral("Membro com nome inseguro (caminho absoluto, \"..\" ou caracteres de "
                                "controle); não foi lido."));
            continue;
        }
        // The declared size only saves reading a member known to be too large. It may be absent,
        // so the loop below checks the bytes that really arrive.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxXmlBytes) {
            take(name, {},
                 QStringLiteral("Membro grande demais (%1 MB, o limite é %2 MB).")
                     .arg(megabytes(archive_entry_size(entry)), megabytes(limits.maxXmlBytes)));
            continue;
        }
        bytes.clear();
        QString error;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), chunk.data(), chunk.size());
            if (n == 0)
                break;
            if (n < 0) {
                error = QStringLiteral("Membro ilegível: %1").arg(archiveError(a.get()));
                break;
            }
            expanded += n;
            // Example with the default limits: 1 MB on disk may expand to 256 MB, since 100 times
            // its size is less than the minimum, and 10 MB may expand to 1000 MB. Going past it
            // ends the whole archive, and the member being read is not handed over.
            if (expanded > budget)
                return QStringLiteral("Arquivo compactado expande além de %1 MB: o resto não foi lido.")
                    .arg(megabytes(budget));
            // Checked before appending, so the buffer never grows past the limit; a member of
            // exactly the limit is accepted.
            if (bytes.size() + n > limits.maxXmlBytes) {
                error = QStringLiteral("Membro grande demais (o limite é %1 MB).").arg(megabytes(limits.maxXmlBytes));
                break;
            }
            bytes.append(chunk.data(), static_cast<qsizetype>(n));
        }
        if (!error.isEmpty()) {
            take(name, {}, error); // the next header skips the rest of the member, or tells what broke
            continue;
        }
        // The sink gets a view of a buffer that is reused for the next member, so it must copy
        // whatever it wants to keep.
        take(name, bytes, QString());
    }
}

} // namespace audit
