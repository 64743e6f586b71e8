#pragma once

#include "util/Progress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The status window: borderless, 439 x 55, white, a "Aguarde..." strip over the current text.
class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);

    QLabel* lbl1 = nullptr;
    QLabel* lblStatus = nullptr;
    // Under the text while a long piece of work reports its progress: the bar and "done of total -
    // time left". The window grows to hold them and shrinks back when it is hidden.
    QProgressBar* pbProgress = nullptr;
    QLabel* lblProgress = nullptr;

    void ShowProgress(const ProgressInfo& info);
    void HideProgress();

    // Centres the window over `over` (or the screen when null).
    void CenterOver(QWidget* over);
};

// The one status window: null until the first non-empty Status call; then kept until the end.
extern TfrmStatus* frmStatus;

// With a non-empty text: shows the status window with it, brings it to the front and processes
// pending input. With an empty text: hides the window if it exists. Never raises.
void Status(const QString& Texto);

// Shows how far the current work has got under the status text (only while the status window is
// shown) and processes pending input. Never raises.
void StatusProgress(const ProgressInfo& info);
