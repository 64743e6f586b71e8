/*
 * Shows a small frameless window with the text of the work in progress and, when progress is
 * reported, a bar below it. Status creates the window on the first non-empty text, places it and
 * shows it; StatusProgress then feeds the bar through ShowProgress, and an empty Status text hides
 * both. The free functions share the window through frmStatus and process events before they
 * return, so other handlers can run inside a call.
 */
#include "app/TfrmStatus.h"
#include "app/WidgetStyle.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

TfrmStatus* frmStatus = nullptr;

namespace {
constexpr int kPlainHeight = 55;
// The progress row makes the window 55 + 26 = 81 pixels high.
constexpr int kProgressHeight = 26; // what the progress row adds
} // namespace

TfrmStatus::TfrmStatus(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmStatus"));
    // The program quits when its last window closes; this one does not count as such a window, so
    // it cannot keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(439, 55);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Box);
    panel->setLineWidth(2);
    panel->setGeometry(0, 0, 439, 55);

    lbl1 = new QLabel(QStringLiteral("Aguarde..."), panel);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setGeometry(2, 2, 435, 17);
    lbl1->setFont(tahoma(13, false));
    lbl1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl1->setAutoFillBackground(true);
    QPalette stripPal = lbl1->palette();
    stripPal.setColor(QPalette::Window, QColor(192, 192, 192));
    stripPal.setColor(QPalette::WindowText, Qt::blue);
    lbl1->setPalette(stripPal);

    lblStatus = new QLabel(panel);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(2, 19, 435, 34);
    lblStatus->setFont(tahoma(15, true));
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette textPal = lblStatus->palette();
    textPal.setColor(QPalette::WindowText, Qt::blue);
    lblStatus->setPalette(textPal);

    // The bar and its label start at y 57 and 56, below the plain height of 55, so they need the
    // taller window that ShowProgress sets.
    pbProgress = new QProgressBar(panel);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setGeometry(8, 57, 150, 16);
    pbProgress->setTextVisible(false);
    lblProgress = new QLabel(panel);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setGeometry(166, 56, 268, 18);
    lblProgress->setFont(tahoma(12, false));
    lblProgress->setPalette(textPal);
    pbProgress->hide();
    lblProgress->hide();
}

void TfrmStatus::ShowProgress(const ProgressInfo& info) {
    // isHidden tells whether the bar itself was hidden, whatever the state of its window, so the
    // window grows once and not at each report.
    if (pbProgress->isHidden()) {
        setFixedSize(439, kPlainHeight + kProgressHeight);
        if (QWidget* panel = pbProgress->parentWidget())
            panel->setGeometry(0, 0, 439, kPlainHeight + kProgressHeight);
        pbProgress->show();
        lblProgress->show();
    }
    // The bar takes int values while the counts can be 64-bit, so the total is capped at 2^30
    // before the cast.
    const int total = static_cast<int>(std::min<std::int64_t>(info.total, 1 << 30));
    // A total of 0 gives the range 0 to 1 with value 1, a full bar; a range of 0 to 0 would make
    // Qt show its busy animation. With done 50 of 200 the range is 0 to 200 and the value 50.
    pbProgress->setRange(0, std::max(total, 1));
    pbProgress->setValue(total > 0 ? static_cast<int>(std::min<std::int64_t>(info.done, total)) : 1);
    lblProgress->setText(progressText(info));
}

void TfrmStatus::HideProgress() {
    if (pbProgress->isHidden())
        return;
    pbProgress->hide();
    lblProgress->hide();
    setFixedSize(439, kPlainHeight);
    if (QWidget* panel = pbProgress->parentWidget())
        panel->setGeometry(0, 0, 439, kPlainHeight);
}

void TfrmStatus::CenterOver(QWidget* over) {
    QRect area;
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // Uses the window's current size: at 439 x 55 its own centre is (219, 27), so over an area
    // centred at (960, 540) it moves to (741, 513). Without a valid area it stays where it is.
    if (area.isValid())
        move(area.center() - rect().center());
}

void Status(const QString& Texto) {
    try {
        if (Texto.isEmpty()) {
            if (frmStatus) {
                frmStatus->hide();
                // Drops the bar too, so that the next text opens at the plain height.
                frmStatus->HideProgress();
            }
            return;
        }
        if (!frmStatus)
            frmStatus = new TfrmStatus(); // owned by the application: lives until the program ends
        frmStatus->lblStatus->setText(Texto);
        // Placed just when it is about to appear; a change of text leaves a visible window where
        // it is.
        if (!frmStatus->isVisible()) {
            QWidget* main = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("frmPrincipal") && w->isVisible())
                    main = w;
            }
            frmStatus->CenterOver(main);
        }
        frmStatus->show();
        frmStatus->raise();
        // Paints at once, so the text is on screen even if the caller then keeps the thread busy.
        frmStatus->repaint();
        QCoreApplication::processEvents();
    } catch (...) {
        // The status window never reports an error.
    }
}

void StatusProgress(const ProgressInfo& info) {
    try {
        if (!frmStatus || !frmStatus->isVisible())
            return;
        frmStatus->ShowProgress(info);
        frmStatus->repaint();
        QCoreApplication::processEvents();
    } catch (...) {
        // Like the status text, the progress never reports an error.
    }
}
