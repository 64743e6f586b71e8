/*
 * Runs XML, built in memory or taken from fixture files, through the list's loaders,
 * NotaFiscal::LerXML and TNFeXmlReader, and checks the model they fill or the error they raise.
 * The string builders nest: infNFe goes into bare, and proc wraps that together with a prot. The
 * list's loaders first cut the text into documents by their literal tags, while LerXML takes the
 * text it is given as one document, so the tests on entities go both ways. Most cases sit in
 * tables whose rows pair an input with the expected message, count or field values.
 */
#include "nfe/NFeXmlReader.h"
#include "nfe/NotasFiscais.h"
#include "util/Cp1252.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}
// The folder macro has to expand to a string literal, since it is joined to the literal beside it
// at compile time.
QString fixture(const char* name) {
    return QStringLiteral(VEXILO_TEST_FIXTURES "/nfe_xml/") + u8(name);
}
// Gives date and time to the second with no offset, so the expected strings below are written
// without one.
QString iso(TDateTime v) {
    return dt::toQDateTime(v).toString(Qt::ISODate);
}

const char* const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// An empty body selects the default one. That default holds a dhEmi that is no date on purpose, so
// each test that loads it without an error also shows that a bad issue date stops nothing.
std::string infNFe(const std::string& attrs = "Id=\"NFe35240512345678000190650010000001231000001234\" versao=\"4.00\"",
                   const std::string& body = "") {
    return "<infNFe " + attrs + ">" +
           (body.empty()
                ? "<ide><nNF>123</nNF><dhEmi>not a date</dhEmi><indPag>9</indPag></ide>"
                  "<emit><CNPJ>12345678000190</CNPJ><xNome>Loja Teste</xNome></emit>"
                  "<det nItem=\"1\"><prod><CFOP>5102</CFOP><vProd>10.50</vProd><vDesc>0.50</vDesc></prod></det>"
                  "<total><ICMSTot><vProd>10.50</vProd><vDesc>0.50</vDesc><vNF>10.00</vNF></ICMSTot></total>"
                : body) +
           "</infNFe>";
}
std::string bare(const std::string& inf = infNFe()) {
    return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + inf + "</NFe>";
}
// The key and the date go in as given, so a test can pass an empty or impossible dhRecbto.
std::string prot(const std::string& key, const std::string& dh) {
    return "<protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><chNFe>" + key + "</chNFe><dhRecbto>" + dh +
           "</dhRecbto></infProt></protNFe>";
}
// The first argument may be any text, not just an NFe; the wrapper tests pass a comment or nothing
// at all.
std::string proc(const std::string& nfe, const std::string& protocol, const std::string& root = "nfeProc") {
    return "<" + root + " xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + nfe + protocol + "</" +
           root + ">";
}

// Loads the bytes; the error message, or empty.
QString load(TNotasFiscais& list, const std::string& bytes) {
    try {
        list.LoadFromBytes(QByteArray::fromStdString(bytes), QStringLiteral("x.xml"));
    } catch (const NFeError& e) {
        // An empty result means success to the callers, so an error without a message needs a text
        // of its own to be noticed.
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return {};
}

TEST(NFeXmlReader, BareDocumentFillsTheModel) {
    TNotasFiscais list;
    ASSERT_EQ(load(list, kDecl + bare()), QString());
    ASSERT_EQ(list.Count(), 1);
    const TNFe& n = list.Items(0).NFe();
    EXPECT_EQ(n.infNFe.ID, u8("NFe35240512345678000190650010000001231000001234"));
    EXPECT_EQ(n.infNFe.Versao, 4.0);
    EXPECT_EQ(n.Ide.nNF, 123);
    EXPECT_EQ(n.Emit.CNPJCPF, u8("12345678000190"));
    EXPECT_EQ(n.Emit.xNome, u8("Loja Teste"));
    ASSERT_EQ(n.Det.Count(), 1);
    EXPECT_EQ(n.Det.Items(0).Prod.CFOP, u8("5102"));
    // Raw amounts count ten-thousandths: 10.50 is 105000 and 0.50 is 5000.
    EXPECT_EQ(n.Det.Items(0).Prod.vProd, Amount::fromRaw(105000));
    EXPECT_EQ(n.Det.Items(0).Prod.vDesc, Amount::fromRaw(5000));
    EXPECT_EQ(n.Total.ICMSTot.vProd, Amount::fromRaw(105000));
    EXPECT_EQ(n.Total.ICMSTot.vDesc, Amount::fromRaw(5000));
    EXPECT_EQ(n.Total.ICMSTot.vNF, Amount::fromUnits(10));
    // Without a protocol the key stays empty and the receipt date 0, which is how a bare document
    // differs from an authorised one.
    EXPECT_TRUE(n.procNFe.chNFe.isEmpty());
    EXPECT_EQ(n.procNFe.dhRecbto, 0.0);
    EXPECT_EQ(list.Items(0).NomeArq, u8("x.xml"));
}

TEST(NFeXmlReader, FieldRules) {
    // Each value bends the format in one way: text around a number, an empty CNPJ beside a CPF,
    // line breaks around a code, comma decimals, too many decimals, no number at all, and a det
    // without prod.
    const std::string threeDet =
        "<ide><nNF>N. 0042</nNF></ide><emit><CNPJ></CNPJ><CPF>12345678901</CPF></emit>"
        "<det nItem=\"1\"><prod><CFOP>\n   5102 \r\n</CFOP><vProd>10,50</vProd></prod></det>"
        "<det nItem=\"2\"><prod><CFOP>5405</CFOP><vProd>1.23456</vProd><vDesc>x</vDesc></prod></det>"
        "<det nItem=\"3\"><imposto/></det>"
        "<total><ICMSTot><vProd>1.234,56</vProd><vNF>1,234.56</vNF></ICMSTot></total>";
    TNotasFiscais list;
    ASSERT_EQ(load(list, bare(infNFe("versao=\"3,10\" Id=\"NFe1\"", threeDet))), QString());
    const TNFe& n = list.Items(0).NFe();
    // The version accepts a decimal comma as well: 3,10 is read as 3.1.
    EXPECT_EQ(n.infNFe.Versao, 3.1);
    EXPECT_EQ(n.Ide.nNF, 42);
    // The empty CNPJ counts as not given, so the CPF is taken.
    EXPECT_EQ(n.Emit.CNPJCPF, u8("12345678901"));
    EXPECT_EQ(n.Emit.xNome, QString());
    ASSERT_EQ(n.Det.Count(), 3);
    EXPECT_EQ(n.Det.Items(0).Prod.CFOP, u8("5102"));
    EXPECT_EQ(n.Det.Items(0).Prod.vProd, Amount::fromRaw(105000));
    EXPECT_EQ(n.Det.Items(1).Prod.CFOP, u8("5405"));
    // The fifth decimal is rounded, not cut off: 1.23456 becomes 1.2346, raw 12346.
    EXPECT_EQ(n.Det.Items(1).Prod.vProd, Amount::fromRaw(12346));
    // A text that is no number gives a zero amount without an error, unlike versao, where it stops
    // the reading.
    EXPECT_EQ(n.Det.Items(1).Prod.vDesc, Amount());
    // An item without prod still takes its place in the list, with empty fields.
    EXPECT_EQ(n.Det.Items(2).Prod.CFOP, QString());
    // Both ways of grouping thousands give 1234.56: with both separators present, the last one
    // marks the decimals.
    EXPECT_EQ(n.Total.ICMSTot.vProd, Amount::fromRaw(12345600));
    EXPECT_EQ(n.Total.ICMSTot.vNF, Amount::fromRaw(12345600));
}

TEST(NFeXmlReader, LookupUsesLocalNamesButTheCutDoesNot) {
    // Only the outer NFe is unprefixed. That is enough for the cut to find the document, and the
    // elements inside are then matched without their prefix.
    const std::string prefixedInside = "<NFe xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:infNFe Id=\"NFe9\" "
                                       "versao=\"4.00\"><n:ide><n:nNF>9</n:nNF></n:ide></n:infNFe></NFe>";
    TNotasFiscais inside;
    ASSERT_EQ(load(inside, prefixedInside), QString());
    ASSERT_EQ(inside.Count(), 1);
    EXPECT_EQ(inside.Items(0).NFe().Ide.nNF, 9);

    const std::string prefixedRoot = "<n:NFe xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:infNFe Id=\"NFe9\" "
                                     "versao=\"4.00\"/></n:NFe>";
    TNotasFiscais root;
    // The closing tag here is </n:NFe>, which does not contain the text </NFe>, so no document is
    // cut out. That is an empty result and not an error.
    EXPECT_EQ(load(root, prefixedRoot), QString());
    EXPECT_EQ(root.Count(), 0);
}

TEST(NFeXmlReader, Wrappers) {
    const std::string key = "35240512345678000190650010000001231000001234";
    // The row "wrapper without NFe" has </NFe> only inside an XML comment. That satisfies the text
    // cut, so one document is added and its protocol is read although nNF stays 0. With no such
    // text anywhere, as in the next-to-last row, nothing is added.
    const struct {
        const char* name;
        std::string text;
        int count;
        const char* chNFe;
        // Null means that the receipt date must stay 0.
        const char* dhRecbto;
        int nNF;
    } cases[] = {
        {"nfeProc", proc(bare(), prot(key, "2024-05-10T14:30:00-03:00")), 1, key.c_str(), "2024-05-10T14:30:00", 123},
        {"procNFe", proc(bare(), prot(key, "2024-05-10T14:30:00"), "procNFe"), 1, key.c_str(), "2024-05-10T14:30:00",
         123},
        {"protNFe without infProt", proc(bare(), "<protNFe versao=\"4.00\"/>"), 1, "", nullptr, 123},
        {"nfeProc without protNFe", proc(bare(), ""), 1, "", nullptr, 123},
        {"wrapper without NFe", proc("<!-- </NFe> -->", prot(key, "2024-05-10T14:30:00")), 1, key.c_str(),
         "2024-05-10T14:30:00", 0},
        {"empty dhRecbto", proc(bare(), prot(key, "")), 1, key.c_str(), nullptr, 123},
        {"no </NFe> at all", proc("", prot(key, "2024-05-10T14:30:00")), 0, "", nullptr, 0},
        {"an event", "<procEventoNFe><evento/><retEvento/></procEventoNFe>", 0, "", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNotasFiscais list;
        ASSERT_EQ(load(list, kDecl + c.text), QString());
        ASSERT_EQ(list.Count(), c.count);
        if (c.count == 0)
            continue;
        const TNFe& n = list.Items(0).NFe();
        EXPECT_EQ(n.procNFe.chNFe, u8(c.chNFe));
        // The offset is dropped and not applied: 14:30:00-03:00 is expected as 14:30:00.
        if (c.dhRecbto)
            EXPECT_EQ(iso(n.procNFe.dhRecbto), u8(c.dhRecbto));
        else
            EXPECT_EQ(n.procNFe.dhRecbto, 0.0);
        EXPECT_EQ(n.Ide.nNF, c.nNF);
    }
}

TEST(NFeXmlReader, SeveralDocumentsInOneFile) {
    TNotasFiscais two;
    ASSERT_TRUE(two.LoadFromFile(fixture("two_nfeproc.xml")));
    ASSERT_EQ(two.Count(), 2);
    EXPECT_EQ(two.Items(0).NFe().Ide.nNF, 11);
    EXPECT_EQ(two.Items(0).NFe().procNFe.chNFe, u8("35240512345678000190650010000000111000000111"));
    EXPECT_EQ(iso(two.Items(0).NFe().procNFe.dhRecbto), u8("2024-05-10T14:30:00"));
    EXPECT_EQ(two.Items(1).NFe().Ide.nNF, 12);
    EXPECT_EQ(two.Items(1).NFe().procNFe.chNFe, u8("35240512345678000190650010000000121000000122"));
    EXPECT_EQ(iso(two.Items(1).NFe().procNFe.dhRecbto), u8("2024-05-11T09:05:07"));
    // The second document carries the path of the file too, since both were cut from it.
    EXPECT_EQ(two.Items(1).NomeArq, fixture("two_nfeproc.xml"));

    TNotasFiscais mixed;
    ASSERT_TRUE(mixed.LoadFromFile(fixture("nfeproc_then_bare.xml")));
    ASSERT_EQ(mixed.Count(), 2);
    EXPECT_EQ(mixed.Items(0).NFe().Ide.nNF, 21);
    EXPECT_FALSE(mixed.Items(0).NFe().procNFe.chNFe.isEmpty());
    EXPECT_EQ(mixed.Items(1).NFe().Ide.nNF, 22);
    // The protocol of the first document must not carry over to the bare one that follows it.
    EXPECT_TRUE(mixed.Items(1).NFe().procNFe.chNFe.isEmpty());

    // The plain-text cut takes the wrapper first, so a bare NFe written before it is passed over.
    TNotasFiscais bareFirst;
    // The protocol's date has no time of day, and this is accepted as well.
    ASSERT_EQ(load(bareFirst, bare() + proc(bare(), prot("1", "2024-05-10"))), QString());
    EXPECT_EQ(bareFirst.Count(), 1);
    // The key shows that the one document left is the wrapped one.
    EXPECT_EQ(bareFirst.Items(0).NFe().procNFe.chNFe, u8("1"));
}

TEST(NFeXmlReader, Failures) {
    const std::string ok = bare();
    const struct {
        const char* name;
        std::string text;
        const char* message; // nullptr: ours, libxml2's message in parentheses
        // A document joins the list before it is read, so the one that fails is counted too: a
        // single bad document leaves 1, and a good one followed by a bad one leaves 2.
        int count;
    } cases[] = {
        {"no infNFe", "<NFe><ide/></NFe>", "Arquivo xml incorreto.", 1},
        {"no Id", bare(infNFe("versao=\"4.00\"")), "Não encontrei o atributo: Id", 1},
        {"no versao", bare(infNFe("Id=\"NFe1\"")), "Não encontrei o atributo: versao", 1},
        {"bad versao", bare(infNFe("Id=\"NFe1\" versao=\"quatro\"")), "'quatro' não é um número válido", 1},
        {"empty versao", bare(infNFe("Id=\"NFe1\" versao=\"\"")), "'' não é um número válido", 1},
        {"bad dhRecbto", proc(ok, prot("1", "ontem")), "'ontem' não é uma data e hora válida", 1},
        {"not well-formed", "<NFe><infNFe Id=\"NFe1\" versao=\"4.00\"><ide></NFe>", nullptr, 1},
        {"second of two fails", ok + "\n" + bare(infNFe("versao=\"4.00\"")), "Não encontrei o atributo: Id", 2},
        {"closing tag before the opening one", "</NFe><NFe>", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNotasFiscais list;
        const QString message = load(list, kDecl + c.text);
        // The wording in parentheses belongs to libxml2 and can change with its version, so only
        // the text around it is compared.
        if (c.message)
            EXPECT_EQ(message, u8(c.message));
        else
            EXPECT_TRUE(message.startsWith(u8("não é um XML bem formado, erro na linha ")) &&
                        message.contains(QLatin1Char('(')) && message.endsWith(QLatin1Char(')')))
                << message.toStdString();
        EXPECT_EQ(list.Count(), c.count);
    }
    TNotasFiscais partly;
    load(partly, kDecl + proc(ok, prot("35", "ontem")));
    // The key is stored before the date is converted, so it survives the error the date raises.
    EXPECT_EQ(partly.Items(0).NFe().procNFe.chNFe, u8("35"));

    TNotasFiscais missing;
    EXPECT_THROW(missing.LoadFromFile(QStringLiteral("/nonexistent/folder/nfe.xml")), NFeError);
}

TEST(NFeXmlReader, Encodings) {
    const QString padaria = u8("Padaria São João");
    // The euro sign tells the two single-byte encodings apart: it exists in Windows-1252 but not
    // in ISO-8859-1, so reading both files with the latter would lose it.
    const struct {
        const char* file;
        QString xNome;
    } cases[] = {
        {"utf8_bom_declared.xml", padaria},
        {"iso8859_declared.xml", padaria},
        {"windows1252_declared.xml", padaria + u8(" €")},
        {"utf8_declaration_without_encoding.xml", padaria},
        {"utf8_without_declaration.xml", padaria},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TNotasFiscais list;
        ASSERT_TRUE(list.LoadFromFile(fixture(c.file)));
        EXPECT_EQ(list.Items(0).NFe().Emit.xNome, c.xNome);
    }
}

TEST(NFeXmlReader, EncodingEdges) {
    // The lone E3 is followed by a space and so is not valid UTF-8. It must cost one replacement
    // character and leave the correct ã on either side intact.
    const std::string body =
        bare(infNFe("Id=\"NFe1\" versao=\"4.00\"", "<emit><xNome>S\xC3\xA3o \xE3 Jo\xC3\xA3o</xNome></emit>"));
    // In the second row the padding pushes the encoding name beyond the stretch that is searched
    // for it. The two bytes of ã, C3 A3, are then read as one character each and come out as Ã and
    // £.
    const struct {
        const char* name;
        std::string bytes;
        const char* xNome;
    } cases[] = {
        {"invalid UTF-8 byte becomes U+FFFD", kDecl + body, "São \xEF\xBF\xBD João"},
        {"UTF-8 named after the 50th character is read as Windows-1252",
         "<?xml version=\"1.0\" standalone=\"yes\"                 encoding=\"UTF-8\"?>" +
             bare(infNFe("Id=\"NFe1\" versao=\"4.00\"", "<emit><xNome>S\xC3\xA3o</xNome></emit>")),
         "SÃ£o"},
        {"a declaration in upper case letters",
         "<?XML VERSION=\"1.0\" ENCODING=\"UTF-8\"?>" +
             bare(infNFe("Id=\"NFe1\" versao=\"4.00\"", "<emit><xNome>S\xC3\xA3o</xNome></emit>")),
         "São"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNotasFiscais list;
        ASSERT_EQ(load(list, c.bytes), QString());
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Items(0).NFe().Emit.xNome, u8(c.xNome));
    }
}

TEST(NFeXmlReader, StringAndBytesAgree) {
    for (const char* file : {"utf8_bom_declared.xml", "iso8859_declared.xml", "windows1252_declared.xml",
                             "utf8_declaration_without_encoding.xml", "two_nfeproc.xml"}) {
        SCOPED_TRACE(file);
        QFile f(fixture(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        TNotasFiscais fromBytes, fromString;
        ASSERT_TRUE(fromBytes.LoadFromBytes(bytes, QString()));
        // Decoding as Windows-1252 gives one character per byte, so the string still holds the
        // file's undecoded content: a UTF-8 ã arrives as Ã£. LoadFromString has to work out the
        // real encoding from that, as LoadFromBytes does. This test only shows that the two agree;
        // the right names are checked in the Encodings test.
        ASSERT_TRUE(fromString.LoadFromString(cp1252::decode(bytes)));
        // Fatal, because the loop uses one count to index both lists.
        ASSERT_EQ(fromBytes.Count(), fromString.Count());
        for (int i = 0; i < fromBytes.Count(); ++i) {
            EXPECT_EQ(fromBytes.Items(i).NFe().Emit.xNome, fromString.Items(i).NFe().Emit.xNome);
            EXPECT_EQ(fromBytes.Items(i).NFe().procNFe.dhRecbto, fromString.Items(i).NFe().procNFe.dhRecbto);
        }
    }
}

TEST(NFeXmlReader, LerXmlReadsOneDocument) {
    NotaFiscal nota;
    // The wrapper goes in whole, and both the NFe and its protocol are expected in the same note.
    nota.LerXML(QString::fromStdString(proc(bare(), prot("123", "2024-05-10T14:30:00-03:00"))));
    EXPECT_EQ(nota.NFe().Ide.nNF, 123);
    EXPECT_EQ(nota.NFe().procNFe.chNFe, u8("123"));

    TNFe nfe;
    TNFeXmlReader reader(nfe);
    // Arquivo takes the XML text itself, not a path. The reader fills the TNFe it was constructed
    // with, which is checked below.
    reader.Arquivo = QString::fromStdString(bare());
    EXPECT_TRUE(reader.LerXml());
    EXPECT_EQ(nfe.Emit.xNome, u8("Loja Teste"));
}

TEST(NFeXmlReader, BillionLaughsIsRefusedQuickly) {
    // A steady clock is not moved by changes to the system time, so the limit at the end measures
    // real elapsed time.
    const auto start = std::chrono::steady_clock::now();
    TNotasFiscais list;
    EXPECT_THROW(list.LoadFromFile(fixture("billion_laughs.xml")), NFeError);

    QFile f(fixture("billion_laughs.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    // Drops what comes before the document type, so the text handed over starts with the entity
    // definitions.
    text.remove(0, text.indexOf(QLatin1String("<!DOCTYPE")));
    NotaFiscal nota; // the whole text, document type included
    // Two outcomes are accepted: an error, or a reading in which the nested entities were not
    // expanded, so that the name stays under 100 characters.
    try {
        nota.LerXML(text);
        EXPECT_LT(nota.NFe().Emit.xNome.size(), 100);
    } catch (const NFeError&) {
    }
    // The limit covers both readings together.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(NFeXmlReader, ExternalEntitiesAreNeverRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SEGREDO");
    // Closing writes the buffered word to disk. Otherwise the file could still be empty during the
    // readings, and the checks would pass without proving anything.
    secret.close();
    const QString url = QUrl::fromLocalFile(secret.fileName()).toString();
    const QString inf = QStringLiteral("<infNFe Id=\"NFe1\" versao=\"4.00\"><emit><xNome>&x;</xNome></emit></infNFe>");
    // Four ways to point at the file: an entity used in an element, an external document type, an
    // entity used in an attribute, and a parameter entity. QString::arg replaces only a percent
    // sign followed by a digit, so the % p and %p; of the last text stay as they are.
    const QString texts[] = {
        QStringLiteral("<!DOCTYPE NFe [<!ENTITY x SYSTEM \"%1\">]><NFe>%2</NFe>").arg(url, inf),
        QStringLiteral("<!DOCTYPE NFe SYSTEM \"%1\"><NFe>%2</NFe>").arg(url, inf),
        QStringLiteral("<!DOCTYPE NFe [<!ENTITY x SYSTEM \"%1\">]><NFe><infNFe Id=\"&x;\" versao=\"4\"/></NFe>")
            .arg(url),
        QStringLiteral("<!DOCTYPE NFe [<!ENTITY % p SYSTEM \"%1\"> %p;]><NFe>%2</NFe>").arg(url, inf),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Each text is read twice: whole through LerXML, document type included, and through the
        // list's own cut after a declaration.
        for (bool whole : {true, false}) {
            TNotasFiscais list;
            QString xNome;
            try {
                if (whole) {
                    // The note is added to the list so that the loop below can collect from it in
                    // both ways of reading.
                    list.Add().LerXML(text);
                } else {
                    list.LoadFromString(QString::fromUtf8(kDecl) + text);
                }
                for (int i = 0; i < list.Count(); ++i)
                    xNome += list.Items(i).NFe().Emit.xNome + list.Items(i).NFe().infNFe.ID;
            } catch (const NFeError& e) {
                // A parser's message may quote its input, so the error text must not reveal the
                // word either.
                EXPECT_FALSE(e.message().contains(QLatin1String("SEGREDO")));
            }
            // Holds after an error as well, when nothing was collected; what counts is that the
            // word never appears.
            EXPECT_FALSE(xNome.contains(QLatin1String("SEGREDO")));
        }
    }
}

// The second argument of LoadFromFile must not affect how many documents are found.
TEST(NFeXmlReader, GeneratingFlagChangesNothing) {
    TNotasFiscais a, b;
    ASSERT_TRUE(a.LoadFromFile(fixture("two_nfeproc.xml"), true));
    ASSERT_TRUE(b.LoadFromFile(fixture("two_nfeproc.xml"), false));
    EXPECT_EQ(a.Count(), b.Count());
}

} // namespace

#ifdef Q_OS_UNIX
// Built on Unix only, because it needs mkfifo and /dev/zero. Neither path can simply be read to
// its end: /dev/zero has none, and opening a FIFO for reading normally waits for a writer. A
// loader that did not look at the file type first would hang here instead of failing.
TEST(NFeXmlReader, LoadFromFileReadsOnlyRegularFilesOfADocumentsSize) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString large = dir.filePath(QStringLiteral("large.xml"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing gives the file a size one byte over the limit without writing 64 MB of data.
        ASSERT_TRUE(f.resize(kDefaultMaxDocumentFileSize + 1));
    }
    const struct {
        QString path;
        // The message is the path, a colon and this text. For the missing file, the part in
        // parentheses is the system's own description of the error.
        QString reason;
    } cases[] = {
        {QStringLiteral("/dev/zero"), QStringLiteral("não é um arquivo comum (é um dispositivo)")},
        {fifo, QStringLiteral("não é um arquivo comum (é um pipe (FIFO))")},
        {dir.path(), QStringLiteral("não é um arquivo comum (é uma pasta)")},
        {large, QStringLiteral("tem mais de 64 MB, o limite de um arquivo de documento")},
        {dir.filePath(QStringLiteral("missing.xml")),
         QStringLiteral("não pôde ser aberto (No such file or directory)")},
    };
    for (const auto& c : cases) {
        TNotasFiscais list;
        try {
            list.LoadFromFile(c.path);
            // Reached only when the loader did not throw. It records the failure without ending
            // the test, so the remaining paths are still tried.
            ADD_FAILURE() << c.path.toStdString() << " was read";
        } catch (const NFeError& e) {
            EXPECT_EQ(e.message(), c.path + QStringLiteral(": ") + c.reason);
        }
    }
}
#endif
