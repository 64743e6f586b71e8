#include "audit/Intake.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace audit {

namespace {

bool endsWithCi(const QString& name, QLatin1String suffix) {
    return name.endsWith(suffix, Qt::CaseInsensitive);
}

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

struct Listed {
    QString folded;
    IntakeItem item;
};

// The folder at `dirPath`, whose entries are named `prefix` + their name relative to the root.
void walk(const QString& dirPath, const QString& prefix, std::vector<Listed>& out) {
    // The iterator knows each entry's kind from the directory itself (no status call per file where
    // the file system tells it), which matters for a folder of a month's 30 000 files.
    QDirIterator it(dirPath, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo e = it.fileInfo();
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
        out.push_back({relative.toLower(), {e.filePath(), relative, zip}});
    }
}

// libarchive reads the archive through a QFile (so that any file name the platform allows opens).
struct ArchiveSource {
    QFile file;
    QByteArray buffer = QByteArray(64 * 1024, Qt::Uninitialized);
};

la_ssize_t readCallback(struct archive* a, void* data, const void** block) {
    auto* src = static_cast<ArchiveSource*>(data);
    const qint64 n = src->file.read(src->buffer.data(), src->buffer.size());
    if (n < 0) {
        archive_set_error(a, EIO, "%s", src->file.errorString().toUtf8().constData());
        return -1;
    }
    *block = src->buffer.constData();
    return static_cast<la_ssize_t>(n);
}

la_int64_t skipCallback(struct archive*, void* data, la_int64_t request) {
    auto* src = static_cast<ArchiveSource*>(data);
    const qint64 from = src->file.pos();
    const qint64 to = std::min(from + request, src->file.size());
    if (to <= from || !src->file.seek(to))
        return 0;
    return to - from;
}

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

struct ArchiveDeleter {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

QString archiveError(struct archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("erro desconhecido");
}

QString entryName(struct archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* native = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(native);
    return QString();
}

QString megabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1 << 20), 'f', 1);
}

} // namespace

std::vector<IntakeItem> listFolder(const QString& folder) {
    std::vector<Listed> listed;
    walk(QDir(folder).absolutePath(), QString(), listed);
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
    QString shown = member;
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return archiveRelative + QLatin1Char('!') + shown;
}

bool isUnsafeMemberName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return true; // a drive letter
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    QString parts = name;
    parts.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : parts.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return true;
    return false;
}

bool readXmlFileBytes(const QString& path, const IntakeLimits& limits, QByteArray& bytes, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = QStringLiteral("Não foi possível abrir o arquivo: %1").arg(file.errorString());
        return false;
    }
    const qint64 size = file.size();
    if (size > limits.maxXmlBytes) {
        error = QStringLiteral("Arquivo grande demais (%1 MB, o limite é %2 MB).")
                    .arg(megabytes(size), megabytes(limits.maxXmlBytes));
        return false;
    }
    // Read up to one byte past the limit, so that a file growing meanwhile is caught too.
    bytes.resize(static_cast<qsizetype>(std::max<qint64>(size, 0)));
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limits.maxXmlBytes)
                break;
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(got + 65536, limits.maxXmlBytes + 1)));
        }
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            error = QStringLiteral("Não foi possível ler o arquivo: %1").arg(file.errorString());
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(static_cast<qsizetype>(got));
    if (got > limits.maxXmlBytes) {
        error = QStringLiteral("Arquivo grande demais (o limite é %1 MB).").arg(megabytes(limits.maxXmlBytes));
        return false;
    }
    return true;
}

QString readZipMembers(const QString& path, const IntakeLimits& limits, const MemberSink& take,
                       const std::function<bool()>& cancelled) {
    ArchiveSource src;
    src.file.setFileName(path);
    if (!src.file.open(QIODevice::ReadOnly))
        return QStringLiteral("Não foi possível abrir o arquivo: %1").arg(src.file.errorString());
    const std::int64_t budget =
        std::max<std::int64_t>(limits.minArchiveExpansion, limits.archiveRatio * src.file.size());

    std::unique_ptr<struct archive, ArchiveDeleter> a(archive_read_new());
    if (!a)
        return QStringLiteral("Sem memória para ler o arquivo compactado.");
    archive_read_support_format_zip(a.get());
    archive_read_set_callback_data(a.get(), &src);
    archive_read_set_read_callback(a.get(), readCallback);
    archive_read_set_skip_callback(a.get(), skipCallback);
    archive_read_set_seek_callback(a.get(), seekCallback);
    if (archive_read_open1(a.get()) != ARCHIVE_OK)
        return QStringLiteral("Arquivo compactado ilegível: %1").arg(archiveError(a.get()));

    std::int64_t expanded = 0;
    int members = 0;
    QByteArray bytes;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        if (cancelled && cancelled())
            return QString();
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return QString();
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return QStringLiteral("Arquivo compactado ilegível: %1").arg(archiveError(a.get()));
        if (++members > limits.maxMembers)
            return QStringLiteral("Arquivo compactado com mais de %1 membros: o resto não foi lido.")
                .arg(limits.maxMembers);
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue; // folders, links
        const QString name = entryName(entry);
        if (!isXmlName(name))
            continue; // other files, archives inside the archive
        if (isUnsafeMemberName(name)) {
            take(name, {},
                 QStringLiteral("Membro com nome inseguro (caminho absoluto, \"..\" ou caracteres de "
                                "controle); não foi lido."));
            continue;
        }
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
            if (expanded > budget)
                return QStringLiteral("Arquivo compactado expande além de %1 MB: o resto não foi lido.")
                    .arg(megabytes(budget));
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
        take(name, bytes, QString());
    }
}

} // namespace audit
