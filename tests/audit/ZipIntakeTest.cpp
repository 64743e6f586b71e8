// The intake of a folder: ZIP members read in memory only, hostile archives, links.
#include "audit/FolderAudit.h"
#include "audit/Intake.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <utility>
#include <vector>

using namespace audit;

namespace {

using Members = std::vector<std::pair<QByteArray, QByteArray>>; // raw name, content

// Writes a ZIP file with the members as given (names not checked), deflated.
void writeZip(const QString& path, const Members& members) {
    // The order is fixed by libarchive: format and compression before opening, the entry's header
    // before its data, and close before free.
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Deflate is what makes the size tests possible: a megabyte of spaces shrinks to about a
    // thousandth, so a small file can expand a lot.
    archive_write_zip_set_compression_deflate(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& [name, content] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size goes into the header, so it is set before the header is written; data beyond it
        // would be cut.
        archive_entry_set_size(e, content.size());
        archive_write_header(a, e);
        archive_write_data(a, content.constData(), static_cast<size_t>(content.size()));
        archive_entry_free(e);
    }
    // Closing writes the central directory at the end of the ZIP file, without which the members
    // could not be listed from it.
    archive_write_close(a);
    archive_write_free(a);
}

// The smallest cancellation request the reader accepts as an event, so each copy of it that is
// read adds one to counts.events.
const QByteArray kEvent = R"(<?xml version="1.0" encoding="UTF-8"?>
<evento versao="1.00"><infEvento><chNFe>35260311222333000181650010000000011100000013</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento></infEvento></evento>)";

// An XML text of about `size` bytes that compresses to almost nothing.
QByteArray spaces(qsizetype size) {
    // The tags add 7 bytes: spaces(1 << 20) is 1,048,583 bytes, slightly more than 1 MiB, which
    // matters where members are counted against a budget.
    return "<a>" + QByteArray(size, ' ') + "</a>";
}

// Hidden and system files are included so that a temporary file with a dot name would be noticed
// too. The list is sorted because QDirIterator promises no order, and two lists are compared as a
// whole.
QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// What the reader handed over for one member. Only the length of the bytes is kept, so nothing
// here refers to the reader's buffer once the callback has returned.
struct Outcome {
    QString member;
    QString error;
    qsizetype bytes = 0;
};

// Separates the two levels of error: those of a member are in its Outcome, that of the archive as
// a whole goes to archiveError. The latter is assigned on each call, so the pointer must not be
// null and one string can serve several calls.
std::vector<Outcome> members(const QString& zip, const IntakeLimits& limits, QString* archiveError) {
    std::vector<Outcome> out;
    *archiveError = readZipMembers(zip, limits, [&out](const QString& m, QByteArrayView bytes, const QString& e) {
        out.push_back({m, e, bytes.size()});
    });
    return out;
}

} // namespace

// A backslash separates like a slash, and two dots count only as a whole component:
// "a/..b/nota.xml" is fine, "a/../../nota.xml" climbs out. A drive letter is refused even without
// a slash ("c:nota.xml"), as are control characters and the empty name.
TEST(ZipIntake, UnsafeMemberNames) {
    const struct {
        const char* name;
        bool unsafe;
    } cases[] = {
        {"nota.xml", false},        {"a/b/nota.xml", false},
        {"a\\b\\nota.xml", false},  {"..nota.xml", false},
        {"a/..b/nota.xml", false},  {"../nota.xml", true},
        {"a/../../nota.xml", true}, {"..\\..\\nota.xml", true},
        {"/etc/nota.xml", true},    {"\\\\server\\nota.xml", true},
        {"C:/nota.xml", true},      {"c:nota.xml", true},
        {"nota\n.xml", true},       {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUnsafeMemberName(QString::fromUtf8(c.name)), c.unsafe) << c.name;
}

// Members named to reach outside a folder are reported and never read; nothing is written.
TEST(ZipIntake, PathTraversalNamesAreRefused) {
    // The audited folder lies one level below the temporary one, so a member such as
    // "a/../../b.xml", if it were extracted, would land in outer and appear in the second listing.
    QTemporaryDir outer;
    const QString folder = QDir(outer.path()).filePath(QStringLiteral("pasta"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString zip = QDir(folder).filePath(QStringLiteral("hostil.zip"));
    writeZip(zip, {{"../../fora.xml", kEvent},
                   {"/absoluto.xml", kEvent},
                   {"C:/windows/fora.xml", kEvent},
                   {"a/../../b.xml", kEvent},
                   {"..\\..\\fora2.xml", kEvent},
                   {"ok/dentro.xml", kEvent}});
    // Taken after the ZIP file is written, so that the only difference the audit could make is a
    // file of its own.
    const QStringList before = filesUnder(outer.path());

    AuditOptions o;
    o.folder = folder;
    const AuditResult r = runAudit(o);
    EXPECT_EQ(filesUnder(outer.path()), before);

    int unsafe = 0;
    for (const Finding& f : r.findings) {
        if (f.code == QLatin1String(code::kUnreadable)) {
            EXPECT_TRUE(f.file.startsWith(QStringLiteral("hostil.zip!"))) << f.file.toStdString();
            EXPECT_TRUE(f.message.contains(QStringLiteral("nome inseguro"))) << f.message.toStdString();
            ++unsafe;
        }
    }
    // Five of the six names are refused; the sixth has a subfolder but stays inside.
    EXPECT_EQ(unsafe, 5);
    EXPECT_EQ(r.counts.events, 1); // ok/dentro.xml
    // Refused members count as files too (5 + 1), while the ZIP file itself does not.
    EXPECT_EQ(r.counts.files, 6);
}

// A member that expands past the limit is reported without being kept; the next one is read.
TEST(ZipIntake, AMemberPastTheSizeLimit) {
    QTemporaryDir dir;
    const QString zip = QDir(dir.path()).filePath(QStringLiteral("grande.zip"));
    writeZip(zip, {{"grande.xml", spaces(8 << 20)}, {"pequeno.xml", kEvent}});
    // Shows that the limit is applied to the expanded size: the file on disk is far below the 1
    // MiB allowed, the member is 8 MiB.
    ASSERT_LT(QFileInfo(zip).size(), 64 * 1024);
    IntakeLimits limits;
    limits.maxXmlBytes = 1 << 20;
    QString archiveError;
    const std::vector<Outcome> out = members(zip, limits, &archiveError);
    // Exceeding the size limit concerns one member, so the archive has no error and reading goes
    // on with the next.
    EXPECT_TRUE(archiveError.isEmpty()) << archiveError.toStdString();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].member, QStringLiteral("grande.xml"));
    EXPECT_TRUE(out[0].error.contains(QStringLiteral("grande demais"))) << out[0].error.toStdString();
    EXPECT_EQ(out[0].bytes, 0);
    EXPECT_TRUE(out[1].error.isEmpty());
    EXPECT_EQ(out[1].bytes, kEvent.size());
}

// An archive whose members together expand far past its size stops being read at its budget.
TEST(ZipIntake, AZipBombStopsAtItsBudget) {
    QTemporaryDir dir;
    const QString zip = QDir(dir.path()).filePath(QStringLiteral("bomba.zip"));
    Members many;
    for (int i = 0; i < 40; ++i)
        many.push_back({QByteArray("m") + QByteArray::number(i) + ".xml", spaces(1 << 20)});
    writeZip(zip, many);
    const qint64 size = QFileInfo(zip).size();
    // Also settles which limit applies below: size is under 419,431 bytes, so ten times it stays
    // under 4 MiB and the minimum of 8 MiB is the budget.
    ASSERT_LT(size * 100, 40ll << 20); // far more compressed than any real folder of documents

    IntakeLimits limits;
    // Above the size of each member, so that the budget of the archive stops the reading and not
    // the limit per member.
    limits.maxXmlBytes = 2 << 20;
    limits.minArchiveExpansion = 8 << 20;
    limits.archiveRatio = 10;
    QString archiveError;
    const std::vector<Outcome> out = members(zip, limits, &archiveError);
    EXPECT_TRUE(archiveError.contains(QStringLiteral("expande além"))) << archiveError.toStdString();
    // Seven members take 7,340,081 bytes and fit in 8,388,608; an eighth would need 8,388,664. The
    // bounds leave one either way.
    EXPECT_LE(out.size(), 8u); // 8 MiB of budget, 1 MiB each
    EXPECT_GE(out.size(), 6u);

    // In the audit: what was read stands, and the archive is reported.
    QTemporaryDir folder;
    // Copied alone into a new folder, so the findings come from this archive only.
    ASSERT_TRUE(QFile::copy(zip, QDir(folder.path()).filePath(QStringLiteral("bomba.zip"))));
    AuditOptions o;
    o.folder = folder.path();
    o.limits = limits;
    const AuditResult r = runAudit(o);
    ASSERT_FALSE(r.findings.empty());
    int archive = 0;
    for (const Finding& f : r.findings)
        archive += f.file == QLatin1String("bomba.zip") && f.code == QLatin1String(code::kUnreadable) ? 1 : 0;
    // The finding bears the plain name of the archive, without "!" and a member, and appears once,
    // not once for each member left unread.
    EXPECT_EQ(archive, 1);
}

TEST(ZipIntake, TooManyMembersAndNotAZip) {
    QTemporaryDir dir;
    const QString zip = QDir(dir.path()).filePath(QStringLiteral("muitos.zip"));
    Members many;
    for (int i = 0; i < 30; ++i)
        many.push_back({QByteArray("m") + QByteArray::number(i) + ".txt", "x"});
    writeZip(zip, many);
    IntakeLimits limits;
    // Members of other types count as well: none of the 30 is XML, yet the limit of 10 ends the
    // reading.
    limits.maxMembers = 10;
    QString archiveError;
    EXPECT_TRUE(members(zip, limits, &archiveError).empty()); // ".txt" members are not handed over
    EXPECT_TRUE(archiveError.contains(QStringLiteral("mais de 10 membros"))) << archiveError.toStdString();

    const QString fake = QDir(dir.path()).filePath(QStringLiteral("falso.zip"));
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an archive at all\n");
    // Closed before the reader opens the file, as the text may still be in QFile's buffer.
    f.close();
    EXPECT_TRUE(members(fake, IntakeLimits(), &archiveError).empty());
    EXPECT_TRUE(archiveError.startsWith(QStringLiteral("Arquivo compactado ilegível"))) << archiveError.toStdString();
}

// Links are not followed: a link back to the folder makes no loop, and a file is read once.
TEST(FolderIntake, LinksAreNotFollowed) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("sub")));
    QFile f(root.filePath(QStringLiteral("sub/nota.xml")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kEvent);
    f.close();
    // Following this link would give sub/laco/sub/laco and so on without end.
    ASSERT_TRUE(QFile::link(root.path(), root.filePath(QStringLiteral("sub/laco"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("sub/nota.xml")), root.filePath(QStringLiteral("link.xml"))));
    const std::vector<IntakeItem> items = listFolder(dir.path());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].relative, QStringLiteral("sub/nota.xml"));
    EXPECT_FALSE(items[0].archive);
#endif
}

TEST(FolderIntake, NamesAndOrder) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("B")));
    ASSERT_TRUE(root.mkpath(QStringLiteral(".oculta")));
    // The files are created empty, so the listing can only go by their names.
    for (const char* name : {"a.XML", "B/c.xml", "Z.zip", "d.txt", ".e.xml", ".oculta/f.xml", "g.xml.bak"}) {
        QFile f(root.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
    }
    QStringList names;
    for (const IntakeItem& i : listFolder(dir.path()))
        names << i.relative + (i.archive ? QStringLiteral(" (zip)") : QString());
    // The order ignores case: by character codes, "B/c.xml" and "Z.zip" would come before "a.XML".
    // Names starting with a dot are left out, folders included, and ".bak" after ".xml" is not an
    // XML file.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.XML"), QStringLiteral("B/c.xml"), QStringLiteral("Z.zip (zip)")}));
}
