#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// From the bytes of a file (or a text) to the UTF-8 text of each NF-e document it holds.
namespace xmltext {

// The file's bytes, each taken as one Windows-1252 character: byte-order mark dropped, a UTF-8
// declaration assumed when there is none, then as textToUtf8.
QByteArray fileBytesToUtf8(QByteArrayView bytes);
// The same text without a copy when it is one slice of `bytes` (a UTF-8 file that starts with its
// declaration); otherwise the text is put into `storage` and the view is of it.
QByteArrayView fileBytesToUtf8View(QByteArrayView bytes, QByteArray& storage);

// A text as the reader takes it: leading byte-order mark dropped; when the first 50 characters
// name UTF-8, or the XML declaration names no encoding, the characters are the bytes of a UTF-8
// text and are decoded (invalid sequences become U+FFFD) and the declaration is dropped; then the
// first "<?...?>" span is dropped. The result is UTF-8.
QByteArray textToUtf8(const QString& text);

struct Slice {
    qsizetype from = 0;
    qsizetype size = 0;
};

// The documents in the text, by plain text search: bare NFe, nfeProc or procNFe, in file order.
std::vector<Slice> cutDocuments(QByteArrayView text);

// The declaration put in front of every document handed to the parser.
inline constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

} // namespace xmltext
