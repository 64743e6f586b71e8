// "Limpar", "Gerar CSV" and the comparison grid's colours, headless.
#include "tests/nfce/NfceTestSupport.h"

#include "tests/support/OrdinaryUser.h"
#include "util/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nfcetest;

namespace {

// A file that can't be opened reads as an empty array, so a missing export fails the comparison
// with the expected bytes and needs no check of its own. Without QIODevice::Text the CRLF line
// ends are compared as they stand on disk.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One item under 5102 carries the whole document, so its value and discount equal the document's
// totals. The net is not computed: the caller must pass vNF as vProd less vDesc, as in 1234.50 -
// 0.50 = 1234.00.
Doc doc(int nNF, Text vProd, Text vDesc, Text vNF) {
    Doc d;
    d.nNF = nNF;
    d.items = {Item("5102", vProd, vDesc)};
    d.vProd = vProd;
    d.vDesc = vDesc;
    d.vNF = vNF;
    return d;
}

} // namespace

TEST(GerarCsv, AfterLimparHoldsTheHeaderAndOneEmptyLine) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(1, "10.00", "0.00", "10.00")));
    f.scan(folder.path());
    f.page.SpeedButton2Click();
    f.page.Button2Click();
    EXPECT_TRUE(f.messages().isEmpty());
    // Four semicolons separate five empty cells: the cleared grid still has one blank row under
    // its heading, and that row is exported too.
    EXPECT_EQ(readFile(paths::csvExport()), QByteArray("Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n;;;;\r\n"));
}

TEST(GerarCsv, AfterAScanWritesEveryRowInWindows1252) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(12, "1234.50", "0.50", "1234.00")));
    folder.write(QStringLiteral("b.xml"), nfceXml(doc(345, "9.90", "0.00", "9.90")));
    f.scan(folder.path());
    // Column first, then row. Row 0 is the heading and row 1 the document numbered 12, so this
    // overwrites the date of number 345.
    f.page.view.StringGrid1.SetCell(0, 2, QStringLiteral("São")); // a character of the code page
    f.page.Button2Click();
    // Numbers are padded to nine digits and amounts right-aligned to twelve characters. "ã" must
    // come out as the single byte E3, where UTF-8 would give two. The escape ends at "o" because
    // that is no hex digit; a letter from a to f there would be read as part of it.
    const QByteArray expected = "Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n"
                                "05/03/2026;000000012;     1234,50;        0,50;     1234,00\r\n"
                                "S\xE3o;000000345;        9,90;        0,00;        9,90\r\n"
                                ";;;;\r\n";
    EXPECT_EQ(readFile(paths::csvExport()), expected);
}

// The file stays byte for byte as before on ordinary rows; a text that would reach a spreadsheet
// as a formula or shift its columns is guarded and quoted.
TEST(GerarCsv, AHostileTextIsGuardedAndQuotedTheOrdinaryRowsStayAsTheyWere) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(12, "1234.50", "0.50", "1234.00")));
    folder.write(QStringLiteral("b.xml"), nfceXml(doc(345, "9.90", "0.00", "9.90")));
    f.scan(folder.path());
    // The text starts with "=", holds quotes and holds the column separator, so one cell exercises
    // the guard and the quoting. The result gets an apostrophe in front, each inner quote doubled
    // and a quote around the whole, apostrophe included; the other row keeps its unquoted form.
    f.page.view.StringGrid1.SetCell(0, 2, QStringLiteral("=HYPERLINK(\"x\";1)"));
    f.page.Button2Click();
    const QByteArray expected = "Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n"
                                "05/03/2026;000000012;     1234,50;        0,50;     1234,00\r\n"
                                "\"'=HYPERLINK(\"\"x\"\";1)\";000000345;        9,90;        0,00;        9,90\r\n"
                                ";;;;\r\n";
    EXPECT_EQ(readFile(paths::csvExport()), expected);
}

TEST(GerarCsv, UnwritableLocationGoesToTheGeneralErrorDisplay) {
    PageFixture f;
    // Opening a folder for writing fails for root as well, so the test gives the same result
    // whoever runs it.
    QDir(f.home()).mkdir(QStringLiteral("NFCe.csv")); // a folder where the file should be
    f.page.Button2Click();
    // An assertion that stops the test, as the next line indexes the first error.
    ASSERT_EQ(f.host.Texts(HeadlessHost::Kind::Error).size(), 1u);
    EXPECT_TRUE(f.host.Texts(HeadlessHost::Kind::Error)[0].contains(QStringLiteral("NFCe.csv")));
}

TEST(GerarCsv, ReplacesTheOldFile) {
    PageFixture f;
    {
        // The inner block closes the file before the export runs. 5000 bytes are far more than the
        // new content, so a write that did not truncate would leave a tail of "x" behind.
        QFile old(paths::csvExport());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    f.page.Button2Click();
    EXPECT_EQ(readFile(paths::csvExport()), QByteArray("Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n;;;;\r\n"));
}

#ifndef Q_OS_WIN
// Making a new file and renaming it over the old one needs write access to the folder. With the
// folder at r-x, only writing into the existing file can succeed.
TEST(GerarCsv, AReadOnlyFolderHoldingAWritableFileIsWrittenInPlace) {
    PageFixture f;
    {
        QFile old(paths::csvExport());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    // Qt keeps these flags as hex digits in the order owner, user, group, other, hence 0x6666 and
    // not an octal mode. The file had to be created first, since the folder accepts no new entry
    // after the next line.
    QFile::setPermissions(paths::csvExport(), QFileDevice::Permissions(0x6666)); // rw for all
    QFile::setPermissions(f.home(), QFileDevice::Permissions(0x5555));           // r-x for all
    {
        // The object lives for the click alone. Root passes permission bits by, so with root's
        // rights the read-only folder would not hinder anything and the test would prove nothing.
        testsupport::ActAsOrdinaryUser actor;
        f.page.Button2Click();
    }
    // Write access returns to the folder, without which its entries could not be removed
    // afterwards.
    QFile::setPermissions(f.home(), QFileDevice::Permissions(0x7755));
    for (const QString& error : f.host.Texts(HeadlessHost::Kind::Error))
        ADD_FAILURE() << error.toStdString();
    EXPECT_EQ(readFile(paths::csvExport()), QByteArray("Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n;;;;\r\n"));
    // One entry with this prefix means that no helper file named after the export was left beside
    // it.
    EXPECT_EQ(QDir(f.home()).entryList({QStringLiteral("NFCe*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("NFCe.csv")});
}

// Another user replaced NFCe.csv by a link to a file of someone else: "Gerar CSV" says why it
// wrote nothing, and that file is not touched.
TEST(GerarCsv, ALinkPlantedAtTheFilesNameIsRefused) {
    PageFixture f;
    QTemporaryDir other;
    // The target lives in a folder of its own, so a change to it can only come through the link.
    const QString target = other.filePath(QStringLiteral("root-only"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    ASSERT_TRUE(QFile::link(target, paths::csvExport()));
    f.page.Button2Click();
    ASSERT_EQ(f.host.Texts(HeadlessHost::Kind::Error).size(), 1u);
    const QString error = f.host.Texts(HeadlessHost::Kind::Error)[0];
    EXPECT_TRUE(error.contains(QStringLiteral("NFCe.csv"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("link simbólico"))) << error.toStdString();
    // Opening the link for writing would have truncated the target, so its old content shows that
    // the link was not followed.
    EXPECT_EQ(readFile(target), QByteArray("secret"));
}

TEST(GerarCsv, AReplacedFileKeepsItsPermissionsAndOwner) {
    PageFixture f;
    {
        QFile old(paths::csvExport());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    // Group may read and others get nothing, which differs from the usual default for new files; a
    // replacement made with default rights would therefore be noticeable.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                       QFileDevice::WriteUser | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(paths::csvExport(), perms));
    testsupport::giveToOrdinaryUser(paths::csvExport());
    const QFileInfo before(paths::csvExport());
    f.page.Button2Click();
    const QFileInfo after(paths::csvExport());
    EXPECT_EQ(readFile(paths::csvExport()), QByteArray("Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n;;;;\r\n"));
    EXPECT_EQ(after.permissions(), before.permissions());
    EXPECT_EQ(after.ownerId(), before.ownerId());
    EXPECT_EQ(after.groupId(), before.groupId());
    // Giving a file to another user generally takes root's rights, so the fixed owner id is
    // expected only then.
    if (testsupport::runningAsRoot()) {
        EXPECT_EQ(after.ownerId(), testsupport::OrdinaryUserId) << "a file replaced by root keeps its owner";
    }
}
#endif

TEST(Limpar, ResetsGridsCountsAndLogButKeepsBucketLabels) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(1, "10.00", "1.00", "9.00")));
    folder.write(QStringLiteral("b.xml"), nfceXml(doc(2, "10.00", "1.00", "9.00")));
    f.scan(folder.path());
    // The scan fills only the document side, so the comparison grid, log and two totals get values
    // by hand; otherwise their reset could pass on fields that were empty anyway.
    f.page.view.StringGrid2.SetRowCount(6);
    f.page.view.StringGrid2.SetCell(3, 4, QStringLiteral("x"));
    f.page.view.Memo1 << QStringLiteral("line");
    f.page.view.LBTotalLivroSaida.Caption = QStringLiteral("5,00");
    f.page.view.LBToltalNFCe.Caption = QStringLiteral("7,00");
    f.page.SpeedButton2Click();
    EXPECT_EQ(f.page.view.StringGrid1.RowCount(), 2);
    EXPECT_EQ(f.page.view.StringGrid2.RowCount(), 2);
    EXPECT_EQ(f.xmlRow(1), QString(12, QLatin1Char(';')));
    EXPECT_EQ(f.page.view.StringGrid1.Cells(0, 0), QStringLiteral("Data Aut."));
    EXPECT_TRUE(f.page.view.Memo1.isEmpty());
    EXPECT_EQ(f.page.view.LBContXML.Caption, QStringLiteral("0"));
    EXPECT_EQ(f.page.view.LBTotNFCe.Caption, QStringLiteral("0,00"));
    EXPECT_EQ(f.page.view.LBTotalLivroSaida.Caption, QStringLiteral("0,00"));
    // The sums behind the captions are checked as well, since a caption could read zero over a sum
    // that was kept.
    EXPECT_EQ(f.page.values().ContXML, Amount());
    EXPECT_EQ(f.page.values().vVrNFCe, Amount());
    // Left alone by "Limpar".
    EXPECT_EQ(f.page.view.Lbdesc.Caption, QStringLiteral("2,00"));
    // Two documents of 10.00 - 1.00 give 18,00 here and 2,00 for the discounts above.
    EXPECT_EQ(f.page.view.LBTot_5102.Caption, QStringLiteral("18,00"));
    EXPECT_EQ(f.page.view.LBToltalNFCe.Caption, QStringLiteral("7,00"));
    EXPECT_EQ(f.page.view.FileListBox1.Count(), 2);
}

// A cell and its state, followed by the expected style. `rgb` counts only when `fill` is true.
struct ColourCase {
    int col;
    const char* text;
    bool fixed, selected;
    bool fill;
    unsigned rgb;
    bool white;
};

class ColourRule : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourRule, BrushAndFont) {
    const ColourCase& c = GetParam();
    const CellStyle s = StringGrid2DrawCell(c.col, QString::fromUtf8(c.text), CellState{c.fixed, c.selected, false});
    EXPECT_EQ(s.fillBrush, c.fill);
    // Without a fill the brush colour is left open, so the 0 in those cases is a filler and not an
    // expected black.
    if (c.fill) {
        EXPECT_EQ(s.brushRgb, c.rgb);
    }
    EXPECT_EQ(s.whiteFont, c.white);
}

// The cases fix an order of precedence: the exact mark "<- DIF" in column 17 beats selection, and
// selection beats the colour of a side. Columns 0 and 7 are the tested edges of the green side, 9
// and 15 those of the blue one, with 8 and 16 between and after them.
INSTANTIATE_TEST_SUITE_P(
    StringGrid2, ColourRule,
    ::testing::Values(ColourCase{17, "<- DIF", false, false, true, 0xFF0000, true}, // difference: white on red
                      ColourCase{17, "<- DIF", false, true, true, 0xFF0000, true},  // selected stays red
                      ColourCase{17, "DIF", false, false, false, 0, false},         // other text: grid's own
                      ColourCase{16, "<- DIF", false, false, false, 0, false},      // only column 17 is marked
                      ColourCase{17, "DIF", true, false, true, 0xC0C0C0, false},    // header: silver
                      ColourCase{8, "", true, false, true, 0xC0C0C0, false},        // header of the separator
                      ColourCase{0, "123", false, false, true, 0xC0DCC0, false},    // database side: green
                      ColourCase{7, "10,00", false, false, true, 0xC0DCC0, false},
                      ColourCase{9, "000000123", false, false, true, 0xA6CAF0, false}, // XML side: blue
                      ColourCase{15, "10,00", false, false, true, 0xA6CAF0, false},
                      ColourCase{8, "", false, false, false, 0, false}, // separators keep the brush
                      ColourCase{16, "1,00", false, false, false, 0, false},
                      ColourCase{3, "5405", false, true, false, 0, false}, // selected: selection colour
                      ColourCase{12, "5405", false, true, false, 0, false}));
