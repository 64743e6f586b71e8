#include "nfce/DocumentSizeSetting.h"

#include "nfce/NfceFileReader.h"
#include "nfce/PageSettings.h"
#include "util/IniFile.h"

namespace {

constexpr qint64 kMB = 1024 * 1024;
// The parse of a document may take XmlDocument::kMemoryFactor times its text (3 GB for this size):
// a larger setting would promise what the memory budget cannot honour.
constexpr int kLargestSetting = 128;

} // namespace

DocumentSizeSetting readDocumentSizeSetting(const IniFile& ini) {
    DocumentSizeSetting s;
    s.maxBytes = kDefaultMaxDocumentFileSize;
    const QString text = ini.ReadString(pagesettings::kSection, pagesettings::kMaxDocumentMb).trimmed();
    if (text.isEmpty())
        return s;
    bool ok = false;
    const int mb = text.toInt(&ok);
    if (ok && mb >= 1 && mb <= kLargestSetting) {
        s.maxBytes = mb * kMB;
        return s;
    }
    s.problem = QStringLiteral("Conf.ini: [NFE] TAMANHO_MAX_XML_MB=%1 não é um número inteiro de megabytes de 1 a %2; "
                               "vale o limite de %3 MB.")
                    .arg(text)
                    .arg(kLargestSetting)
                    .arg(kDefaultMaxDocumentFileSize / kMB);
    return s;
}
