// The audit's intake against a hostile or unlucky folder: a file swapped for a FIFO after the
// listing, a cancelled reading, a subfolder that cannot be listed, a ZIP's link member, an archive
// whose length is mostly a hole, a document whose tree would exceed its memory budget, and the
// TXT-layout document read as the folder scan reads it.
#include "audit/FolderAudit.h"
#include "audit/Intake.h"
#include "nfce/NfceFileReader.h"
#include "nfe/XmlDocument.h"
#include "tests/support/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <atomic>
#include <chrono>
#include <future>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace audit;

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

const QByteArray kEvent = R"(<?xml version="1.0" encoding="UTF-8"?>
<evento versao="1.00"><infEvento><chNFe>35260311222333000181650010000000011100000013</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento></infEvento></evento>)";

struct Member {
    QByteArray name;
    QByteArray content; // a regular member
    QByteArray link;    // a symbolic link to this target instead, when not empty
};

void writeZip(const QString& path, const std::vector<Member>& members) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_zip_set_compression_deflate(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Member& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.constData());
        if (m.link.isEmpty()) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, m.content.size());
        } else {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, m.link.constData());
        }
        archive_write_header(a, e);
        if (m.link.isEmpty())
            archive_write_data(a, m.content.constData(), static_cast<size_t>(m.content.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A well-formed text of about `bytes` bytes made of nothing but empty elements: its tree takes over
// 40 times the text.
QByteArray emptyElements(qsizetype bytes) {
    QByteArray text("<?xml version=\"1.0\"?><a>");
    text.reserve(bytes + 16);
    while (text.size() < bytes)
        text += "<b/>";
    return text + "</a>";
}

} // namespace

#ifndef _WIN32

// The file was listed, then replaced by a FIFO before it was read: it is refused at once, never
// waited on (the audit would otherwise wait for a writer for ever); the same for a ZIP file.
TEST(AuditIntake, AFileSwappedForAFifoAfterTheListingIsRefusedWithoutWaiting) {
    for (const bool archive : {false, true}) {
        QTemporaryDir dir;
        const QString name = archive ? QStringLiteral("lote.zip") : QStringLiteral("nota.xml");
        const QString path = QDir(dir.path()).filePath(name);
        if (archive)
            writeZip(path, {{"evento.xml", kEvent, {}}});
        else
            write(path, kEvent);
        const std::vector<IntakeItem> items = listFolder(dir.path());
        ASSERT_EQ(items.size(), 1u);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        auto reading = std::async(std::launch::async, [&] { return readItem(items[0], IntakeLimits()); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the waiting reader go (a writer opens the FIFO) before failing.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            reading.wait();
            FAIL() << name.toStdString() << ": the reading waited on the FIFO";
        }
        const std::vector<ReadFile> read = reading.get();
        ASSERT_EQ(read.size(), 1u) << name.toStdString();
        EXPECT_EQ(read[0].kind, ReadFile::Kind::Unreadable);
        EXPECT_EQ(read[0].file, name);
        EXPECT_TRUE(read[0].error.contains(QStringLiteral("FIFO"))) << read[0].error.toStdString();
        EXPECT_TRUE(read[0].error.startsWith(QStringLiteral("Não é um arquivo comum"))) << read[0].error.toStdString();
    }
}

// A subfolder the user may not list is a finding naming it, never skipped in silence; the rest of
// the folder is audited.
TEST(AuditIntake, ASubfolderThatCannotBeListedIsAFinding) {
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("pasta"));
    const QString locked = QDir(folder).filePath(QStringLiteral("trancada"));
    ASSERT_TRUE(QDir().mkpath(locked));
    write(QDir(folder).filePath(QStringLiteral("evento.xml")), kEvent);
    write(QDir(locked).filePath(QStringLiteral("oculto.xml")), kEvent);
    for (const QString& p : {dir.path(), folder, locked, QDir(folder).filePath(QStringLiteral("evento.xml"))})
        testsupport::giveToOrdinaryUser(p);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);

    AuditResult r;
    {
        testsupport::ActAsOrdinaryUser user;
        AuditOptions o;
        o.folder = folder;
        r = runAudit(o);
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_EQ(r.counts.files, 1);
    EXPECT_EQ(r.counts.events, 1);
    int reported = 0;
    for (const Finding& f : r.findings) {
        if (f.file != QLatin1String("trancada/"))
            continue;
        ++reported;
        EXPECT_EQ(f.code, QLatin1String(code::kUnreadable));
        EXPECT_TRUE(f.message.startsWith(QStringLiteral("Pasta que não pôde ser lida"))) << f.message.toStdString();
        EXPECT_TRUE(f.message.contains(QStringLiteral("(Permission denied)"))) << f.message.toStdString();
    }
    EXPECT_EQ(reported, 1);
}

// An archive whose length is mostly a hole (a sparse file) gets the budget of the bytes it holds,
// not of its length: the members expanding past it are not read.
TEST(AuditIntake, TheZipBudgetCountsTheBytesStoredNotTheLength) {
    QTemporaryDir dir;
    const QString zip = QDir(dir.path()).filePath(QStringLiteral("furado.zip"));
    std::vector<Member> members;
    for (int i = 0; i < 40; ++i)
        members.push_back({"m" + QByteArray::number(i) + ".xml", "<a>" + QByteArray(1 << 20, ' ') + "</a>", {}});
    writeZip(zip, members);
    const qint64 stored = QFileInfo(zip).size();
    {
        QFile f(zip);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(stored + (1LL << 30))); // a hole of 1 GiB after the archive
    }
    IntakeLimits limits;
    limits.maxXmlBytes = 2 << 20;
    limits.minArchiveExpansion = 8 << 20;
    limits.archiveRatio = 10; // 10 GiB of the length, 8 MiB of the bytes stored
    int handed = 0;
    const QString error =
        readZipMembers(zip, limits, [&handed](const QString&, QByteArrayView, const QString&) { ++handed; });
    EXPECT_TRUE(error.contains(QStringLiteral("expande além de 8.0 MB"))) << error.toStdString();
    EXPECT_LE(handed, 8);
}

#endif

// A cancelled reading stops before the file is read.
TEST(AuditIntake, ACancelledReadingStops) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("nota.xml"));
    write(path, kEvent);
    const std::atomic<bool> cancel{true};
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(readXmlFileBytes(path, IntakeLimits(), bytes, error, &cancel));
    EXPECT_EQ(error, QStringLiteral("Leitura cancelada."));

    const QString zip = QDir(dir.path()).filePath(QStringLiteral("lote.zip"));
    writeZip(zip, {{"a.xml", kEvent, {}}, {"b.xml", kEvent, {}}});
    int handed = 0;
    readZipMembers(
        zip, IntakeLimits(), [&handed](const QString&, QByteArrayView, const QString&) { ++handed; },
        [] { return true; });
    EXPECT_EQ(handed, 0);
}

// A link member of a ZIP file is reported with its target, never followed or skipped in silence.
TEST(AuditIntake, AZipLinkMemberIsReported) {
    QTemporaryDir dir;
    const QString zip = QDir(dir.path()).filePath(QStringLiteral("lote.zip"));
    writeZip(zip, {{"senhas.xml", {}, "/etc/passwd"}, {"pasta", {}, "../fora"}, {"evento.xml", kEvent, {}}});
    AuditOptions o;
    o.folder = dir.path();
    const AuditResult r = runAudit(o);
    EXPECT_EQ(r.counts.events, 1);
    QStringList links;
    for (const Finding& f : r.findings)
        if (f.code == QLatin1String(code::kUnreadable) && f.message.contains(QStringLiteral("link")))
            links << f.file + QLatin1Char(' ') + f.message;
    links.sort();
    ASSERT_EQ(links.size(), 2) << links.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(links[0], QStringLiteral("lote.zip!pasta Arquivo ilegível: Membro é um link (para \"../fora\"): links "
                                       "não são seguidos, o membro não foi lido."));
    EXPECT_TRUE(links[1].startsWith(QStringLiteral("lote.zip!senhas.xml Arquivo ilegível: Membro é um link (para "
                                                   "\"/etc/passwd\")")));
}

// A text whose tree would take more than its budget is unreadable, with the reason; a real
// document far larger than any NFC-e is read.
TEST(AuditIntake, ADocumentPastItsMemoryBudgetIsUnreadableWithTheReason) {
    const QByteArray text = emptyElements(4 << 20); // budget 96 MiB, tree about 180 MiB
    ASSERT_LT(XmlDocument::memoryBudget(text.size()), std::size_t(40) * static_cast<std::size_t>(text.size()));
    const ReadFile r = readXmlFile(text, QStringLiteral("vazio.xml"));
    EXPECT_EQ(r.kind, ReadFile::Kind::Unreadable);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Documento exige mais memória do que o limite de 96 MB")))
        << r.error.toStdString();

    // The same text again: the budget is per document, nothing is left over from the first.
    EXPECT_EQ(readXmlFile(text, QStringLiteral("vazio.xml")).kind, ReadFile::Kind::Unreadable);
    EXPECT_EQ(readXmlFile(kEvent, QStringLiteral("evento.xml")).kind, ReadFile::Kind::Content);
}

// A TXT-layout document is read by the folder scan's own reader: the audit finds the document with
// the values the scan reads (key, number, total), not an unreadable file.
TEST(AuditIntake, ATxtLayoutDocumentIsReadAsTheScanReadsIt) {
    const QString path = QStringLiteral(VEXILO_TEST_FIXTURES "/nfe_txt/nfce_65_400.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const NfceReadResult scan = readNfceFile(path);
    ASSERT_EQ(scan.kind, NfceReadResult::Kind::Documents);
    ASSERT_EQ(scan.notas.Count(), 1);
    const TNFe& nfe = scan.notas.Items(0).NFe();

    const ReadFile r = readXmlFile(bytes, QStringLiteral("nota.xml"));
    ASSERT_EQ(r.kind, ReadFile::Kind::Content) << r.error.toStdString();
    ASSERT_EQ(r.documents.size(), 1u);
    const AuditDocument& d = r.documents[0].document;
    EXPECT_EQ(QStringLiteral("NFe") + d.key, nfe.infNFe.ID);
    EXPECT_EQ(d.number, nfe.Ide.nNF);
    EXPECT_EQ(d.cnpj, QStringLiteral("12345678000195"));
    EXPECT_EQ(d.vNF, nfe.Total.ICMSTot.vNF);
    EXPECT_FALSE(d.vNF.isZero());
}
