#pragma once

#include <QString>

#include <exception>
#include <functional>

class QDialog;
class QWidget;

// Every modal thing the program puts before the user, behind one replaceable object, so tests can
// answer and count them without blocking. The default instance shows real dialogs.
class Dialogs {
public:
    enum class Icon { None, Error, Information, Warning, Question };

    virtual ~Dialogs() = default;

    // A message box with an OK button.
    virtual void Message(QWidget* parent, const QString& text, const QString& caption, Icon icon) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text, const QString& caption, Icon icon) = 0;
    // The application's general error display: one dialog with the error's text.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // The file-open dialog (no file-type filter); the chosen file's full path, empty when cancelled.
    virtual QString OpenFile(QWidget* parent, const QString& title, const QString& initialDir,
                             const QString& defaultSuffix) = 0;
    // The save-file dialog with a suggested path and a filter ("Planilhas (*.xlsx)"); the chosen
    // path, empty when cancelled. The real dialogs ask before replacing a file.
    virtual QString SaveFile(QWidget* parent, const QString& title, const QString& suggestedPath,
                             const QString& filter);
    // Runs a form modally and returns its result.
    virtual int ExecModal(QDialog& dialog) = 0;
    // Ends the process at once with the given exit code.
    virtual void ExitProcess(int code) = 0;

    static Dialogs& instance();
    // Replaces the instance (nullptr restores the real dialogs); the caller keeps ownership.
    static void setInstance(Dialogs* dialogs);
};

// The real dialogs.
class WidgetDialogs : public Dialogs {
public:
    void Message(QWidget* parent, const QString& text, const QString& caption, Icon icon) override;
    bool Confirm(QWidget* parent, const QString& text, const QString& caption, Icon icon) override;
    void Error(QWidget* parent, const QString& text) override;
    QString OpenFile(QWidget* parent, const QString& title, const QString& initialDir,
                     const QString& defaultSuffix) override;
    int ExecModal(QDialog& dialog) override;
    void ExitProcess(int code) override;
};

// The program's title: the task bar text and the caption of plain messages.
QString ApplicationTitle();

// Shows an error through the general error display.
void ShowApplicationError(const QString& text);
void ShowApplicationError(const std::exception& e);

// Runs an action; an error it raises goes to the general error display and the user carries on.
void Guarded(const std::function<void()>& action);
