/*
 * Turns a file, bytes or a string into list items: the input becomes UTF-8, is cut into documents,
 * and each slice is parsed into its own new item.
 */
#include "nfe/NotasFiscais.h"

#include "nfe/NFeXmlReader.h"
#include "nfe/XmlText.h"
#include "util/NativeFile.h"

#include <QDir>

namespace {

// Appends one item per document of the UTF-8 text and reads it; true when the list is not empty.
bool appendDocuments(TNotasFiscais& list, QByteArrayView text, const QString& path) {
    for (const xmltext::Slice& slice : xmltext::cutDocuments(text)) {
        // Added before parsing, so if the reader throws, this item and the earlier ones stay in
        // the list.
        NotaFiscal& item = list.Add();
        item.NomeArq = path;
        TNFeXmlReader(item.NFe()).lerXmlUtf8(text.sliced(slice.from, slice.size));
    }
    // Counts items from earlier loads too, since nothing here clears the list.
    return list.Count() > 0;
}

} // namespace

void NotaFiscal::LerXML(const QString& text) {
    TNFeXmlReader reader(NFe());
    reader.Arquivo = text;
    reader.LerXml();
}

bool TNotasFiscais::LoadFromFile(const QString& path, bool AGerarNFe) {
    QByteArray bytes;
    const nativefile::ReadResult read =
        nativefile::readRegularFile(nativefile::fromText(path), kDefaultMaxDocumentFileSize, bytes);
    // Thrown before the list is touched.
    if (read.status != nativefile::ReadStatus::Ok)
        throw NFeError(QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                       nativefile::reasonText(read, kDefaultMaxDocumentFileSize));
    return LoadFromBytes(bytes, path, AGerarNFe);
}

bool TNotasFiscais::LoadFromBytes(const QByteArray& bytes, const QString& path, bool /*AGerarNFe*/) {
    // Must outlive the call below, as the view may point into it.
    QByteArray storage;
    return appendDocuments(*this, xmltext::fileBytesToUtf8View(bytes, storage), path);
}

bool TNotasFiscais::LoadFromString(const QString& text, bool /*AGerarNFe*/) {
    // Items loaded from a string get an empty NomeArq.
    return appendDocuments(*this, xmltext::textToUtf8(text), QString());
}
