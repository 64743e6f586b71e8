// The EFD reader on a table of small files: line ends, encodings, the signed trailer, decimals,
// series, broken lines, counts right and wrong, and files that are not EFD files.
#include "efd/EfdFile.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// The two dates are written day, month, year: 01032026 must come out as 1 March 2026. The name is
// in UTF-8, two bytes for each accented letter, and the ISO-8859-1 case replaces exactly those
// bytes, so a change of name here must be made there and in the header checks too.
const QByteArray kOpening =
    "|0000|017|0|01032026|31032026|Padaria S\xC3\xA3o Jo\xC3\xA3o|11222333000181||SP|111222333444|"
    "3550308|||A|1|";

// A C100 of model 65 with its figures; empty parts as a real writer leaves them.
QByteArray c100(const QByteArray& sit, const QByteArray& ser, const QByteArray& num, const QByteArray& vlDoc,
                const QByteArray& vlIcms) {
    // vlDoc and vlIcms each fill two fields and go in as given, so a test can pass a badly written
    // amount. The key stays the same whatever the number, so nothing here may depend on key and
    // number agreeing.
    return "|C100|1|0||65|" + sit + "|" + ser + "|" + num + "|35260311222333000181650010000000011000000011|05032026||" +
           vlDoc + "|0|0||" + vlDoc + "|9|0|0|0|" + vlIcms + "|" + vlIcms + "||||||||";
}

// The whole file around `blockC` (the C records between C001 and C990), with every count right
// unless `counts` is false, `eol` between lines.
QByteArray efdFile(const QList<QByteArray>& blockC, const QByteArray& eol = "\r\n", bool counts = true) {
    QList<QByteArray> lines = {kOpening, "|0001|0|", "|0990|3|", "|C001|0|"};
    lines += blockC;
    // The 2 stands for C001 and C990 themselves. With `counts` false only this figure is off, by
    // one, which makes exactly one count problem.
    lines << "|C990|" + QByteArray::number(blockC.size() + 2 + (counts ? 0 : 1)) + "|";
    lines << "|9001|0|";
    // One entry per record type, with its number of lines. A record without its leading bar gets
    // no entry, though it still counts in C990, 9999 and the line numbers.
    QMap<QByteArray, int> types;
    for (const QByteArray& l : lines)
        if (l.startsWith('|'))
            ++types[l.mid(1, 4)];
    types["9001"];
    // The right side is evaluated before the 9900 entry is inserted, so the size does not yet
    // include it. With one C100 there are 7 types so far, which gives 10 lines of 9900.
    types["9900"] = types.size() + 3; // with 9900, 9990 and 9999 themselves
    types["9990"] = 1;
    types["9999"] = 1;
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        lines << "|9900|" + it.key() + "|" + QByteArray::number(it.value()) + "|";
    // Block 9 is 9001, the 9900 lines, 9990 and 9999: with one C100, 1 + 10 + 2 = 13.
    const int block9 = 1 + static_cast<int>(types.size()) + 2;
    lines << "|9990|" + QByteArray::number(block9) + "|";
    // The 1 is the 9999 line itself, not yet in the list. With one C100, 18 lines are there and
    // the figure is 19.
    lines << "|9999|" + QByteArray::number(lines.size() + 1) + "|";
    return lines.join(eol) + eol;
}

efd::EfdFile read(const QByteArray& bytes) {
    // QBuffer works on a non-const array that it does not own, so the copy has to outlive the
    // buffer.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return efd::readEfd(buffer);
}

// Expected results of one file. `badLines` holds line numbers counted from 1, in file order; a
// wrong count is no bad line and is expected in `countProblems` instead.
struct Case {
    const char* name;
    QByteArray bytes;
    bool isEfd;
    int documents;
    std::vector<int> badLines;
    int countProblems;
    int otherChildren = 0; // lines under the C100 of model 65 other than C190
};

const QByteArray kOne = c100("00", "1", "1", "30,50", "5,49");

std::vector<Case> cases() {
    QByteArray latin1 = efdFile({kOne});
    latin1.replace("S\xC3\xA3o Jo\xC3\xA3o", "S\xE3o Jo\xE3o");
    QByteArray signedFile = efdFile({kOne}) + "SBRCAAEPDR";
    // The zero byte is appended by itself because a string literal would end at it. The bytes
    // after it imitate a 9999 line and the start of a C100, neither of which may be read as a
    // record.
    signedFile.append('\0');
    signedFile += "\x01\xFF|9999|\r\n|C100|";
    QByteArray brokenMiddle =
        efdFile({kOne, "C190|000|5102|18|30,5|30,5|5,49|0|0|0|0||", c100("00", "1", "2", "3", "0")});
    QByteArray badAmount = efdFile({c100("00", "1", "3", "30.50", "0")});
    QByteArray wrong9900 = efdFile({kOne});
    wrong9900.replace("|9900|C100|1|", "|9900|C100|2|");
    QByteArray wrong9999 = efdFile({kOne});
    // The number of line ends is the number of lines, 19 here, so the search is for "|9999|19".
    // The 9900 line about type 9999 reads "|9999|1|" and is left alone.
    wrong9999.replace(QByteArray("|9999|" + QByteArray::number(wrong9999.count('\n'))), "|9999|99");
    // C190 goes to the document's totals, so four of the five children count as others. The C195
    // text is in ISO-8859-1 while the header is in UTF-8, and both must be accepted in one file.
    const QByteArray optionalChildren = efdFile({kOne, "|C185|1|P1|060|5405|0|1|UN|5,5|0|0|0|0|0|0|0|0|0|",
                                                 "|C190|000|5102|18,00|30,50|30,50|5,49|0|0|0|0||", "|C191|0,61|0|0|",
                                                 "|C195|01|Observa\xE7\xE3o|", "|C197|SP10090710|Ajuste|P1|0|0|0|0|"});
    return {
        {"a file with CRLF line ends", efdFile({kOne}), true, 1, {}, 0},
        {"a file with LF line ends", efdFile({kOne}, "\n"), true, 1, {}, 0},
        {"a file in ISO-8859-1", latin1, true, 1, {}, 0},
        {"a signed file, its signature after the 9999 line", signedFile, true, 1, {}, 0},
        {"a broken line in the middle, reading goes on", brokenMiddle, true, 2, {6}, 0},
        {"an amount with a decimal point", badAmount, true, 0, {5}, 0},
        {"a block's closing count wrong", efdFile({kOne}, "\r\n", false), true, 1, {}, 1},
        {"a 9900 count wrong", wrong9900, true, 1, {}, 1},
        {"the 9999 count wrong", wrong9999, true, 1, {}, 1},
        {"the last line without a line end", efdFile({kOne}).chopped(2), true, 1, {}, 0},
        {"the optional children of an NFC-e (C185, C191, C195, C197)", optionalChildren, true, 1, {}, 0, 4},
        {"a file that is not an EFD file", QByteArray("<?xml version=\"1.0\"?><NFe/>\n"), false, 0, {}, 0},
        {"an empty file", QByteArray(), false, 0, {}, 0},
    };
}

} // namespace

TEST(EfdReader, TableOfSmallFiles) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const efd::EfdFile f = read(c.bytes);
        EXPECT_EQ(f.isEfd, c.isEfd) << f.error.toStdString();
        // A file has an error text exactly when it is refused, the empty file included.
        EXPECT_EQ(f.isEfd, f.error.isEmpty());
        EXPECT_EQ(static_cast<int>(f.documents.size()), c.documents);
        std::vector<int> bad;
        for (const efd::BadLine& b : f.badLines)
            bad.push_back(b.line);
        EXPECT_EQ(bad, c.badLines);
        const std::vector<efd::CountProblem> problems = efd::countProblems(f);
        EXPECT_EQ(static_cast<int>(problems.size()), c.countProblems);
        for (const efd::CountProblem& p : problems)
            EXPECT_GT(p.line, 0) << p.message.toStdString();
        std::size_t children = 0;
        for (const efd::C100& d : f.documents)
            children += d.otherChildren.size();
        EXPECT_EQ(static_cast<int>(children), c.otherChildren);
        if (c.isEfd) {
            EXPECT_EQ(f.header.companyName, QStringLiteral("Padaria São João"));
            EXPECT_EQ(f.header.start, QDate(2026, 3, 1));
            EXPECT_EQ(f.header.end, QDate(2026, 3, 31));
            EXPECT_EQ(f.header.cnpj, QStringLiteral("11222333000181"));
        }
    }
}

TEST(EfdReader, DecimalsOfZeroToTwoPlacesAndSeriesEitherWay) {
    const efd::EfdFile f =
        read(efdFile({c100("00", "1", "1", "30", "5"), c100("02", "001", "2", "30,5", "5,4"),
                      c100("00", "001", "3", "30,50", "5,49"), "|C190|020|5102|18,00|30,5|20|3,6|0|0|10,5|0||"}));
    ASSERT_EQ(f.documents.size(), 3u);
    EXPECT_TRUE(f.badLines.empty());
    EXPECT_EQ(f.documents[0].value[efd::c100::VL_DOC], Amount::fromUnits(30));
    // A raw amount counts ten-thousandths: 30,5 is 305000 and 5,49 is 54900.
    EXPECT_EQ(f.documents[1].value[efd::c100::VL_DOC], Amount::fromRaw(305000));
    EXPECT_EQ(f.documents[2].value[efd::c100::VL_ICMS], Amount::fromRaw(54900));
    EXPECT_EQ(f.documents[0].series, 1);
    EXPECT_EQ(f.documents[1].series, 1);
    EXPECT_EQ(f.documents[1].seriesText, QStringLiteral("001"));
    EXPECT_EQ(f.documents[1].situation, 2);
    // Empty, not "0": the reader tells them apart.
    EXPECT_FALSE(f.documents[0].has(efd::c100::COD_PART));
    EXPECT_TRUE(f.documents[0].has(efd::c100::VL_DESC));
    EXPECT_FALSE(f.documents[0].has(efd::c100::VL_PIS));
    ASSERT_EQ(f.documents[2].totals.size(), 1u);
    const efd::C190& t = f.documents[2].totals[0];
    EXPECT_EQ(t.cst, QStringLiteral("020"));
    EXPECT_EQ(t.rate, Amount::fromUnits(18));
    EXPECT_EQ(t.operation, Amount::fromRaw(305000));
    EXPECT_EQ(t.reducedBase, Amount::fromRaw(105000));
    EXPECT_EQ(t.line, 8);
}

TEST(EfdReader, RecordTypeIsTheFirstFieldAndNfeReferencesAreKept) {
    // A C100 numbered 9999 is not the end; an NF-e's C113 naming an NFC-e is kept as a reference.
    const QByteArray nfe = "|C100|1|0|P1|55|00|1|77|35260311222333000181550010000000771000000771|05032026|05032026|"
                           "10|0|0|0|10|9|0|0|0|0|0|0|0|0|0|0|0|0|";
    // The first number puts "|9999|" inside a C100 line, where a plain text search would take it
    // for the end. The C113 belongs to the NF-e above it by position alone, which is where
    // `nfeNumber` 77 comes from; the NF-e itself is not among the documents.
    const efd::EfdFile f = read(efdFile({c100("00", "1", "9999", "1", "0"), nfe,
                                         "|C113|1|0||65|1||5|05032026|35260311222333000181650010000000051000000051|",
                                         c100("00", "1", "10", "2", "0")}));
    ASSERT_EQ(f.documents.size(), 2u);
    EXPECT_EQ(f.documents[0].number, 9999);
    EXPECT_EQ(f.documents[1].number, 10);
    ASSERT_EQ(f.references.size(), 1u);
    EXPECT_EQ(f.references[0].number, 5);
    EXPECT_EQ(f.references[0].nfeNumber, 77);
    EXPECT_TRUE(efd::countProblems(f).empty());
}

TEST(EfdReader, AFileLargerThanOneReadBlockLosesNoLine) {
    // At some 120 bytes a record the file passes one megabyte. A line lost or cut between two
    // reads would show in the number of documents, the bad lines or the counts.
    QList<QByteArray> records;
    for (int n = 1; n <= 9000; ++n)
        records << c100("00", "1", QByteArray::number(n), "30,50", "5,49");
    const efd::EfdFile f = read(efdFile(records));
    ASSERT_EQ(f.documents.size(), 9000u);
    EXPECT_EQ(f.documents.back().number, 9000);
    EXPECT_TRUE(f.badLines.empty());
    EXPECT_TRUE(efd::countProblems(f).empty());
}
