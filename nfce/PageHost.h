#pragma once

#include "util/Progress.h"

#include <QString>

// What the NFC-e page needs from its surroundings: the window gives it message boxes, the status
// window and the file dialog; a headless host writes to streams instead.
class PageHost {
public:
    enum class Icon { None, Error, Information, Warning };

    virtual ~PageHost() = default;

    // A plain message (ShowMessage): text and an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A message that stops the operation: text, the error icon and an OK button.
    virtual void ShowStopMessage(const QString& text) = 0;
    // A message box with a caption and an icon.
    virtual void MessageBox(const QString& text, const QString& caption, Icon icon) = 0;
    // The application's general error display: one dialog with the error's text.
    virtual void ShowError(const QString& text) = 0;
    // The status window: a non-empty text shows it and processes pending input; an empty text
    // hides it. Never throws.
    virtual void Status(const QString& text) = 0;
    // The file-open dialog; true with the chosen file's full path, false when cancelled.
    virtual bool OpenFile(const QString& initialDir, QString* chosenPath) = 0;
    // Called when the page's labels, grids or log changed and should be shown now (repaint).
    virtual void Repaint() {}
    // Puts the focus on the period's first day (DTi), as a folder scan does when it ends.
    virtual void FocusDTi() {}
    // How far the current stage of a long operation has got (shown under the status text): at the
    // stage's start, a few times a second and at its end, in order.
    virtual void Progress(const ProgressInfo& info) { (void)info; }
};
