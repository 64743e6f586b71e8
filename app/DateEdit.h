#pragma once

#include <QDateEdit>

// A date box (DD/MM/YYYY) that takes a complete date typed over it as typed: "31/03/2026" typed
// over "30/11/2026" is 31 March, though the box, section by section, would meet 31 November on the
// way and make it 30.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    DateEdit(QDate date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The digits typed since the box took the focus, starting at the day: eight make a whole date.
    QString m_typed;
};
