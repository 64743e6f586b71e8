// The folder scan of the NFC-e page, headless: one row per file, buckets, labels and messages.
#include "tests/nfce/NfceTestSupport.h"

#include "nfce/NfceFileReader.h"
#include "util/IniFile.h"
#include "util/Paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace nfcetest;

namespace {

// The folder of the NFC-e files as the settings keep it.
void storeFolder(const QString& folder) {
    // Call this after a PageFixture exists, because the fixture supplies the fresh settings folder
    // that holds Conf.ini.
    IniFile(paths::confIni()).WriteString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"), folder);
}

QString storedFolder() {
    return IniFile(paths::confIni()).ReadString(QStringLiteral("NFE"), QStringLiteral("CAMINHOIMP_NFCe"));
}

// An amount cell: the text right-aligned in 12 characters.
QString cell(const Text& amount) {
    // Padding goes on the left and longer text is not cut: "15,00" gets seven leading spaces,
    // "1234,50" gets five.
    return QStringLiteral("%1").arg(amount.s, 12);
}

// Builds the thirteen cells of one grid row in column order, in the form xmlRow() returns. Columns
// 6 to 8 stay empty. The three document amounts are padded by cell(), but the bucket amounts in
// columns 10 and 12 are compared unpadded, so pass them exactly as the grid shows them.
QString row(Text date, int nNF, Text vProd, Text vDesc, Text vNF, Text m5102, Text v5102, Text m5405, Text v5405) {
    return QStringList{date,        QString::number(nNF).rightJustified(9, QLatin1Char('0')),
                       cell(vProd), cell(vDesc),
                       cell(vNF),   keyOf(nNF),
                       QString(),   QString(),
                       QString(),   m5102,
                       v5102,       m5405,
                       v5405}
        .join(QLatin1Char(';'));
}

// Twelve separators join thirteen empty cells, which is how xmlRow() renders a row with nothing in
// it.
const QString kEmptyRow = QString(12, QLatin1Char(';'));

// The totals are passed in and not added up from the items, so a case must keep them consistent
// itself. The receipt time keeps the default of Doc, 2026-03-05, which is why the expected rows
// start with 05/03/2026.
Doc doc(int nNF, std::vector<Item> items, Text vProd, Text vDesc, Text vNF) {
    Doc d;
    d.nNF = nNF;
    d.items = std::move(items);
    d.vProd = vProd;
    d.vDesc = vDesc;
    d.vNF = vNF;
    return d;
}

// The name becomes the suffix of the generated test name, so it must be unique within the suite
// and made of letters and digits. tot5102 and tot5405 are the label texts, which read "0,00" where
// the matching grid cell is empty.
struct OneDocumentCase {
    const char* name;
    Doc document;
    QString expectedRow;
    Text tot5102, tot5405;
};

class OneDocument : public ::testing::TestWithParam<OneDocumentCase> {};

} // namespace

// Even without files the grid has two rows, the header and one blank. With n files the first scan
// gives n + 2 rows, the last of them blank, and the other tests count on that.
TEST(FolderScan, EmptyFolderGivesNoRowsAndZeroLabels) {
    PageFixture f;
    Folder folder;
    f.scan(folder.path());
    EXPECT_EQ(f.page.view.StringGrid1.RowCount(), 2);
    EXPECT_EQ(f.xmlRow(1), kEmptyRow);
    EXPECT_EQ(f.page.view.LBContXML.Caption, QStringLiteral("0"));
    EXPECT_EQ(f.page.view.LBTotNFCe.Caption, QStringLiteral("0,00"));
    EXPECT_EQ(f.page.view.Lbdesc.Caption, QStringLiteral("0,00"));
    EXPECT_EQ(f.page.view.LBTot_5102.Caption, QStringLiteral("0,00"));
    EXPECT_EQ(f.page.view.LBTot_5405.Caption, QStringLiteral("0,00"));
    EXPECT_TRUE(f.messages().isEmpty());
}

// With a single document the bucket labels must equal that document's own bucket sums. Row 2 is
// the trailing blank row, hence the row count of 3.
TEST_P(OneDocument, FillsRowOneAndTheLabels) {
    const OneDocumentCase& c = GetParam();
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("doc.xml"), nfceXml(c.document));
    f.scan(folder.path());
    EXPECT_EQ(f.xmlRow(1), c.expectedRow);
    EXPECT_EQ(f.xmlRow(2), kEmptyRow);
    EXPECT_EQ(f.page.view.StringGrid1.RowCount(), 3);
    EXPECT_EQ(f.page.view.LBContXML.Caption, QStringLiteral("1"));
    EXPECT_EQ(f.page.view.LBTot_5102.Caption, c.tot5102.s);
    EXPECT_EQ(f.page.view.LBTot_5405.Caption, c.tot5405.s);
    EXPECT_TRUE(f.messages().isEmpty());
}

// A bucket adds vProd minus vDesc per item, with 5101 and 5102 in one bucket and 5405 in the
// other. Document 101 gives (10.00 - 0.50) + 5.00 = 14,50. In 102 the 5949 item lands in neither
// bucket. In 104, 5.00 - 5.00 leaves the marker 5102 with an empty amount. In 106 each 1.004 is
// rounded to 1.00 first, giving 3,00; adding first would give 3.012 and so 3,01.
INSTANTIATE_TEST_SUITE_P(
    Buckets, OneDocument,
    ::testing::Values(
        OneDocumentCase{"only5101CountsAs5102",
                        doc(101, {{"5101", "10.00", "0.50"}, {"5101", "5.00"}}, "15.00", "0.50", "14.50"),
                        row("05/03/2026", 101, "15,00", "0,50", "14,50", "5102", "14,50", "", ""), "14,50", "0,00"},
        OneDocumentCase{
            "bothBucketsAndAnotherCfop",
            doc(102, {{"5102", "20.00", "1.00"}, {"5405", "8.00"}, {"5949", "3.00"}}, "31.00", "1.00", "30.00"),
            row("05/03/2026", 102, "31,00", "1,00", "30,00", "5102", "19,00", "5405", "8,00"), "19,00", "8,00"},
        OneDocumentCase{"otherCfopsOnlyLeaveTheBucketColumnsEmpty",
                        doc(103, {{"5949", "3.00"}, {"6102", "2.00"}}, "5.00", "0.00", "5.00"),
                        row("05/03/2026", 103, "5,00", "0,00", "5,00", "", "", "", ""), "0,00", "0,00"},
        OneDocumentCase{"bucketNettingToZeroKeepsItsMarkerOnly",
                        doc(104, {{"5102", "5.00", "5.00"}, {"5405", "4.00"}}, "9.00", "5.00", "4.00"),
                        row("05/03/2026", 104, "9,00", "5,00", "4,00", "5102", "", "5405", "4,00"), "0,00", "4,00"},
        OneDocumentCase{
            "thousandsSeparatorOnlyInTheBucket", doc(105, {{"5102", "1234.50"}}, "1234.50", "0.00", "1234.50"),
            row("05/03/2026", 105, "1234,50", "0,00", "1234,50", "5102", "1.234,50", "", ""), "1.234,50", "0,00"},
        OneDocumentCase{"itemNetValuesRoundedToTwoDecimalsBeforeAdding",
                        doc(106, {{"5102", "1.004"}, {"5102", "1.004"}, {"5102", "1.004"}, {"5405", "2.006"}}, "5.02",
                            "0.00", "5.02"),
                        row("05/03/2026", 106, "5,02", "0,00", "5,02", "5102", "3,00", "5405", "2,01"), "3,00",
                        "2,01"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two labels are formatted differently for the same amount: the document total has no
// thousands separator, the bucket total has one.
TEST(FolderScan, ThousandsInTotalsLabel) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("doc.xml"), nfceXml(doc(105, {{"5102", "1234.50"}}, "1234.50", "0.00", "1234.50")));
    f.scan(folder.path());
    EXPECT_EQ(f.page.view.LBTotNFCe.Caption, QStringLiteral("1234,50"));
    EXPECT_EQ(f.page.view.LBTot_5102.Caption, QStringLiteral("1.234,50"));
}

// The bytes in middle are written as b.xml between two good documents; messages is the full list
// of texts the scan may show, in order.
struct MiddleFileCase {
    const char* name;
    QByteArray middle;
    QStringList messages;
};

class MiddleFile : public ::testing::TestWithParam<MiddleFileCase> {};

// A file that yields no document still uses up its row, so the third file lands in row 3 and not
// in row 2. The count and the sums cover the two good documents alone: 9.00 + 20.00 = 29,00 for
// the notes and 1.00 + 0.00 = 1,00 for the discounts.
TEST_P(MiddleFile, LeavesRowTwoEmptyAndTheScanGoesOn) {
    const MiddleFileCase& c = GetParam();
    PageFixture f;
    Folder folder;
    // The names a, b and c fix the row order, because the file list is sorted by name.
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(1, {{"5102", "10.00", "1.00"}}, "10.00", "1.00", "9.00")));
    folder.write(QStringLiteral("b.xml"), c.middle);
    folder.write(QStringLiteral("c.xml"), nfceXml(doc(3, {{"5405", "20.00"}}, "20.00", "0.00", "20.00")));
    f.scan(folder.path());
    EXPECT_EQ(f.messages(), c.messages);
    EXPECT_EQ(f.xmlRow(1), row("05/03/2026", 1, "10,00", "1,00", "9,00", "5102", "9,00", "", ""));
    EXPECT_EQ(f.xmlRow(2), kEmptyRow);
    EXPECT_EQ(f.xmlRow(3), row("05/03/2026", 3, "20,00", "0,00", "20,00", "", "", "5405", "20,00"));
    EXPECT_EQ(f.page.view.LBContXML.Caption, QStringLiteral("2"));
    EXPECT_EQ(f.page.view.LBTotNFCe.Caption, QStringLiteral("29,00"));
    EXPECT_EQ(f.page.view.Lbdesc.Caption, QStringLiteral("1,00"));
    EXPECT_EQ(f.page.view.LBTot_5102.Caption, QStringLiteral("9,00"));
    EXPECT_EQ(f.page.view.LBTot_5405.Caption, QStringLiteral("20,00"));
}

// The first case closes NFe while ide and infNFe are still open, so it is not well-formed. The
// event is well-formed but holds no document, and is passed over silently. The TXT case has month
// 13 in its issue date.
INSTANTIATE_TEST_SUITE_P(
    Files, MiddleFile,
    ::testing::Values(MiddleFileCase{"brokenXmlGivesOneMessage",
                                     "<?xml version=\"1.0\"?><NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><ide></NFe>",
                                     {QStringLiteral("Arquivo NFe Inválido")}},
                      MiddleFileCase{"eventXmlGivesNoMessage", eventXml(), {}},
                      // A conversion error of the TXT reader no longer ends the scan: the file counts as unreadable.
                      MiddleFileCase{"txtWithBadDateIsAnUnreadableFile",
                                     nfceTxt(doc(2, {{"5102", "7.00"}}, "7.00", "0.00", "7.00"),
                                             QStringLiteral("2026-13-05T10:00:00-03:00")),
                                     {QStringLiteral("Arquivo NFe Inválido")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both files end in .xml, yet the second holds the TXT layout, so the reader has to tell the
// layouts apart by content. Its 5101 item goes to the 5102 bucket as 7.00 - 0.50 = 6,50, just as
// it would from XML.
TEST(FolderScan, TxtLayoutDocumentBesideXmlOnes) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(1, {{"5102", "10.00"}}, "10.00", "0.00", "10.00")));
    folder.write(QStringLiteral("b.xml"),
                 nfceTxt(doc(2, {{"5101", "7.00", "0.50"}, {"5405", "3.00"}}, "10.00", "0.50", "9.50")));
    f.scan(folder.path());
    EXPECT_TRUE(f.messages().isEmpty());
    EXPECT_EQ(f.xmlRow(1), row("05/03/2026", 1, "10,00", "0,00", "10,00", "5102", "10,00", "", ""));
    // The TXT layout has no protocol: no access key and the zero date.
    EXPECT_EQ(f.xmlRow(2), QStringLiteral("30/12/1899;000000002;       10,00;        0,50;        9,50;;;;;5102;6,50;"
                                          "5405;3,00"));
    EXPECT_EQ(f.page.view.LBContXML.Caption, QStringLiteral("2"));
    EXPECT_EQ(f.page.view.vCNPJ_Emit, QStringLiteral("12345678000190"));
}

// A second scan without clearing adds the five files to the existing row count, 7 + 5 = 12, but
// writes the documents again from row 1. Rows 6 to 11 therefore stay blank, and the count label
// says 5 and not 10.
TEST(FolderScan, LocalizarTwiceWithoutLimparGrowsTheGrid) {
    PageFixture f;
    Folder folder;
    for (int i = 1; i <= 5; ++i)
        folder.write(QStringLiteral("n%1.xml").arg(i), nfceXml(doc(i, {{"5102", "1.00"}}, "1.00", "0.00", "1.00")));
    // The dialog answers with a file, and the page takes the folder of that file as the one to
    // scan.
    f.host.openFileAnswer = QDir(folder.path()).filePath(QStringLiteral("n1.xml"));
    f.page.SpeedButton1Click();
    EXPECT_EQ(f.page.view.StringGrid1.RowCount(), 7);
    f.page.SpeedButton1Click();
    EXPECT_EQ(f.page.view.StringGrid1.RowCount(), 12);
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(f.page.view.StringGrid1.Cells(1, r), QString::number(r).rightJustified(9, QLatin1Char('0')));
    for (int r = 6; r <= 11; ++r)
        EXPECT_EQ(f.xmlRow(r), kEmptyRow) << r;
    EXPECT_EQ(f.page.view.LBContXML.Caption, QStringLiteral("5"));
    // The folder went through Conf.ini with its trailing separator.
    EXPECT_EQ(f.page.input.folder(), QDir::toNativeSeparators(folder.path()) + QDir::separator());
    // The folder chosen in the dialog is also saved, so the box and Conf.ini must hold the same
    // text.
    EXPECT_EQ(storedFolder(), f.page.input.folder());
}

// "Localizar" opens the dialog in the folder of Edit1 while that folder exists, else in the point of
// sale's folder of the platform; the scan that follows ends with the focus on DTi.
TEST(FolderScan, LocalizarStartsInTheFolderOfEdit1WhenItExists) {
    Folder folder;
    const QString standIn = paths::keruFrente(QStringLiteral("XMLs"));
    struct Case {
        const char* what;
        QString edit1;
        QString initialDir;
    };
    // Each case pairs the text in the box with the folder the dialog must open in. A missing
    // folder and an empty text both fall back to standIn.
    const Case cases[] = {
        {"an existing folder", folder.path(), folder.path()},
        {"a folder that no longer exists", QDir(folder.path()).filePath(QStringLiteral("gone")), standIn},
        {"an empty box", QString(), standIn},
    };
    for (const Case& c : cases) {
        // A new fixture per case gives a host with no recorded calls, so the single OpenFile text
        // below belongs to this click.
        PageFixture f;
        f.page.setFolder(c.edit1);
        storeFolder(folder.path()); // the dialog is cancelled: the stored folder is scanned
        f.page.SpeedButton1Click();
        EXPECT_EQ(f.host.Texts(HeadlessHost::Kind::OpenFile), std::vector<QString>{c.initialDir}) << c.what;
        // Focus has to be the last recorded call, which also shows that the click ran through to
        // its end after the cancelled dialog.
        EXPECT_EQ(f.host.Calls().back().kind, HeadlessHost::Kind::Focus) << c.what;
    }
}

// Cancelling does not stop the click: the folder is read from Conf.ini and scanned. The stored
// text comes back as it was written, here without the trailing separator that a folder picked in
// the dialog gets.
TEST(FolderScan, CancelledDialogScansTheStoredFolder) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(7, {{"5102", "1.00"}}, "1.00", "0.00", "1.00")));
    storeFolder(folder.path());
    f.page.SpeedButton1Click(); // no answer: cancelled
    EXPECT_EQ(f.page.input.folder(), folder.path());
    EXPECT_EQ(f.page.view.StringGrid1.Cells(1, 1), QStringLiteral("000000007"));
}

// The first page saves its folder through the dialog. A second page on the same settings folder
// must then offer it and list its files, but not scan them: the grid still has just its header and
// one blank row.
TEST(FolderScan, PreparedPageOffersTheStoredFolder) {
    PageFixture f;
    Folder folder;
    folder.write(QStringLiteral("a.xml"), nfceXml(doc(8, {{"5102", "1.00"}}, "1.00", "0.00", "1.00")));
    f.host.openFileAnswer = QDir(folder.path()).filePath(QStringLiteral("a.xml"));
    f.page.SpeedButton1Click();

    // The page is given this host at construction, so the host is declared first and outlives it.
    HeadlessHost host;
    NfcePage fresh(f.dm, host);
    fresh.Show(QDate(2026, 4, 10), {.storedPeriod = false, .backOffice = false});
    EXPECT_EQ(fresh.input.folder(), f.page.input.folder());
    EXPECT_EQ(fresh.view.FileListBox1.Items(), QStringList{QStringLiteral("a.xml")});
    EXPECT_EQ(fresh.view.StringGrid1.RowCount(), 2);
    EXPECT_EQ(fresh.view.StringGrid1.Cells(1, 0), QStringLiteral("  NFCe"));
    EXPECT_EQ(fresh.view.StringGrid1.Cells(9, 0), QStringLiteral("     5102"));
    EXPECT_EQ(fresh.view.StringGrid2.Cells(13, 0), QStringLiteral("vr 5405"));
}

// The order shows that names are folded to lower case: "_" sorts before "a" but would come after
// "A" and "C" in upper case. A.XML and a.xml fold to the same name, and the upper-case one comes
// first. The test needs a file system that tells these two apart. Hidden files, other endings and
// a bare "xml" are left out.
TEST(FileList, XmlFilesWithoutRegardToCaseSortedByFoldedName) {
    Folder folder;
    for (const char* name :
         {"b.xml", "A.XML", "a.xml", "_c.xml", "1.xml", ".hidden.xml", "notes.txt", "C.Xml", "xml", "d.xml.bak"})
        folder.write(QString::fromLatin1(name), "x");
    // A directory whose name matches the pattern must not be listed as a file.
    QDir(folder.path()).mkdir(QStringLiteral("dir.xml"));
    FileList list;
    list.SetDirectory(folder.path());
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("1.xml"), QStringLiteral("_c.xml"), QStringLiteral("A.XML"),
                                         QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("C.Xml")}));
    EXPECT_EQ(list.ItemIndex, 0);
}

// A failed SetDirectory leaves the earlier items in place, so a caller that catches the exception
// still has a usable list. An empty text fails like a missing folder and does not mean the current
// directory.
TEST(FileList, TextNamingNoFolderKeepsTheList) {
    Folder folder;
    folder.write(QStringLiteral("a.xml"), "x");
    FileList list;
    list.SetDirectory(folder.path());
    EXPECT_THROW(list.SetDirectory(QDir(folder.path()).filePath(QStringLiteral("missing"))), std::runtime_error);
    EXPECT_THROW(list.SetDirectory(QString()), std::runtime_error);
    EXPECT_EQ(list.Items(), QStringList{QStringLiteral("a.xml")});
}

// Compares a scan on one thread with one on four: rows, labels and the order of messages must
// match. Of 60 files, 8 are broken (multiples of 7) and 5 are events (multiples of 11), and no
// number up to 60 is both. That leaves 47 documents, 8 messages and 60 + 2 rows.
TEST(FolderScan, ReadingAheadOnThreadsGivesTheSameResult) {
    Folder folder;
    for (int i = 1; i <= 60; ++i) {
        // The totals follow from the items: i.25 + 1.10 = (i + 1).35, so file 3 has 3.25 + 1.10 =
        // 4.35.
        QByteArray bytes = nfceXml(doc(i, {{"5102", QStringLiteral("%1.25").arg(i)}, {"5405", "1.10"}},
                                       QStringLiteral("%1.35").arg(i + 1), "0.00", QStringLiteral("%1.35").arg(i + 1)));
        if (i % 7 == 0)
            bytes = "<NFe></nfe></NFe>";
        if (i % 11 == 0)
            bytes = eventXml();
        // Zero-padded numbers make name order equal to number order, so file i belongs to row i.
        folder.write(QStringLiteral("f%1.xml").arg(i, 3, 10, QLatin1Char('0')), bytes);
    }
    PageFixture one, four;
    one.page.input.ScanThreads = 1;
    four.page.input.ScanThreads = 4;
    one.scan(folder.path());
    four.scan(folder.path());
    ASSERT_EQ(one.page.view.StringGrid1.RowCount(), 62);
    ASSERT_EQ(four.page.view.StringGrid1.RowCount(), 62);
    for (int r = 0; r < 62; ++r)
        EXPECT_EQ(four.xmlRow(r), one.xmlRow(r)) << r;
    for (std::size_t i = 0; i < one.page.view.Labels().size(); ++i)
        EXPECT_EQ(four.page.view.Labels()[i].second->Caption, one.page.view.Labels()[i].second->Caption);
    EXPECT_EQ(four.messages(), one.messages());
    EXPECT_EQ(one.messages().size(), 8);
    EXPECT_EQ(one.page.view.LBContXML.Caption, QStringLiteral("47"));
}

// A file that cannot be opened is reported through the result kind and not by an exception, the
// way the caller learns of an unreadable document.
TEST(ReadNfceFile, MissingFileIsUnreadable) {
    Folder folder;
    const NfceReadResult r = readNfceFile(QDir(folder.path()).filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(r.kind, NfceReadResult::Kind::Invalid);
}
