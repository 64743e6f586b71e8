/*
 * Puts up message boxes, file dialogs and modal forms through one current Dialogs object, which
 * instance() picks: the one given to setInstance, or else a shared WidgetDialogs. The error
 * helpers go the same way, so an exception caught by Guarded passes through ShowApplicationError
 * to the Error method of whichever object is current.
 */
#include "app/Dialogs.h"

#include "util/Error.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdlib>

namespace {

WidgetDialogs& realDialogs() {
    static WidgetDialogs dialogs;
    return dialogs;
}

Dialogs* g_instance = nullptr;

QMessageBox::Icon boxIcon(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Message texts may break lines with carriage returns; the box shows them as line breaks.
QString displayText(QString text) {
    // The pair goes first; otherwise "a\r\nb" would end up with two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

int runBox(QWidget* parent, const QString& text, const QString& caption, Dialogs::Icon icon,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(boxIcon(icon), caption, displayText(text), buttons, parent);
    // Plain text keeps a message that contains tags from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

Dialogs& Dialogs::instance() {
    return g_instance ? *g_instance : realDialogs();
}

// Only the pointer is kept, so the object must stay alive until another one, or nullptr, is set.
void Dialogs::setInstance(Dialogs* dialogs) {
    g_instance = dialogs;
}

void WidgetDialogs::Message(QWidget* parent, const QString& text, const QString& caption, Icon icon) {
    runBox(parent, text, caption, icon, QMessageBox::Ok);
}

bool WidgetDialogs::Confirm(QWidget* parent, const QString& text, const QString& caption, Icon icon) {
    return runBox(parent, text, caption, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void WidgetDialogs::Error(QWidget* parent, const QString& text) {
    runBox(parent, text, ApplicationTitle(), Icon::Error, QMessageBox::Ok);
}

QString WidgetDialogs::OpenFile(QWidget* parent, const QString& title, const QString& initialDir,
                                const QString& defaultSuffix) {
    QFileDialog dialog(parent, title, initialDir);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// Defined in the base class, so a replacement that does not override it still opens the real
// dialog.
QString Dialogs::SaveFile(QWidget* parent, const QString& title, const QString& suggestedPath, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, suggestedPath, filter);
}

int WidgetDialogs::ExecModal(QDialog& dialog) {
    return dialog.exec();
}

// std::_Exit runs no destructors and no atexit handlers, so whatever must be kept has to be
// written before this call.
void WidgetDialogs::ExitProcess(int code) {
    // At once: no window opens afterwards and no further start-up step runs.
    std::_Exit(code);
}

QString ApplicationTitle() {
    return QStringLiteral("Vexilo KERU NFC-e");
}

void ShowApplicationError(const QString& text) {
    Dialogs::instance().Error(QApplication::activeWindow(), text);
}

void ShowApplicationError(const std::exception& e) {
    ShowApplicationError(errorText(e));
}

// Returns normally after a caught error too, so the caller cannot tell that the action stopped
// halfway. Only exceptions derived from std::exception are caught; others pass through.
void Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        ShowApplicationError(e);
    }
}
