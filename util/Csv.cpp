/*
 * Turns lists of fields into CSV bytes: document feeds a Writer, whose add builds each line
 * through record and field and then encodes it. Formula guarding and quoting happen on the text,
 * before the encoding.
 */
#include "util/Csv.h"

#include "util/Cp1252.h"

namespace csv {

bool isPlainNumber(const QString& text) {
    // Blanks (spaces only) around; a sign; a digit first; then digits, "." and ",".
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    if (begin < end && (text[begin] == u'-' || text[begin] == u'+'))
        ++begin;
    // A digit must follow the sign, so a lone "-" or "-A1" is not a number. Beyond that, the order
    // and number of "." and "," are not checked.
    if (begin >= end || text[begin].unicode() < u'0' || text[begin].unicode() > u'9')
        return false;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (!(c >= u'0' && c <= u'9') && c != u'.' && c != u',')
            return false;
    }
    return true;
}

namespace {

bool startsLikeAFormula(const QString& text) {
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return !isPlainNumber(text);
    default:
        return false;
    }
}

} // namespace

QString field(const QString& text, QChar separator) {
    // The apostrophe goes in before the quoting so that it ends up inside the quotes: =A;"x"
    // becomes "'=A;""x""".
    QString guarded = text;
    if (startsLikeAFormula(text))
        guarded.prepend(QLatin1Char('\''));
    if (!guarded.contains(separator) && !guarded.contains(u'"') && !guarded.contains(u'\n') && !guarded.contains(u'\r'))
        return guarded;
    guarded.replace(u'"', QStringLiteral("\"\""));
    return QLatin1Char('"') + guarded + QLatin1Char('"');
}

QString record(const QStringList& fields, QChar separator) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += separator;
        line += field(fields[i], separator);
    }
    return line;
}

Writer::Writer(const Format& format) : m_format(format) {
    // Written at construction, so the mark appears once, ahead of the first record, and even in a
    // document without records.
    if (m_format.encoding == Encoding::Utf8WithBom)
        m_bytes = QByteArray("\xEF\xBB\xBF");
}

void Writer::add(const QStringList& fields) {
    const QString line = record(fields, m_format.separator);
    // With Windows-1252, characters outside the code page are written as "?" and no error is
    // reported.
    m_bytes += m_format.encoding == Encoding::Windows1252 ? cp1252::encode(line) : line.toUtf8();
    m_bytes += "\r\n";
}

QByteArray document(const QStringList& heading, const std::vector<QStringList>& rows, const Format& format) {
    Writer writer(format);
    if (!heading.isEmpty())
        writer.add(heading);
    for (const QStringList& r : rows)
        writer.add(r);
    return writer.bytes();
}

} // namespace csv
