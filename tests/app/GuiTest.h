#pragma once

#include "app/Dialogs.h"

class AuditTab;

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

// Helpers for the offscreen tests of the desktop program.
namespace guitest {

// The application object (created once, with the program's general error display).
void ensureApplication();

// Everything modal recorded instead of shown; installed for its lifetime.
class RecordingDialogs : public Dialogs {
public:
    struct Shown {
        QString kind; // "message", "confirm", "error"
        QString text;
        QString caption;
        Icon icon = Icon::None;
    };
    struct FileRequest {
        QString title;
        QString initialDir;
        QString defaultSuffix;
    };

    RecordingDialogs();
    ~RecordingDialogs() override;

    void Message(QWidget* parent, const QString& text, const QString& caption, Icon icon) override;
    bool Confirm(QWidget* parent, const QString& text, const QString& caption, Icon icon) override;
    void Error(QWidget* parent, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& title, const QString& initialDir,
                     const QString& defaultSuffix) override;
    QString SaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                     const QString& filter) override;
    int ExecModal(QDialog& dialog) override;
    void ExitProcess(int code) override;

    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers; // answers to Confirm, in order (No when empty)
    QString nextFile;                // the file "chosen" in the next file dialog; empty: cancelled
    std::vector<FileRequest> fileRequests;
    std::vector<int> exitCodes;
    std::vector<QString> modalForms; // object names of the forms run modally
    // Runs while a form is "modal" (it is shown offscreen first); null: the form just closes.
    std::function<void(QDialog&)> onModal;

    std::vector<Shown> ofKind(const QString& kind) const;
};

// The back-office tables the program reads, for throw-away test databases.
QString backOfficeScript(const QString& companyName);

// Runs the audit of `folder` in the tab and pumps the window's events until it ends; false after a
// minute.
bool runAudit(AuditTab& tab, const QString& folder);

// Sends a key press (and release) to a widget through the application.
void pressKey(QWidget* widget, int key);

} // namespace guitest
