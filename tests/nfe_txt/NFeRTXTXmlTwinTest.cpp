#include "tests/nfe_txt/TxtTestSupport.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <vector>

using namespace txttest;

namespace {

// The documents of the shared XML files, by identifier; the lists that own them stay alive with it.
struct XmlDocuments {
    std::vector<std::unique_ptr<TNotasFiscais>> lists;
    std::multimap<QString, const TNFe*> byId;
};

XmlDocuments xmlDocuments(const QString& root) {
    XmlDocuments docs;
    QDirIterator it(root, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        auto list = std::make_unique<TNotasFiscais>();
        try {
            list->LoadFromFile(path);
        } catch (const NFeError&) {
            // A file the XML reader refuses holds no document to compare with.
        }
        for (int i = 0; i < list->Count(); ++i)
            docs.byId.emplace(list->Items(i).NFe().infNFe.ID, &list->Items(i).NFe());
        docs.lists.push_back(std::move(list));
    }
    return docs;
}

// The same document written in the TXT layout and in XML (an XML document of the shared files with
// the identifier of the TXT file's version line): both readers fill the same model fields. The
// layout has no record for the authorisation protocol, so that group is left out.
TEST(NFeRTXTXmlTwin, EveryTxtFileWithAnXmlTwinReadsToTheTwinsValues) {
    const QString root = QStringLiteral(VEXILO_SHARED_FIXTURES);
    const QDir txtDir(root + QStringLiteral("/txt"));
    if (!txtDir.exists())
        GTEST_SKIP() << "shared fixtures not found under " << root.toStdString();
    const XmlDocuments xml = xmlDocuments(root);

    int pares = 0;
    for (const QString& f : txtDir.entryList(QDir::Files, QDir::Name)) {
        TNFe txt;
        const Leitura l = lerArquivo(txt, txtDir.filePath(f));
        if (txt.infNFe.ID.size() <= 3) // "NFe" alone, or nothing: no document to look for
            continue;
        const auto [first, last] = xml.byId.equal_range(txt.infNFe.ID);
        for (auto twin = first; twin != last; ++twin) {
            SCOPED_TRACE(f.toStdString() + " / " + txt.infNFe.ID.toStdString());
            ++pares;
            EXPECT_TRUE(l.lido);
            EXPECT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
            const TNFe& x = *twin->second;
            EXPECT_EQ(txt.infNFe.ID, x.infNFe.ID);
            EXPECT_DOUBLE_EQ(txt.infNFe.Versao, x.infNFe.Versao);
            EXPECT_EQ(txt.Ide.nNF, x.Ide.nNF);
            EXPECT_EQ(txt.Emit.CNPJCPF, x.Emit.CNPJCPF);
            EXPECT_EQ(txt.Emit.xNome, x.Emit.xNome);
            ASSERT_EQ(txt.Det.Count(), x.Det.Count());
            for (int i = 0; i < txt.Det.Count(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(txt.Det.Items(i).Prod.CFOP, x.Det.Items(i).Prod.CFOP);
                EXPECT_EQ(txt.Det.Items(i).Prod.vProd, x.Det.Items(i).Prod.vProd);
                EXPECT_EQ(txt.Det.Items(i).Prod.vDesc, x.Det.Items(i).Prod.vDesc);
            }
            EXPECT_EQ(txt.Total.ICMSTot.vProd, x.Total.ICMSTot.vProd);
            EXPECT_EQ(txt.Total.ICMSTot.vDesc, x.Total.ICMSTot.vDesc);
            EXPECT_EQ(txt.Total.ICMSTot.vNF, x.Total.ICMSTot.vNF);
        }
    }
    // The shared files hold one document in both forms, twice in XML (once with prefixed tags).
    EXPECT_GE(pares, 1);
    std::cout << "  TXT/XML pairs compared: " << pares << '\n';
}

} // namespace
