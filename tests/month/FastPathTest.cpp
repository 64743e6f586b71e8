// The shortcuts of the month-scale work give what the plain forms give.
#include "nfe/NotasFiscais.h"
#include "nfe/XmlDocument.h"
#include "nfe/XmlText.h"
#include "nfe/XmlValue.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>

namespace {

struct Case {
    const char* name;
    QByteArray bytes;
};

const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kDoc("<nfeProc versao=\"4.00\"><NFe><infNFe Id=\"NFe1\" versao=\"4.00\"/></NFe></nfeProc>");

} // namespace

// Without a copy when the file starts with its declaration, and the same text in every other case.
TEST(FileBytesToUtf8View, GivesTheTextOfFileBytesToUtf8) {
    const Case cases[] = {
        {"declaration naming UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kDoc},
        {"declaration naming utf-8, line end", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + kDoc + "\n"},
        {"declaration without encoding", "<?xml version=\"1.0\"?>" + kDoc},
        {"byte-order mark", kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kDoc},
        {"two byte-order marks", kBom + kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kDoc},
        {"no declaration", kDoc},
        {"blank before the declaration", "  <?xml version=\"1.0\" encoding=\"UTF-8\"?>" + kDoc},
        {"second span at the front", "<?xml version=\"1.0\"?><?xml-stylesheet href=\"a\"?>" + kDoc},
        {"second span inside", "<?xml version=\"1.0\"?><a/><?pi x?>" + kDoc},
        {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>S\xE3o</a>"},
        {"invalid UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>S\xE3o Jo\xE3o</a>"},
        {"UTF-8 accents", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>S\xC3\xA3o Jo\xC3\xA3o long enough text</a>"},
        {"question mark in text", "<?xml version=\"1.0\"?><a>http://x/?p=1&amp;q=2</a>"},
        {"unclosed declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"" + kDoc},
        {"empty", ""},
        {"only a byte-order mark", kBom},
    };
    for (const Case& c : cases) {
        QByteArray storage;
        const QByteArrayView view = xmltext::fileBytesToUtf8View(c.bytes, storage);
        EXPECT_EQ(view.toByteArray(), xmltext::fileBytesToUtf8(c.bytes)) << c.name;
    }
}

// The document cut, on its fast text search, finds the documents where the plain search found them.
TEST(CutDocuments, FindsTheDocumentsOfATextInOrder) {
    const auto cut = [](const QByteArray& text) {
        std::vector<QByteArray> out;
        for (const xmltext::Slice& s : xmltext::cutDocuments(text))
            out.push_back(text.sliced(s.from, s.size));
        return out;
    };
    EXPECT_EQ(cut("a<NFe>1</NFe>b<NFe>2</NFe>"), (std::vector<QByteArray>{"<NFe>1</NFe>", "<NFe>2</NFe>"}));
    EXPECT_EQ(cut("x<NFe a=\"1\">1</NFe>y<nfeProc><NFe>2</NFe></nfeProc><procNFe><NFe>3</NFe></procNFe><NFe>4</NFe"),
              (std::vector<QByteArray>{"<nfeProc><NFe>2</NFe></nfeProc>", "<procNFe><NFe>3</NFe></procNFe>"}));
    EXPECT_TRUE(cut("<evento><NFe/></evento>").empty());
    EXPECT_TRUE(cut("").empty());
}

// The usual date-time form, read directly, gives what the general rules give for the same date and
// time written with a blank (which they read apart).
TEST(ToDateTime, UsualFormGivesWhatTheGeneralRulesGive) {
    const char* const cases[][2] = {
        {"2026-03-05T10:00:05-03:00", "2026-03-05 10:00:05-03:00"},
        {"2026-12-31T23:59:59+01:00", "2026-12-31 23:59:59+01:00"},
        {"2024-02-29T00:00:00-03:00", "2024-02-29 00:00:00-03:00"},
        {"0000-03-05T10:00:05-03:00", "0000-03-05 10:00:05-03:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlvalue::toDateTime(QByteArrayView(c[0])), xmlvalue::toDateTime(QByteArrayView(c[1]))) << c[0];
    for (const char* bad : {"2026-13-05T10:00:05-03:00", "2026-02-30T10:00:05-03:00", "2026-03-05T25:00:05-03:00"}) {
        EXPECT_THROW(xmlvalue::toDateTime(QByteArrayView(bad)), NFeError) << bad;
        std::string slow = bad;
        slow[10] = ' ';
        EXPECT_THROW(xmlvalue::toDateTime(QByteArrayView(slow.data(), static_cast<qsizetype>(slow.size()))), NFeError)
            << slow;
    }
}

// Documents read into the thread's arena: two alive at once, a failed one in between, and one read
// after all were freed; each keeps its own tree.
TEST(XmlDocumentArena, DocumentsAliveTogetherAndAfterAFailureKeepTheirTrees) {
    const auto rootText = [](const XmlDocument& d) { return xmlnode::text(xmlnode::child(d.root(), "b")); };
    auto first = std::make_unique<XmlDocument>(QByteArrayView("<?xml version=\"1.0\"?><a><b>one</b></a>"));
    EXPECT_THROW(XmlDocument(QByteArrayView("<?xml version=\"1.0\"?><a><b>broken</a>")), NFeError);
    const XmlDocument second(QByteArrayView("<?xml version=\"1.0\"?><a><b>two</b></a>"));
    EXPECT_EQ(rootText(*first), "one");
    first.reset();
    EXPECT_EQ(rootText(second), "two");
    const XmlDocument third(QByteArrayView("<?xml version=\"1.0\"?><a><b>three</b></a>"));
    EXPECT_EQ(rootText(third), "three");
    EXPECT_EQ(rootText(second), "two");
}
