#include "app/TfrmStatus.h"
#include "tests/app/GuiTest.h"

#include <QLabel>
#include <QMetaObject>

#include <gtest/gtest.h>

namespace {

// One test: the status window exists once per process, and this checks its whole life in order.
TEST(StatusWindow, IsCreatedOnFirstUseHiddenByEmptyTextAndKeptForTheRun) {
    guitest::ensureApplication();
    guitest::RecordingDialogs dialogs;

    // Before any non-empty call an empty text does nothing at all.
    ASSERT_EQ(frmStatus, nullptr);
    Status(QString());
    EXPECT_EQ(frmStatus, nullptr);
    EXPECT_TRUE(dialogs.shown.empty());

    // The first non-empty call creates and shows it, and handles input that was waiting.
    bool pendingHandled = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&] { pendingHandled = true; }, Qt::QueuedConnection);
    Status(QStringLiteral("Aguarde, alimentando tabela"));
    ASSERT_NE(frmStatus, nullptr);
    TfrmStatus* const first = frmStatus;
    EXPECT_TRUE(pendingHandled);
    EXPECT_TRUE(frmStatus->isVisible());
    EXPECT_EQ(frmStatus->objectName(), QStringLiteral("frmStatus"));
    EXPECT_EQ(frmStatus->size(), QSize(439, 55));
    EXPECT_TRUE(frmStatus->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(frmStatus->lblStatus->text(), QStringLiteral("Aguarde, alimentando tabela"));
    EXPECT_EQ(frmStatus->lbl1->text(), QStringLiteral("Aguarde..."));
    EXPECT_EQ(frmStatus->lbl1->height(), 17);
    EXPECT_EQ(frmStatus->lbl1->width(), 435);

    // An empty text hides it; the next text shows the same window again.
    Status(QString());
    EXPECT_FALSE(frmStatus->isVisible());
    EXPECT_EQ(frmStatus, first);
    Status(QStringLiteral("Conectando"));
    EXPECT_EQ(frmStatus, first);
    EXPECT_TRUE(frmStatus->isVisible());
    EXPECT_EQ(frmStatus->lblStatus->text(), QStringLiteral("Conectando"));
    Status(QString());
    EXPECT_TRUE(dialogs.shown.empty()) << "Status never reports anything";
}

} // namespace
