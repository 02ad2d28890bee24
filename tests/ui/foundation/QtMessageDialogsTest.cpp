/*
 * Tests for the Qt message dialogs that TScopedMessageDialogs puts in place for the free functions
 * ConfirmDialog, MessageDialog, InfoDialog, InfoNote and their "At" variants. Each modal call
 * blocks in the box's own event loop, so WhenBoxShows queues the checks beforehand: they run once
 * the box is up, inspect it and then press a button. The non-modal note is instead found among the
 * top-level widgets while the test keeps its own loop running.
 */
#include "ui/foundation/QtMessageDialogs.h"
#include "ui/foundation/WindowPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs check on the message box once it is up, then presses the button with the given text.
void WhenBoxShows(std::function<void(QMessageBox&)> check, QString press)
{
    // The timer is queued before the dialog call and only fires from inside the box's event loop,
    // when the box is the active modal widget.
    QTimer::singleShot(0, [check, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        check(*box);
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == press) {
                b->click();
                return;
            }
        }
        // No button has the requested text (the tests pass "none"), so the box is rejected, as
        // closing it would do.
        box->reject();
    });
}

} // namespace

TEST(QtMessageDialogs, PlacesTheBoxAndReturnsTheChosenButton)
{
    TQtMessageDialogs dialogs;
    TScopedMessageDialogs scope(dialogs);
    QPoint pos;
    QString title;
    WhenBoxShows(
        [&](QMessageBox& box) {
            pos = box.pos();
            title = box.windowTitle();
            EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
            // Both "\r\n" and a lone "\r" in the text passed below are expected to become "\n".
            EXPECT_EQ(box.text(), "one\ntwo\nthree");
        },
        "&Yes");
    // An x of -1 with a y of 300 should place the box at (20, 300), and an empty title should
    // become "Confirm".
    EXPECT_TRUE(ConfirmDialogAt("", "one\r\ntwo\rthree", {-1, 300}));
    EXPECT_EQ(pos, QPoint(20, 300));
    EXPECT_EQ(title, "Confirm");

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QSize size;
    WhenBoxShows(
        [&](QMessageBox& box) {
            pos = box.pos();
            size = box.frameGeometry().size();
        },
        "Cancel");
    // A point near the bottom right corner pulls the box inward so that its frame ends 20 pixels
    // from the screen edges. For example, on a 1920x1080 screen with a 300x120 frame, the box
    // lands at (1600, 940).
    EXPECT_EQ(
        MessageDialogAt("Title", "x", TMsgDlgType::Warning, MbOkCancel, {screen.width() - 5, screen.height() - 5}),
        MrCancel);
    EXPECT_EQ(pos.x(), screen.width() - size.width() - 20);
    EXPECT_EQ(pos.y(), screen.height() - size.height() - 20);
}

// A short text leaves the box room for its whole title ("Information", not "Info…").
TEST(QtMessageDialogs, ABoxWithAShortTextShowsItsWholeTitle)
{
    TQtMessageDialogs dialogs;
    TScopedMessageDialogs scope(dialogs);
    int width = 0;
    int wanted = 0;
    WhenBoxShows(
        [&](QMessageBox& box) {
            // Laid out once more after it showed, as a window manager's answers make it.
            QCoreApplication::postEvent(&box, new QEvent(QEvent::LayoutRequest));
            QCoreApplication::processEvents();
            width = box.width();
            // TitleBarWidth gives the width the title needs. The box must be at least that wide
            // even after the extra layout pass.
            wanted = TitleBarWidth(box);
        },
        "OK");
    InfoDialog("", "No log file found");
    EXPECT_GE(width, wanted);
}

TEST(QtMessageDialogs, ClosingAQuestionIsNotYes)
{
    TQtMessageDialogs dialogs;
    TScopedMessageDialogs scope(dialogs);
    // Since "none" matches no button, the box is rejected. A rejected confirmation yields false,
    // and a Yes/No/Cancel box yields MrCancel.
    WhenBoxShows([](QMessageBox&) {}, "none");
    EXPECT_FALSE(ConfirmDialog("Q", "Really?"));
    WhenBoxShows([](QMessageBox&) {}, "none");
    EXPECT_EQ(MessageDialog("", "?", TMsgDlgType::Confirmation, MbYesNoCancel), MrCancel);
}

TEST(QtMessageDialogs, ANoteNeitherWaitsNorBlocksWhatRuns)
{
    TQtMessageDialogs dialogs;
    TScopedMessageDialogs scope(dialogs);
    // InfoNote returns at once without entering a modal loop; the note stays on screen after the
    // call.
    InfoNote("", "Tessaro\r\r1: Backup task: Daily");

    QMessageBox* note = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            note = box;
        }
    }
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "Tessaro\n\n1: Backup task: Daily");
    // With no active modal widget, the note is not modal and so does not block input to other
    // windows.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A run's timer keeps firing while the note is open.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    while (ticks < 5) {
        // WaitForMoreEvents sleeps until the 1 ms timer posts its event. Reaching five ticks shows
        // that events are still processed while the note is up.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_TRUE(note->isVisible());

    QPointer<QMessageBox> watched(note);
    note->buttons().front()->click();
    // Clicking the button closes the note and schedules its deletion. Sending the DeferredDelete
    // events carries that out, after which the QPointer reads null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}
