#include "app/DateEdit.h"

#include <QRegularExpression>

namespace {

const QString kFormat = QStringLiteral("dd/MM/yyyy");

// Two digits, two digits, four digits: every section written whole.
const QRegularExpression& wholeText() {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{2})/(\\d{2})/(\\d{4})\\s*$"));
    return re;
}

} // namespace

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(kFormat);
}

DateEdit::DateEdit(QDate date, QWidget* parent) : QDateEdit(date, parent) {
    setDisplayFormat(kFormat);
}

QDate DateEdit::wholeDate(const QString& text) const {
    if (!wholeText().match(text).hasMatch())
        return {};
    const QDate date = QDate::fromString(text.trimmed(), kFormat);
    return date.isValid() && date >= minimumDate() && date <= maximumDate() ? date : QDate();
}

QValidator::State DateEdit::validate(QString& input, int& pos) const {
    if (wholeDate(input).isValid())
        return QValidator::Acceptable;
    // A day the month being typed does not have yet (31 while November still shows) stays as typed
    // until the month is typed; the box goes back to its date if the text never becomes one.
    const QRegularExpressionMatch m = wholeText().match(input);
    if (m.hasMatch() && m.captured(1).toInt() >= 1 && m.captured(1).toInt() <= 31 && m.captured(2).toInt() >= 1 &&
        m.captured(2).toInt() <= 12)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
    const QDate date = wholeDate(text);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    return QDateEdit::dateTimeFromText(text);
}
