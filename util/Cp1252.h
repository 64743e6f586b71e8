#pragma once

#include <QByteArray>
#include <QString>

// The Windows-1252 single-byte code page, the code page the program's files and databases use.
namespace cp1252 {

QString decode(QByteArrayView bytes);
// Characters outside the code page become '?'.
QByteArray encode(QStringView text);
// The position of the first character outside the code page, or -1 when the code page holds them all.
qsizetype firstUnencodable(QStringView text);
// Valid UTF-8 is decoded as UTF-8, anything else as Windows-1252.
QString decodeUtf8OrCp1252(QByteArrayView bytes);

} // namespace cp1252
