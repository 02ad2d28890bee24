/*
 * Shows the task that is about to run: its file path, shortened to a fixed width, and its note if
 * it has one. The user can then start the backup, edit the task or cancel. Execute fills the
 * dialog through ShowTask before exec and returns 1 for start, 6 for edit or 2 for cancel. Closing
 * the window counts as cancel.
 */
#include "ui/tasks/StartDlg.h"

#include "platform/Drives.h"
#include "tasks/OptionRules.h"
#include "ui/foundation/ShortenPathText.h"
#include "ui/foundation/WindowPlacement.h"
#include "ui/tasks/DialogTools.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These are the values passed to done(). None of them equals QDialog::Rejected (0), so they stay
// distinct from a plain close.
constexpr int ResultStart = 1;
constexpr int ResultCancel = 2;
constexpr int ResultEdit = 6;
// The fixed label width keeps long paths from widening the dialog; they are shortened to fit
// instead.
constexpr int TaskNameWidth = 320;

} // namespace

TStartDialog::TStartDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Tessaro");
    lblTaskName = new QLabel(this);
    lblTaskName->setFixedWidth(TaskNameWidth);
    memNote = new QPlainTextEdit(this);
    memNote->setReadOnly(true);
    StartBtn = new QPushButton(TrQ("Start backup"), this);
    EditBtn = new QPushButton(TrQ("Edit task"), this);
    CancelBtn = new QPushButton(TrQ("Cancel"), this);
    StartBtn->setDefault(true);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(TrQ("Backup task:"), this));
    nameRow->addWidget(lblTaskName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StartBtn);
    buttons->addWidget(EditBtn);
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(memNote, 1);
    layout->addLayout(buttons);
    connect(StartBtn, &QPushButton::clicked, this, [this] { done(ResultStart); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { done(ResultEdit); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(ResultCancel); });
}

void TStartDialog::ShowTask(const std::string& caption, const std::string& file)
{
    taskFile = file;
    setWindowTitle(QStr(caption));
    const std::string note = ReadTaskNote(file);
    // The note box is hidden entirely when the task has no note.
    memNote->setVisible(!note.empty());
    memNote->setPlainText(QLines(note));
    if (!note.empty()) {
        const int lines = memNote->document()->blockCount();
        const QFontMetrics metrics(memNote->font());
        // The height is sized to the text's line count. For example, 3 lines, a font height of 15
        // and a frame width of 1 give 3*16 + 2 + 8 = 58 pixels.
        memNote->setFixedHeight(lines * (metrics.height() + 1) + 2 * memNote->frameWidth() + 8);
    }
    // Shows the host form of the path, or the text unchanged when it has no host mapping.
    const std::string shown = Platform::WinToHost(file).value_or(file);
    lblTaskName->setText(ShortenPathToWidth(shown, lblTaskName->fontMetrics(), TaskNameWidth));
    // The tooltip carries the full path that the label may have shortened.
    lblTaskName->setToolTip(QStr(shown));
    adjustSize();
}

int TStartDialog::Execute(const std::string& caption, const std::string& file)
{
    ShowTask(caption, file);
    const int result = exec();
    // For example, Escape gives Rejected (0), which is reported as 2.
    return result == QDialog::Rejected ? ResultCancel : result;
}

int ShowStartDialog(const std::string& caption, const std::string& taskFile)
{
    // The dialog lives on the stack and is destroyed when the call returns.
    TStartDialog dialog(FrontWindow());
    return dialog.Execute(caption, taskFile);
}
