#include "tests/nfe_txt/TxtTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace txttest;

namespace {

// The same document written in the TXT layout and in XML: both readers fill the same model fields.
TEST(NFeRTXTXmlTwin, TxtAndXmlOfTheSameDocumentFillTheSameFields) {
    const QString root = QStringLiteral(VEXILO_SHARED_FIXTURES);
    const QString txt =
        root + QStringLiteral("/txt/nfephp-org__nfephp__35101158716523000119550010000000011003000000-nfe.txt");
    const QString xml =
        root + QStringLiteral("/old_wrapper/nfephp-org__nfephp__35101158716523000119550010000000011003000000-nfe.xml");
    if (!QFileInfo::exists(txt) || !QFileInfo::exists(xml))
        GTEST_SKIP() << "shared fixtures not found under " << root.toStdString();

    TNFe doTxt;
    const Leitura l = lerArquivo(doTxt, txt);
    ASSERT_TRUE(l.lido);
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();

    TNotasFiscais notas;
    ASSERT_TRUE(notas.LoadFromFile(xml));
    ASSERT_EQ(notas.Count(), 1);
    const TNFe& doXml = notas.Items(0).NFe();

    // The TXT identifier is the rest of the version line, trailing bar included.
    EXPECT_EQ(doTxt.infNFe.ID, doXml.infNFe.ID + QLatin1Char('|'));
    EXPECT_DOUBLE_EQ(doTxt.infNFe.Versao, doXml.infNFe.Versao);
    EXPECT_EQ(doTxt.Ide.nNF, doXml.Ide.nNF);
    EXPECT_EQ(doTxt.Emit.CNPJCPF, doXml.Emit.CNPJCPF);
    EXPECT_EQ(doTxt.Emit.xNome, doXml.Emit.xNome);
    ASSERT_EQ(doTxt.Det.Count(), doXml.Det.Count());
    for (int i = 0; i < doTxt.Det.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doTxt.Det.Items(i).Prod.CFOP, doXml.Det.Items(i).Prod.CFOP);
        EXPECT_EQ(doTxt.Det.Items(i).Prod.vProd, doXml.Det.Items(i).Prod.vProd);
        EXPECT_EQ(doTxt.Det.Items(i).Prod.vDesc, doXml.Det.Items(i).Prod.vDesc);
    }
    EXPECT_EQ(doTxt.Total.ICMSTot.vProd, doXml.Total.ICMSTot.vProd);
    EXPECT_EQ(doTxt.Total.ICMSTot.vDesc, doXml.Total.ICMSTot.vDesc);
    EXPECT_EQ(doTxt.Total.ICMSTot.vNF, doXml.Total.ICMSTot.vNF);
    EXPECT_EQ(doTxt.Ide.nNF, 1);
    EXPECT_EQ(doTxt.Emit.CNPJCPF, QStringLiteral("58716523000119"));
}

} // namespace
