#pragma once

#include <QWidget>

class QLabel;

// The status window: borderless, 439 x 55, white, a "Aguarde..." strip over the current text.
class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);

    QLabel* lbl1 = nullptr;
    QLabel* lblStatus = nullptr;

    // Centres the window over `over` (or the screen when null).
    void CenterOver(QWidget* over);
};

// The one status window: null until the first non-empty Status call; then kept until the end.
extern TfrmStatus* frmStatus;

// With a non-empty text: shows the status window with it, brings it to the front and processes
// pending input. With an empty text: hides the window if it exists. Never raises.
void Status(const QString& Texto);
