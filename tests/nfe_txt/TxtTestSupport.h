#pragma once

#include "nfe/NFeRTXT.h"
#include "nfe/NotasFiscais.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace txttest {

// The outcome of one reading: the answer, or the message of the error that stopped it.
struct Leitura {
    bool lido = false;
    QString erro;
};

inline Leitura ler(TNFe& nfe, const QByteArray& bytes) {
    Leitura l;
    TNFeRTXT reader(nfe);
    reader.CarregarConteudo(bytes);
    try {
        l.lido = reader.LerTxt();
    } catch (const NFeError& e) {
        l.erro = e.message();
    }
    return l;
}

inline Leitura lerArquivo(TNFe& nfe, const QString& path) {
    Leitura l;
    TNFeRTXT reader(nfe);
    reader.CarregarArquivo(path);
    try {
        l.lido = reader.LerTxt();
    } catch (const NFeError& e) {
        l.erro = e.message();
    }
    return l;
}

// A UTF-8 file (with byte-order mark) of the given version, header and version line first.
inline QByteArray documento(const char* versao, const QStringList& registros) {
    QStringList linhas{QStringLiteral("NOTAFISCAL|1"), QStringLiteral("A|%1|NFe1|").arg(QLatin1String(versao))};
    linhas << registros;
    return QByteArray("\xEF\xBB\xBF") + linhas.join(QLatin1Char('\n')).toUtf8();
}

inline QByteArray documento(const char* versao, std::initializer_list<const char*> registros) {
    QStringList linhas;
    for (const char* r : registros)
        linhas << QString::fromUtf8(r);
    return documento(versao, linhas);
}

// A record of `campos` fields closed by a final bar, every field empty but the ones given by
// position (from 1): registro("W02", 20, {{9, "10.00"}}).
inline QString registro(const char* id, int campos, std::initializer_list<std::pair<int, const char*>> valores = {}) {
    QStringList fields(campos);
    for (const auto& [pos, valor] : valores)
        fields[pos - 1] = QString::fromUtf8(valor);
    QString r = QString::fromUtf8(id);
    for (const QString& f : fields)
        r += QLatin1Char('|') + f;
    return r + QLatin1Char('|');
}

// The field counts of the records the tables give for version 4.00 and for 2.00.
constexpr int kB400 = 22, kC = 7, kI400 = 25, kW02_400 = 20;
constexpr int kB200 = 21, kI200 = 22, kW02_200 = 15;

inline Amount valor(const char* texto) {
    return *Amount::parse(QString::fromLatin1(texto));
}

struct Item {
    const char* cfop;
    const char* vProd;
    const char* vDesc;
};

struct Esperado {
    const char* arquivo;
    double versao;
    const char* id;
    int nNF;
    const char* cnpjcpf;
    const char* xNome;
    std::vector<Item> itens;
    const char* vProd;
    const char* vDesc;
    const char* vNF;
};

// Compares a document read with what the file holds; the layout has no protocol record.
inline void expectDocument(const TNFe& nfe, const Esperado& e) {
    EXPECT_DOUBLE_EQ(nfe.infNFe.Versao, e.versao);
    EXPECT_EQ(nfe.infNFe.ID, QString::fromUtf8(e.id));
    EXPECT_EQ(nfe.Ide.nNF, e.nNF);
    EXPECT_EQ(nfe.Emit.CNPJCPF, QString::fromUtf8(e.cnpjcpf));
    EXPECT_EQ(nfe.Emit.xNome, QString::fromUtf8(e.xNome));
    ASSERT_EQ(nfe.Det.Count(), static_cast<int>(e.itens.size()));
    for (int i = 0; i < nfe.Det.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nfe.Det.Items(i).Prod.CFOP, QString::fromUtf8(e.itens[i].cfop));
        EXPECT_EQ(nfe.Det.Items(i).Prod.vProd, valor(e.itens[i].vProd));
        EXPECT_EQ(nfe.Det.Items(i).Prod.vDesc, valor(e.itens[i].vDesc));
    }
    EXPECT_EQ(nfe.Total.ICMSTot.vProd, valor(e.vProd));
    EXPECT_EQ(nfe.Total.ICMSTot.vDesc, valor(e.vDesc));
    EXPECT_EQ(nfe.Total.ICMSTot.vNF, valor(e.vNF));
    EXPECT_TRUE(nfe.procNFe.chNFe.isEmpty());
    EXPECT_EQ(nfe.procNFe.dhRecbto, 0);
}

} // namespace txttest
