// Hostile folders: every file the scan meets either becomes a row or is reported once, with its
// cause, and the scan ends (no hang, no unbounded read, no silent loss, no wrapped total).
#include "tests/nfce/NfceTestSupport.h"

#include "nfce/NfceFileReader.h"
#include "util/Amount.h"
#include "util/IniFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#endif

using namespace nfcetest;

namespace {

// The first line of a message about a refused document, newline included, so a case appends just
// the file and its cause. Messages about a setting in Conf.ini do not carry it.
const QString kInvalid = QStringLiteral("Arquivo NFe Inválido\n");

// One item under 5102 whose value is also the document's vProd and vNF, so the sums agree and the
// document gives no cause for a message. With the default, each such document adds 10.00.
QByteArray goodDocument(int nNF, const char* vNF = "10.00") {
    Doc d;
    d.nNF = nNF;
    d.items = {{"5102", vNF}};
    d.vProd = QString::fromLatin1(vNF);
    d.vNF = QString::fromLatin1(vNF);
    return nfceXml(d);
}

// The checks of the permissions of an ordinary user on this thread, also when the tests run as
// root (whose reads are never refused): the file-system user id is that of "nobody" meanwhile.
class OrdinaryUser {
public:
    OrdinaryUser() {
#ifdef Q_OS_LINUX
        // setfsuid gives back the previous id whether or not it succeeded, so one call proves
        // nothing. The first call must return 0 (root until now) and the second 65534, which shows
        // that the change took hold. The id belongs to the calling thread alone, and leaving 0
        // also drops root's right to bypass file permissions.
        if (geteuid() == 0)
            m_dropped = setfsuid(65534) == 0 && setfsuid(65534) == 65534;
#endif
    }
    ~OrdinaryUser() {
#ifdef Q_OS_LINUX
        // Root's id comes back only if the constructor really gave it up. For a run that was never
        // root this does nothing.
        if (m_dropped)
            setfsuid(0);
#endif
    }
    // A copy would restore root's id when it is destroyed, while the first object still counts on
    // the ordinary one.
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    bool m_dropped = false;
};

// Why a case cannot run here, or nothing.
using Requirement = std::function<std::optional<std::string>()>;

std::optional<std::string> posixOnly() {
#ifdef Q_OS_UNIX
    return std::nullopt;
#else
    return std::string("needs links, FIFOs and byte file names");
#endif
}

// On Linux even root can run the case, because OrdinaryUser changes the id used for file checks.
// Other Unix systems have no such call here, so root has to skip there.
std::optional<std::string> refusedReadsPossible() {
#ifdef Q_OS_UNIX
#ifdef Q_OS_LINUX
    return std::nullopt;
#else
    if (geteuid() == 0)
        return std::string("runs as root, whose reads are never refused");
    return std::nullopt;
#endif
#else
    return std::string("needs POSIX permissions");
#endif
}

#ifdef Q_OS_UNIX
void makeFifo(const QString& path) {
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
}
// Makes a symbolic link: the listing sees the link's own name, while opening it leads to the
// target. That difference is what the link cases test.
void makeLink(const QString& target, const QString& path) {
    ASSERT_TRUE(QFile::link(target, path));
}
#endif

// The cases fill this struct by position, so a new or moved field changes the meaning of their
// initialisers. A null requirement means the case runs everywhere, and a null afterListing means
// nothing happens between listing and scan.
struct IntakeCase {
    const char* name;
    Requirement requirement;
    // Writes the hostile files beside a good document "a.xml" (number 1).
    std::function<void(const Folder&, const QString& home)> write;
    // Runs after the folder was listed and before it is scanned.
    std::function<void(const Folder&)> afterListing;
    // The messages; "%D" stands for the folder.
    QStringList messages;
    // The caption as text, with the good a.xml counted: "1" means that just a.xml was read, "2"
    // that one more document was, and "0" that even a.xml was lost.
    const char* documentsRead; // LBContXML
    // The file names the list shows.
    QStringList listed;
    // Scanned with the permission checks of an ordinary user.
    bool ordinaryUser = false;
};

QString path(const Folder& folder, const char* name) {
    return QDir(folder.path()).filePath(QString::fromUtf8(name));
}

IntakeCase deviceLink() {
    return {"linkToDevZeroIsNotRead",
            posixOnly,
            [](const Folder& f, const QString&) {
#ifdef Q_OS_UNIX
                // /dev/zero never reports an end of file, so a reader that followed the link and
                // read to the end would not finish. The type of the link's target has to be
                // checked before any reading.
                makeLink(QStringLiteral("/dev/zero"), path(f, "b.xml"));
#endif
            },
            nullptr,
            {kInvalid + QStringLiteral("%D/b.xml: não é um arquivo comum (é um dispositivo)")},
            "1",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")}};
}

// Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
// here. A plain open would hang the test instead of failing it.
IntakeCase fifo() {
    return {"fifoDoesNotBlockTheScan",
            posixOnly,
            [](const Folder& f, const QString&) {
#ifdef Q_OS_UNIX
                makeFifo(path(f, "b.xml"));
#endif
            },
            nullptr,
            {kInvalid + QStringLiteral("%D/b.xml: não é um arquivo comum (é um pipe (FIFO))")},
            "1",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")}};
}

IntakeCase linkToFifo() {
    return {"linkToFifoDoesNotBlockTheScan",
            posixOnly,
            [](const Folder& f, const QString&) {
#ifdef Q_OS_UNIX
                // The FIFO's name has no .xml ending, so the list shows the link b.xml and not the
                // pipe itself. The message must name the link too.
                makeFifo(path(f, "pipe"));
                makeLink(path(f, "pipe"), path(f, "b.xml"));
#endif
            },
            nullptr,
            {kInvalid + QStringLiteral("%D/b.xml: não é um arquivo comum (é um pipe (FIFO))")},
            "1",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")}};
}

IntakeCase fileSwappedForFifo() {
    return {"fileSwappedForFifoAfterListingIsCaught",
            posixOnly,
            [](const Folder& f, const QString&) { f.write(QStringLiteral("b.xml"), goodDocument(2)); },
            [](const Folder& f) {
#ifdef Q_OS_UNIX
                // When the folder is listed, b.xml is still an ordinary file, so a type check made
                // at that moment would pass. The old file must go first, since mkfifo fails on a
                // name that exists.
                QFile::remove(path(f, "b.xml"));
                makeFifo(path(f, "b.xml"));
#endif
            },
            {kInvalid + QStringLiteral("%D/b.xml: não é um arquivo comum (é um pipe (FIFO))")},
            "1",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")}};
}

IntakeCase sparseFile() {
    return {"sparseTwoGigabyteFileIsTooLarge",
            nullptr,
            [](const Folder& f, const QString&) {
                QFile big(path(f, "b.xml"));
                ASSERT_TRUE(big.open(QIODevice::WriteOnly));
                // resize sets the length without writing data, so the file takes little disk where
                // sparse files are supported. The LL suffix matters: 2 * 1024 * 1024 * 1024 is
                // 2147483648, one more than a 32-bit int holds.
                ASSERT_TRUE(big.resize(2LL * 1024 * 1024 * 1024));
            },
            nullptr,
            {kInvalid + QStringLiteral("%D/b.xml: tem mais de 64 MB, o limite de um arquivo de documento")},
            "1",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")}};
}

IntakeCase sizeSetting() {
    return {"sizeLimitFromTheSettings",
            nullptr,
            [](const Folder& f, const QString& home) {
                IniFile(QDir(home).filePath(QStringLiteral("Conf.ini")))
                    .WriteString(QStringLiteral("NFE"), QStringLiteral("TAMANHO_MAX_XML_MB"), QStringLiteral("1"));
                QByteArray bytes = goodDocument(2);
                // Spaces after the root element keep the XML well formed, so size alone decides.
                // b.xml gets 1048577 bytes, one past 1 MB, and is refused; c.xml is one byte
                // shorter, exactly 1048576, and is read. The limit itself is therefore still
                // allowed, and the count is 2: a.xml and c.xml.
                bytes += QByteArray(1024 * 1024 + 1 - bytes.size(), ' ');
                f.write(QStringLiteral("b.xml"), bytes);
                f.write(QStringLiteral("c.xml"), bytes.chopped(1));
            },
            nullptr,
            {kInvalid + QStringLiteral("%D/b.xml: tem mais de 1 MB, o limite de um arquivo de documento")},
            "2",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("c.xml")}};
}

IntakeCase unusableSizeSetting() {
    return {"unusableSizeSettingNamesTheKeyAndKeepsTheDefault",
            nullptr,
            [](const Folder& f, const QString& home) {
                // 0 lies just below the accepted range of 1 to 128. The scan warns once about the
                // key and goes on with 64 MB, so both documents are still read.
                IniFile(QDir(home).filePath(QStringLiteral("Conf.ini")))
                    .WriteString(QStringLiteral("NFE"), QStringLiteral("TAMANHO_MAX_XML_MB"), QStringLiteral("0"));
                f.write(QStringLiteral("b.xml"), goodDocument(2));
            },
            nullptr,
            {QStringLiteral("Conf.ini: [NFE] TAMANHO_MAX_XML_MB=0 não é um número inteiro de megabytes de 1 a 128; "
                            "vale o limite de 64 MB.")},
            "2",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")}};
}

// A size whose parse the memory budget could not honour (24 times the document) is refused too.
IntakeCase sizeSettingPastTheBudget() {
    return {"sizeSettingPastTheMemoryBudgetNamesTheKeyAndKeepsTheDefault",
            nullptr,
            [](const Folder& f, const QString& home) {
                // 1024 is a proper whole number but lies above 128. At 24 times the document, 128
                // MB already means a budget of 3072 MB, and 1024 MB would need 24576 MB.
                IniFile(QDir(home).filePath(QStringLiteral("Conf.ini")))
                    .WriteString(QStringLiteral("NFE"), QStringLiteral("TAMANHO_MAX_XML_MB"), QStringLiteral("1024"));
                f.write(QStringLiteral("b.xml"), goodDocument(2));
            },
            nullptr,
            {QStringLiteral("Conf.ini: [NFE] TAMANHO_MAX_XML_MB=1024 não é um número inteiro de megabytes de 1 a "
                            "128; vale o limite de 64 MB.")},
            "2",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")}};
}

IntakeCase windows1252Name() {
    return {"nameInvalidInTheSystemEncodingIsListedAndRead",
            posixOnly,
            [](const Folder& f, const QString&) {
                // "Relatório.xml" written by a Windows-1252 system: the byte F3 is not valid UTF-8.
                std::ofstream out(std::filesystem::path(QFile::encodeName(f.path()).toStdString()) /
                                      std::filesystem::path(std::string("Relat\xF3rio.xml")),
                                  std::ios::binary);
                // The document is an ordinary one, so the name is the only obstacle. The list must
                // show the byte F3 as "ó", and the file must still be opened by its stored bytes:
                // no message, and a count of 2.
                const QByteArray bytes = goodDocument(2);
                out.write(bytes.constData(), bytes.size());
            },
            nullptr,
            {},
            "2",
            {QStringLiteral("a.xml"), QString::fromUtf8("Relatório.xml")}};
}

IntakeCase unreadableFile() {
    return {"fileRefusedByPermissionsIsNamed",
            refusedReadsPossible,
            [](const Folder& f, const QString& home) {
                f.write(QStringLiteral("b.xml"), goodDocument(2));
#ifdef Q_OS_UNIX
                // Mode 0 takes the read right from owner, group and others alike, so it holds both
                // for a tester who owns the file and for the user id that replaces root's.
                ASSERT_EQ(chmod(QFile::encodeName(path(f, "b.xml")).constData(), 0), 0);
                // The folders themselves stay open to an ordinary user.
                ASSERT_EQ(chmod(QFile::encodeName(f.path()).constData(), 0755), 0);
                // The scan runs under the changed id, and a home folder closed to others would add
                // failures that have nothing to do with b.xml.
                ASSERT_EQ(chmod(QFile::encodeName(home).constData(), 0755), 0);
#else
                Q_UNUSED(home);
#endif
            },
            nullptr,
            {kInvalid + QStringLiteral("%D/b.xml: não pôde ser aberto (Permission denied)")},
            "1",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml")},
            true};
}

// The files share one cause, so they are gathered in a single message with a count and one path
// per line, instead of three messages.
IntakeCase removedFolder() {
    return {"folderRemovedBeforeTheScanGivesOneMessage",
            nullptr,
            [](const Folder& f, const QString&) {
                f.write(QStringLiteral("b.xml"), goodDocument(2));
                f.write(QStringLiteral("c.xml"), goodDocument(3));
            },
            [](const Folder& f) { QDir(f.path()).removeRecursively(); },
            {kInvalid + QStringLiteral("3 arquivos pelo mesmo motivo: não pôde ser aberto (No such file or "
                                       "directory)\n%D/a.xml\n%D/b.xml\n%D/c.xml")},
            "0",
            {QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("c.xml")}};
}

IntakeCase manyFilesRemoved() {
    QStringList listed{QStringLiteral("a.xml")};
    QString named = QStringLiteral("%D/a.xml");
    for (int i = 1; i <= 11; ++i) {
        // The numbers are padded to two digits so that order by name equals order by number.
        // Without padding, n10 and n11 would sort before n2 and the expected list would not match.
        listed << QStringLiteral("n%1.xml").arg(i, 2, 10, QLatin1Char('0'));
        // A message names at most ten files: a.xml and n01 to n09. Of the 12 listed files, n10 and
        // n11 remain, hence "(e mais 2)".
        if (i <= 9)
            named += QStringLiteral("\n%D/") + listed.last();
    }
    return {"removedFolderNamesTheFirstFilesAndCountsTheRest",
            nullptr,
            [listed](const Folder& f, const QString&) {
                for (const QString& name : listed.mid(1))
                    f.write(name, goodDocument(2));
            },
            [](const Folder& f) { QDir(f.path()).removeRecursively(); },
            {kInvalid +
             QStringLiteral("12 arquivos pelo mesmo motivo: não pôde ser aberto (No such file or directory)\n") +
             named + QStringLiteral("\n(e mais 2)")},
            "0",
            listed};
}

// Named in test listings by its name alone.
void PrintTo(const IntakeCase& c, std::ostream* os) {
    *os << c.name;
}

class FolderIntake : public ::testing::TestWithParam<IntakeCase> {};

} // namespace

// The order of steps matters: the files and Conf.ini are written first, setFolder lists the
// folder, afterListing may change it, and only then is it scanned. Listing and scanning are
// separate calls so that a case can act between them.
TEST_P(FolderIntake, EveryFileIsReadOrReportedOnce) {
    const IntakeCase& c = GetParam();
    if (c.requirement)
        if (const auto why = c.requirement())
            GTEST_SKIP() << *why;
    PageFixture f;
    f.page.input.ScanThreads = 1; // the calling thread reads, so the user-id change of a case applies
    Folder folder;
    folder.write(QStringLiteral("a.xml"), goodDocument(1));
    c.write(folder, f.home());
    f.page.setFolder(folder.path());
    EXPECT_EQ(f.page.view.FileListBox1.Items().join(QLatin1Char('|')).toStdString(),
              c.listed.join(QLatin1Char('|')).toStdString());
    if (c.afterListing)
        c.afterListing(folder);
    {
        // The changed user id lasts just for this block. It must be back before the clean-up
        // below, which an ordinary user may not be allowed to do in root's folders.
        std::optional<OrdinaryUser> user;
        if (c.ordinaryUser)
            user.emplace();
        f.page.Alimentar_Tabela_XML(QStringLiteral("Aguarde, alimentando tabela"));
    }
    QStringList expected;
    for (const QString& m : c.messages)
        expected << QString(m).replace(QStringLiteral("%D"), QDir::toNativeSeparators(folder.path()));
    const QString separator = QStringLiteral("\n----\n");
    // Comparing the joined texts checks number, order and wording at once: a lost, repeated or
    // extra message makes the strings differ.
    EXPECT_EQ(f.messages().join(separator).toStdString(), expected.join(separator).toStdString());
    EXPECT_EQ(f.page.view.LBContXML.Caption, QString::fromLatin1(c.documentsRead));
    // The grid is sized by the listed files, not by the documents read. Two listed files give 4
    // rows even when one is refused, and the removed folder with three gives 5.
    EXPECT_EQ(f.page.view.StringGrid1.RowCount(), c.listed.size() + 2);
    EXPECT_TRUE(f.page.view.CurrentFile.isEmpty());
    // Removed by their stored names (Qt cannot remove a name that is not valid text); the folder
    // is left empty for its owner.
    std::error_code ignored;
    std::filesystem::remove_all(nativefile::fromText(folder.path()), ignored);
    // remove_all deletes the folder itself, and two cases removed it earlier, so it is created
    // again for the Folder object that still owns it.
    QDir().mkpath(folder.path());
}

// The case names become part of the test names, so each must be unique and made of ASCII letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Hostile, FolderIntake,
                         ::testing::Values(deviceLink(), fifo(), linkToFifo(), fileSwappedForFifo(), sparseFile(),
                                           sizeSetting(), unusableSizeSetting(), sizeSettingPastTheBudget(),
                                           windows1252Name(), unreadableFile(), removedFolder(), manyFilesRemoved()),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct OverflowCase {
    const char* name;
    std::vector<QByteArray> documents; // b.xml, c.xml ... beside a.xml
    // The file whose amount passes the limit, which the error has to name.
    const char* stoppedAt;
};

// vNF is set apart from the item's values, so a case can push one sum over the limit while the
// others stay small.
Doc oneItem(int nNF, const char* vProd, const char* vDesc, const char* vNF) {
    Doc d;
    d.nNF = nNF;
    d.items = {{"5102", vProd, vDesc}};
    d.vProd = QString::fromLatin1(vProd);
    d.vDesc = QString::fromLatin1(vDesc);
    d.vNF = QString::fromLatin1(vNF);
    return d;
}

// Named in test listings by its name alone.
void PrintTo(const OverflowCase& c, std::ostream* os) {
    *os << c.name;
}

class AmountOverflowStops : public ::testing::TestWithParam<OverflowCase> {};

} // namespace

TEST_P(AmountOverflowStops, TheScanWithAnErrorNamingTheFile) {
    const OverflowCase& c = GetParam();
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), goodDocument(1));
    // A writable array rather than a pointer to a literal, because the loop raises its first
    // letter: b.xml, c.xml and so on.
    char name[] = "b.xml";
    for (const QByteArray& doc : c.documents) {
        folder.write(QString::fromLatin1(name), doc);
        ++name[0];
    }
    try {
        f.scan(folder.path());
        FAIL() << "no error";
    } catch (const AmountOverflow& e) {
        EXPECT_TRUE(e.message().startsWith(QDir::toNativeSeparators(path(folder, c.stoppedAt)) +
                                           QStringLiteral(": Valor fora do limite: ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("A leitura da pasta parou; os totais estão incompletos.")));
    }
    // The labels keep the values the scan starts with.
    EXPECT_EQ(f.page.view.LBContXML.Caption, QStringLiteral("0"));
    // The 10.00 of a.xml was read before the stop, yet the label stays at 0,00: a partial sum must
    // not pass for a total.
    EXPECT_EQ(f.page.view.LBTotNFCe.Caption, QStringLiteral("0,00"));
    EXPECT_TRUE(f.page.view.CurrentFile.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Sums, AmountOverflowStops,
    ::testing::Values(OverflowCase{"documentTotalsBeyondTheLargestAmount",
                                   {nfceXml(oneItem(2, "1.00", "0.00", "500000000000000.00")),
                                    nfceXml(oneItem(3, "1.00", "0.00", "500000000000000.00"))},
                                   "c.xml"},
                      OverflowCase{"itemNetValueBeyondTheLargestAmount",
                                   {nfceXml(oneItem(2, "900000000000000.00", "-900000000000000.00", "1.00"))},
                                   "b.xml"},
                      OverflowCase{"bucketBeyondTheLargestAmount",
                                   {[] {
                                       // A vNF of 1.00 keeps the document total small, so the sum
                                       // for 5102 overflows instead: its two items alone make
                                       // 1000000000000000.00.
                                       Doc d = oneItem(2, "500000000000000.00", "0.00", "1.00");
                                       d.items.push_back({"5102", "500000000000000.00"});
                                       return nfceXml(d);
                                   }()},
                                   "b.xml"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AmountOverflowStops, TheRunWithTheGeneralErrorDisplay) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(oneItem(1, "1.00", "0.00", "500000000000000.00")));
    folder.write(QStringLiteral("b.xml"), nfceXml(oneItem(2, "1.00", "0.00", "500000000000000.00")));
    f.page.setFolder(folder.path());
    // Unlike the scan called directly, the button's run lets no exception out. The overflow
    // arrives at the host as one error text, and RunCompleted stays false.
    f.page.Button3Click(); // stops before it reads any database
    const auto errors = f.host.Texts(HeadlessHost::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("b.xml: Valor fora do limite"))) << errors[0].toStdString();
    EXPECT_FALSE(f.page.view.RunCompleted);
}
