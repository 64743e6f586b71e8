#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

// Fonts and text colours of the forms' controls.
inline QFont makeFont(const QString& family, int pixels, bool bold = false) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

inline QFont tahoma(int pixels, bool bold = false) {
    return makeFont(QStringLiteral("Tahoma"), pixels, bold);
}

// The colour of an enabled control's text; a disabled one keeps the style's greyed text, so that
// it looks disabled.
inline void setTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            pal.setColor(group, role, colour);
    w->setPalette(pal);
}
