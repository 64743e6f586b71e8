// libFuzzer entry: reads arbitrary bytes as an NF-e TXT layout file.
// Checks: no crash or undefined behaviour; only NFeError escapes; a declined file leaves the
// document untouched; a read document carries an accepted layout version.

#include "nfe/NFeRTXT.h"
#include "nfe/NotasFiscais.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TNFe nfe;
    TNFeRTXT reader(nfe);
    reader.CarregarConteudo(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    bool lido = false;
    try {
        lido = reader.LerTxt();
    } catch (const NFeError&) {
        return 0;
    }
    if (!lido && (!nfe.infNFe.ID.isEmpty() || nfe.infNFe.Versao != 0 || nfe.Ide.nNF != 0 || nfe.Det.Count() != 0 ||
                  !nfe.Emit.xNome.isEmpty()))
        std::abort();
    if (lido && nfe.infNFe.Versao != 1.1 && nfe.infNFe.Versao != 2 && nfe.infNFe.Versao != 3.1 &&
        nfe.infNFe.Versao != 4)
        std::abort();
    return 0;
}
