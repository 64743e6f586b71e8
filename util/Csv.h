#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

// The program's one CSV writer, for every CSV file it writes. A field holding the separator, a
// quote or a line break is quoted as RFC 4180 says (quotes doubled); a text a spreadsheet would
// take for a formula (one starting with "=", "+", "-", "@", a tab or a carriage return) gets a
// leading apostrophe, the spreadsheets' mark for "this is text". A plain number ("-0,09",
// "1.234,56", "   12,50": a sign, digits, "." and "," and blanks around them) is never such a
// formula and stays as it is, so numbers stay numbers.
namespace csv {

enum class Encoding {
    Utf8WithBom, // the program's own files: spreadsheets in Brazil open them as UTF-8
    Windows1252, // the settings folder's NFCe.csv, read by the back office: no byte-order mark
};

struct Format {
    QChar separator = u';';
    Encoding encoding = Encoding::Utf8WithBom;
};

// True for a plain number as above.
bool isPlainNumber(const QString& text);
// One field as written.
QString field(const QString& text, QChar separator = u';');
// The fields as written, joined by the separator (no line end).
QString record(const QStringList& fields, QChar separator = u';');

// A file built record by record: every line ended by CR LF, in the format's encoding.
class Writer {
public:
    explicit Writer(const Format& format = {});
    void add(const QStringList& fields);
    const QByteArray& bytes() const { return m_bytes; }

private:
    Format m_format;
    QByteArray m_bytes;
};

// A heading record (none when empty), then the rows.
QByteArray document(const QStringList& heading, const std::vector<QStringList>& rows, const Format& format = {});

} // namespace csv
