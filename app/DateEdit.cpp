/*
 * Lets the base class handle every key, while m_typed gathers the digits beside it; once eight are
 * in, they are tried as a whole date. Taking the focus, a click, or a key other than a digit or
 * slash starts the gathering afresh.
 */
#include "app/DateEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

const QString kFormat = QStringLiteral("dd/MM/yyyy");

} // namespace

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(kFormat);
}

DateEdit::DateEdit(QDate date, QWidget* parent) : QDateEdit(date, parent) {
    setDisplayFormat(kFormat);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool digit = text.size() == 1 && text.at(0).isDigit();
    const bool separator = text == QLatin1String("/");
    // The "-" marks digits begun in the month or year: it blocks the test below until m_typed is
    // cleared.
    if (digit) {
        // A whole date is typed from the day on.
        if (m_typed.isEmpty() && currentSection() != QDateTimeEdit::DaySection)
            m_typed = QStringLiteral("-");
        m_typed += text;
    } else if (!separator) {
        m_typed.clear();
    }
    QDateEdit::keyPressEvent(event);
    // "31032026" gives 31 March 2026; an invalid or out-of-range date leaves what the base class
    // made.
    if (digit && m_typed.size() == 8 && !m_typed.startsWith(QLatin1Char('-'))) {
        const QDate typed = QDate::fromString(m_typed, QStringLiteral("ddMMyyyy"));
        if (typed.isValid() && typed >= minimumDate() && typed <= maximumDate() && typed != date())
            setDate(typed);
        m_typed.clear();
    }
}

void DateEdit::focusInEvent(QFocusEvent* event) {
    m_typed.clear();
    QDateEdit::focusInEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent* event) {
    m_typed.clear();
    QDateEdit::mousePressEvent(event);
}
