// libFuzzer target: a file's bytes through LoadFromBytes, the same file as text through
// LoadFromString (the two must agree), and the bytes as one document through LerXML.
#include "nfe/NotasFiscais.h"
#include "tests/nfe_xml/XmlFileText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Flattens the error and the list into one string, so that a single comparison covers the note
// count, the chosen fields of each note and the CFOP and value of its items. A field left out here
// can differ between the two loads unnoticed.
QString describe(const TNotasFiscais& list, const QString& error) {
    QString out = error + QLatin1Char('#') + QString::number(list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        const TNFe& n = list.Items(i).NFe();
        out += QLatin1Char('|') + n.infNFe.ID + QLatin1Char('|') + QString::number(n.infNFe.Versao) + QLatin1Char('|') +
               QString::number(n.Ide.nNF) + QLatin1Char('|') + n.Emit.CNPJCPF + QLatin1Char('|') + n.Emit.xNome +
               QLatin1Char('|') + n.Total.ICMSTot.vNF.toPlainString() + QLatin1Char('|') + n.procNFe.chNFe +
               QLatin1Char('|') + QString::number(n.procNFe.dhRecbto, 'f', 8);
        for (int d = 0; d < n.Det.Count(); ++d)
            out += QLatin1Char(';') + n.Det.Items(d).Prod.CFOP + n.Det.Items(d).Prod.vProd.toPlainString();
    }
    return out;
}

// Catches only NFeError and then describes the list as the failure left it, so two loads agree
// only when both the message and the notes held at that point are the same. Another exception
// escapes and ends the run.
template <typename Load> QString run(Load load) {
    TNotasFiscais list;
    QString error = QStringLiteral("-");
    try {
        load(list);
    } catch (const NFeError& e) {
        error = e.message();
    }
    return describe(list, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString fromBytes = run([&](TNotasFiscais& l) { l.LoadFromBytes(bytes, QString()); });
    const QString fromString = run([&](TNotasFiscais& l) { l.LoadFromString(xmlFileText(bytes)); });
    if (fromBytes != fromString) {
        std::fprintf(stderr, "bytes:  %s\nstring: %s\n", qPrintable(fromBytes), qPrintable(fromString));
        std::abort();
    }
    // The description is dropped because this path has no twin to compare with; it fails only by
    // crashing or by throwing something other than NFeError.
    run([&](TNotasFiscais& l) { l.Add().LerXML(QString::fromUtf8(bytes)); });
    return 0;
}
