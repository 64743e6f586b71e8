/*
 * Runs the shared XML fixtures through TNotasFiscais and checks the results from several sides.
 * Some tests go over the whole folder, asking that loads end in a consistent state, that the byte
 * and string entry points agree, and that parallel loads match serial ones. The others compare
 * chosen files with values written out here. The agreement tests flatten each load, error message
 * included, into one text through describe(), so a difference in any field it writes shows as a
 * difference in text. The tests share a fixture class that skips them when the folder is absent.
 */
#include "nfe/NotasFiscais.h"
#include "tests/nfe_xml/XmlFileText.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <thread>

namespace {

const QString kShared = QStringLiteral(VEXILO_SHARED_FIXTURES);
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

QStringList sharedXmlFiles() {
    QStringList files;
    QDirIterator it(kShared, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order. Sorting gives the same sequence on each run, so failures are
    // listed in a stable order.
    files.sort();
    return files;
}

// Everything the reader produced for one load, as one text.
QString describe(const TNotasFiscais& list, const QString& error) {
    // The error and the count come first, so two loads that both end with no documents still
    // differ if only one of them failed or if their messages differ.
    QString out = QStringLiteral("error=%1 count=%2\n").arg(error).arg(list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        const TNFe& n = list.Items(i).NFe();
        // The three single calls fill %1 to %3. The last call passes six strings at once for %4 to
        // %9, which QString replaces in one pass, so a percent sign in a name such as xNome is not
        // taken for a placeholder.
        out += QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                   .arg(n.infNFe.ID)
                   .arg(n.infNFe.Versao)
                   .arg(n.Ide.nNF)
                   .arg(n.Emit.CNPJCPF, n.Emit.xNome, n.Total.ICMSTot.vProd.toPlainString(),
                        n.Total.ICMSTot.vDesc.toPlainString(), n.Total.ICMSTot.vNF.toPlainString(), n.procNFe.chNFe);
        out += QStringLiteral("|%1\n").arg(n.procNFe.dhRecbto, 0, 'f', 8);
        for (int d = 0; d < n.Det.Count(); ++d) {
            const TProd& p = n.Det.Items(d).Prod;
            out += QStringLiteral("  %1 %2 %3\n").arg(p.CFOP, p.vProd.toPlainString(), p.vDesc.toPlainString());
        }
    }
    return out;
}

// Each call uses its own list, which makes it usable from several threads at once. After an
// NFeError the list is described as the failure left it, so leftovers are compared as well.
QString loadBytes(const QByteArray& bytes) {
    TNotasFiscais list;
    QString error;
    try {
        list.LoadFromBytes(bytes, QString());
    } catch (const NFeError& e) {
        error = e.message();
    }
    return describe(list, error);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class XmlSharedFixtures : public ::testing::Test {
protected:
    // A skip inside SetUp also keeps the test's body from running.
    void SetUp() override {
        if (!QDir(kShared).exists())
            GTEST_SKIP() << "shared fixtures folder absent: " << kShared.toStdString();
    }
};

TEST_F(XmlSharedFixtures, EveryXmlFileLoadsOrFailsCleanly) {
    const QStringList files = sharedXmlFiles();
    // A folder that exists but holds no XML file is a failure here, not a skip.
    ASSERT_FALSE(files.isEmpty());
    int withDocuments = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        TNotasFiscais list;
        bool loaded = false;
        QString error;
        try {
            // When the load throws, `loaded` keeps its false, so the file is not counted in
            // withDocuments even if documents were left in the list.
            loaded = list.LoadFromFile(path);
        } catch (const NFeError& e) {
            error = e.message();
            // The checks below use an empty `error` to mean success, so a failure with no message
            // would be mistaken for one.
            EXPECT_FALSE(error.isEmpty());
        }
        if (error.isEmpty()) {
            EXPECT_EQ(loaded, list.Count() > 0);
        }
        // Holds after a failed load too: any document that stayed in the list must still carry the
        // path it came from.
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Items(i).NomeArq, path);
        // Files in this folder are valid input without an invoice: they must load with no error
        // and leave the list empty.
        if (path.contains(QLatin1String("/events_other/"))) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(list.Count(), 0);
        }
        withDocuments += loaded ? 1 : 0;
    }
    EXPECT_GT(withDocuments, 100);
}

TEST_F(XmlSharedFixtures, BytesAndStringReadingsAgree) {
    for (const QString& path : sharedXmlFiles()) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = readAll(path);
        TNotasFiscais list;
        QString error;
        try {
            // xmlFileText() prepares the text in separate steps, so this compares the byte path
            // with an independent route to the same result. Messages are compared as well as
            // fields.
            list.LoadFromString(xmlFileText(bytes));
        } catch (const NFeError& e) {
            error = e.message();
        }
        EXPECT_EQ(loadBytes(bytes), describe(list, error));
    }
}

TEST_F(XmlSharedFixtures, ParallelReadingsMatchSerialOnes) {
    const QStringList files = sharedXmlFiles();
    QStringList serial;
    for (const QString& path : files)
        serial << loadBytes(readAll(path));
    // Sized before the threads start and not resized afterwards, because each thread holds a
    // reference to its own element. Each thread writes only that element, and `files` is only
    // read, so no lock is needed.
    std::vector<QStringList> parallel(4);
    std::vector<std::thread> threads;
    for (auto& out : parallel)
        threads.emplace_back([&files, &out] {
            for (const QString& path : files)
                out << loadBytes(readAll(path));
        });
    // The results are read only after every thread has been joined.
    for (auto& t : threads)
        t.join();
    for (const QStringList& out : parallel)
        EXPECT_EQ(out, serial);
}

// det, firstCfop and firstVProd describe the items, while vProd, vDesc and vNF are the document's
// totals. Amounts are texts with four decimals, as toPlainString() prints them. A file without a
// protocol has an empty chNFe and a null dhRecbto.
struct Expected {
    const char* file;
    int count;
    const char* id;
    double versao;
    int nNF;
    const char* cnpj;
    const char* xNome;
    int det;
    const char* firstCfop;
    const char* firstVProd;
    const char* vProd;
    const char* vDesc;
    const char* vNF;
    const char* chNFe;
    const char* dhRecbto; // nullptr: 0
};

TEST_F(XmlSharedFixtures, FieldsMatchTheFiles) {
    // The without_proc file shows why vNF is checked by itself: 195.80 less 19.58 is 176.22, yet
    // its vNF is 203.51, so a total worked out from the other two would not match.
    const Expected cases[] = {
        {"nfce_xml/nfephp-org__sped-da__nfce112_2.xml", 1, "NFe41200323285089000185650010000013051817822496", 4.0, 1305,
         "23285089000185", "ANA F. ZCHROTKE MARTIN SORVETERIA", 4, "5405", "12.0000", "30.0000", "0.0000", "30.0000",
         "41200323285089000185650010000013051817822496", "2020-03-11T15:32:20"},
        {"nfce_xml/pdvend__br_invoices_pdf__arquivo.xml", 1, "NFe35180109071370000194650010000001431171025444", 3.1,
         143, "09071370000194", "TATU COLOR", 5, "5102", "0.0300", "42.0000", "0.0000", "42.0000",
         "35180109071370000194650010000001431171025444", "2018-01-25T20:20:27"},
        {"nfce_xml/nfephp-org__nfephp__xml-erro-montaDanfce.xml", 1, "NFe41160817713114000181650020000005701527147215",
         3.1, 570, "17713114000181", "HESTILO MODA E ACESSóRIOS MASCULINOS LTDA", 1, "5102", "2.9000", "2.9000",
         "0.0000", "2.9000", "", nullptr},
        {"nfe_xml/nfephp-org__sped-nfe__2017protocoled.xml", 1, "NFe35170358716523000119550010000000301000000300", 3.1,
         30, "58716523000119", "FIMATEC TEXTIL LTDA", 1, "5101", "19466.3000", "19466.3000", "0.0000", "19466.3000",
         "35170358716523000119550010000000301000000300", "2017-03-16T15:50:02"},
        {"nfe_xml/Brunomm__br_nfe__without_proc.xml", 1, "NFe35170410864846000204550050000609731202489540", 3.1, 60973,
         "10864846000204", "PETSUPERMARKET COM PROD PARA ANIMAIS SA", 2, "6108", "73.9000", "195.8000", "19.5800",
         "203.5100", "", nullptr},
        {"old_wrapper/SilverCard__DanfeSharp__v1.xml", 1, "NFe35120964542918000145551417486715461974911388", 1.1,
         748671546, "64542918000145", "Cyberdyne Systems Corp.", 1, "5116", "832.0000", "832.0000", "0.0000",
         "832.0000", "35120964542918000145551417486715461974911388", "2010-12-01T00:31:15"},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.file);
        TNotasFiscais list;
        ASSERT_TRUE(list.LoadFromFile(kShared + QLatin1Char('/') + u8(c.file)));
        // An assertion rather than an expectation, because Items(0) below needs a document to
        // exist; the item count is asserted before Det.Items(0) for the same reason.
        ASSERT_EQ(list.Count(), c.count);
        const TNFe& n = list.Items(0).NFe();
        EXPECT_EQ(n.infNFe.ID, u8(c.id));
        EXPECT_DOUBLE_EQ(n.infNFe.Versao, c.versao);
        EXPECT_EQ(n.Ide.nNF, c.nNF);
        EXPECT_EQ(n.Emit.CNPJCPF, u8(c.cnpj));
        EXPECT_EQ(n.Emit.xNome, u8(c.xNome));
        ASSERT_EQ(n.Det.Count(), c.det);
        EXPECT_EQ(n.Det.Items(0).Prod.CFOP, u8(c.firstCfop));
        EXPECT_EQ(n.Det.Items(0).Prod.vProd.toPlainString(), u8(c.firstVProd));
        EXPECT_EQ(n.Total.ICMSTot.vProd.toPlainString(), u8(c.vProd));
        EXPECT_EQ(n.Total.ICMSTot.vDesc.toPlainString(), u8(c.vDesc));
        EXPECT_EQ(n.Total.ICMSTot.vNF.toPlainString(), u8(c.vNF));
        EXPECT_EQ(n.procNFe.chNFe, u8(c.chNFe));
        // The expected time is the local time with no offset. With no protocol the date must be
        // exactly 0.
        if (c.dhRecbto)
            EXPECT_EQ(dt::toQDateTime(n.procNFe.dhRecbto).toString(Qt::ISODate), u8(c.dhRecbto));
        else
            EXPECT_EQ(n.procNFe.dhRecbto, 0.0);
    }
}

TEST_F(XmlSharedFixtures, SeveralNFeInOneLot) {
    TNotasFiscais list;
    ASSERT_TRUE(list.LoadFromFile(kShared + QStringLiteral("/encodings/Unimake__Uninfe__NFe_Com_Todas_Tags.xml")));
    EXPECT_EQ(list.Count(), 3);
}

} // namespace
