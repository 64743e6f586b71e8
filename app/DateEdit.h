#pragma once

#include <QDateEdit>

// A date box (DD/MM/YYYY) that takes a complete date typed over it as typed: "31/03/2026" typed
// over "30/11/2026" is 31 March, though 31 November, met on the way, is no date.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    DateEdit(QDate date, QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    QDateTime dateTimeFromText(const QString& text) const override;

private:
    // The date of a text written whole as DD/MM/YYYY; invalid otherwise.
    QDate wholeDate(const QString& text) const;
};
