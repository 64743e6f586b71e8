#pragma once

#include "nfe/NFeRTXT.h"
#include "nfe/NotasFiscais.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>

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
inline QByteArray documento(const char* versao, std::initializer_list<const char*> registros) {
    QStringList linhas{QStringLiteral("NOTAFISCAL|1"), QStringLiteral("A|%1|NFe1|").arg(QLatin1String(versao))};
    for (const char* r : registros)
        linhas << QString::fromUtf8(r);
    return QByteArray("\xEF\xBB\xBF") + linhas.join(QLatin1Char('\n')).toUtf8();
}

inline Amount valor(const char* texto) {
    return *Amount::parse(QString::fromLatin1(texto));
}

} // namespace txttest
