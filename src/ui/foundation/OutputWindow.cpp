/*
 * Shows the text of an external program in a read-only, unwrapped, fixed-font dialog.
 * InstallProgramOutputWindow registers a callback that builds a fresh window over the front window
 * for each call, fills it through Clear and AppendText, and hands it to ShowOutput. ShowOutput
 * either runs the window modally with a Close button, or shows it without the button for a given
 * number of seconds and then closes it.
 */
#include "ui/foundation/OutputWindow.h"

#include "foundation/ExternalProgram.h"
#include "foundation/Translate.h"
#include "ui/foundation/QtText.h"
#include "ui/foundation/WindowPlacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

TfrmShow::TfrmShow(QWidget* parent)
    : QDialog(parent), memo(new QPlainTextEdit(this)), closeBtn(new QPushButton(QStr(TrDialogs("&Close")), this))
{
    setWindowTitle(QStr(TrDialogs("Program output")));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setMinimumSize(520, 300);
    closeBtn->setDefault(true);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo, 1);
    layout->addLayout(buttons);
}

void TfrmShow::Clear()
{
    memo->clear();
}

void TfrmShow::AppendText(const std::string& text)
{
    QTextCursor cursor = memo->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStr(text));
    memo->setTextCursor(cursor);
}

void TfrmShow::ShowOutput(int seconds)
{
    // With no text at all, no window appears, in either mode.
    if (memo->document()->isEmpty()) {
        return;
    }
    // Zero or negative seconds mean the window waits for the person to close it.
    if (seconds <= 0) {
        closeBtn->show();
        exec();
        return;
    }
    closeBtn->hide();
    show();
    raise();
    QElapsedTimer shown;
    shown.start();
    // The wait runs in steps of 100 ms, so 3 seconds gives 30 steps; it ends early once the window
    // is closed.
    for (int step = 0; step < seconds * 10 && isVisible(); ++step) {
        QApplication::processEvents(QEventLoop::AllEvents, 100);
        // Each step sleeps until its own deadline, (step + 1) × 100 ms after showing, so time
        // spent handling events counts toward the wait: step 4 reached at 430 ms sleeps 70 ms, and
        // a step that is already late sleeps 0.
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, qint64{step + 1} * 100 - shown.elapsed())));
    }
    close();
}

void InstallProgramOutputWindow()
{
    SetProgramOutputWindow([](const std::string& text, int seconds) {
        TfrmShow window(FrontWindow());
        window.Clear();
        window.AppendText(text);
        window.ShowOutput(seconds);
    });
}
