/*
 * Shows a text file read-only in an unwrapped monospace editor, with a toolbar to print it, erase
 * it, search it and jump between section and error tags, and a status bar with the caret line.
 * Execute places the window, sets the buttons from option bits and loads the file, then runs modal
 * (exec while owned) or modeless. showEvent then selects the start line. Search, SearchAgain and
 * GoToTag share findText and findOptions, so F3 repeats whichever search ran last. PrintTo is
 * guarded by the printing flag and lays broken lines into pages, and the print settings read by
 * LoadFromIni are written back by the destructor.
 */
#include "ui/foundation/ShowtextDialog.h"
#include "ui/foundation/WindowPlacement.h"

#include "foundation/IniFile.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "ui/foundation/InputDialogs.h"
#include "ui/foundation/QtText.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Translates a dialog message id and turns it into a QString.
QString Dlg(const char* msgid)
{
    return QStr(TrDialogs(msgid));
}

std::string Quoted(const char* msgid, const std::string& value)
{
    // Puts the value in place of %s in the translated message.
    return ReplaceText(TrDialogs(msgid), "%s", value);
}

QString HostText(const std::string& winPath)
{
    // Shows the host form of the path when WinToHost maps it, else the path as given.
    return QStr(Platform::WinToHost(winPath).value_or(winPath));
}

// SP_CustomBase stands for no icon here, and empty text makes the button icon-only.
QToolButton* ToolButton(QWidget* parent, const QString& text, QStyle::StandardPixmap icon = QStyle::SP_CustomBase)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    if (icon != QStyle::SP_CustomBase) {
        button->setIcon(parent->style()->standardIcon(icon));
    }
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false);
    return button;
}

// Restores the normal cursor however printing ends.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

TShowtextDialog::TShowtextDialog(QWidget* parent)
    : QDialog(parent), PrintBtn(ToolButton(this, Dlg("&Print"))), DeleteBtn(ToolButton(this, Dlg("&Erase"))),
      SearchBtn(ToolButton(this, Dlg("&Search"))), PrevErrBtn(ToolButton(this, {}, QStyle::SP_ArrowUp)),
      PrevSectBtn(ToolButton(this, {}, QStyle::SP_MediaSkipBackward)),
      NextErrBtn(ToolButton(this, {}, QStyle::SP_ArrowDown)),
      NextSectBtn(ToolButton(this, {}, QStyle::SP_MediaSkipForward)), EndeBtn(new QPushButton(Dlg(" &Close"), this)),
      richEdit(new QPlainTextEdit(this)), linePanel(new QLabel(this)), notePanel(new QLabel(this))
{
    PrevErrBtn->setToolTip(Dlg("Go to previous error"));
    PrevSectBtn->setToolTip(Dlg("Go to previous section"));
    NextErrBtn->setToolTip(Dlg("Go to next error"));
    NextSectBtn->setToolTip(Dlg("Go to next section"));
    richEdit->setReadOnly(true);
    richEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    richEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    richEdit->setFont(QFont("Monospace"));
    // Key presses reach the editor itself, while mouse releases reach its viewport, so both are
    // filtered to keep the line panel current.
    richEdit->installEventFilter(this);
    richEdit->viewport()->installEventFilter(this);
    richEdit->setMinimumSize(640, 420);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(0);
    // The order of this list sets the toolbar order: section buttons come before error buttons.
    for (QToolButton* button : {PrintBtn, DeleteBtn, SearchBtn, PrevSectBtn, NextSectBtn, PrevErrBtn, NextErrBtn}) {
        top->addWidget(button);
    }
    top->addStretch();
    top->addWidget(EndeBtn);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(true);
    linePanel->setMinimumWidth(200);
    notePanel->setMinimumWidth(50);
    status->addWidget(linePanel);
    status->addWidget(notePanel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(richEdit, 1);
    layout->addWidget(status);

    // Close ends the dialog with MrCancel, as Escape does in eventFilter.
    connect(EndeBtn, &QPushButton::clicked, this, [this] { done(MrCancel); });
    connect(PrintBtn, &QToolButton::clicked, this, &TShowtextDialog::PrintClick);
    connect(DeleteBtn, &QToolButton::clicked, this, &TShowtextDialog::EraseClick);
    connect(SearchBtn, &QToolButton::clicked, this, &TShowtextDialog::FindClick);
    connect(PrevSectBtn, &QToolButton::clicked, this, [this] { GoToTag(false, false); });
    connect(NextSectBtn, &QToolButton::clicked, this, [this] { GoToTag(false, true); });
    connect(PrevErrBtn, &QToolButton::clicked, this, [this] { GoToTag(true, false); });
    connect(NextErrBtn, &QToolButton::clicked, this, [this] { GoToTag(true, true); });
    connect(richEdit, &QPlainTextEdit::cursorPositionChanged, this, &TShowtextDialog::UpdateStatus);

    // PrinterAvailable and ChoosePrinter are replaceable hooks: by default one asks the system for
    // printers and the other runs the Qt print dialog.
    PrinterAvailable = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    ChoosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
}

TShowtextDialog::~TShowtextDialog()
{
    SaveToIni();
}

void TShowtextDialog::LoadFromIni(const std::string& file, const std::string& section)
{
    iniFile = file;
    iniSection = section;
    // With an empty file or section the settings keep their values, and because the names are
    // stored anyway, SaveToIni then writes nothing.
    if (!file.empty() && !section.empty()) {
        printSettings.Read(TIniFile(file), section);
    }
}

void TShowtextDialog::SaveToIni()
{
    if (iniFile.empty() || iniSection.empty()) {
        return;
    }
    TIniFile ini(iniFile);
    printSettings.Write(ini, iniSection);
    ini.UpdateFile();
}

void TShowtextDialog::Load(const std::string& file)
{
    fileName = file;
    std::string text;
    Platform::ReadWholeFile(file, text);
    // The last line break ends the last line; it does not start another one.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
    // Windows line ends become \n: "a\r\nb\r\n" is trimmed to "a\r\nb" and shows as two blocks, a
    // and b.
    richEdit->setPlainText(QStr(ReplaceText(text, "\r\n", "\n")));
    setWindowTitle(HostText(file));
}

bool TShowtextDialog::Execute(const std::string& file, TScreenPoint position, int line, int options, int modal,
                              const TShowtextTags& navigation)
{
    // A window already shown is only brought to the front; the new file, position and options are
    // ignored and the result is true.
    if (isVisible()) {
        raise();
        activateWindow();
        return true;
    }
    // A negative x means no position was given, so the window is centred on its screen; a negative
    // y is clamped to 0.
    if (position.x >= 0) {
        move(position.x, std::max(position.y, 0));
        KeepOnScreen(*this);
    } else {
        CentreOnOwner(*this, nullptr);
    }
    setWindowTitle(HostText(file));
    startLine = line;
    tags = navigation;
    LayoutButtons(options, navigation);
    // The title and buttons are already set when the file is missing; the error is shown and false
    // returned without loading.
    if (!Platform::FileExists(file)) {
        ErrorDialog({}, TrDialogs("File: ") + Quoted(TrNoopDialogs("\"%s\" not found!"), HostText(file).toStdString()));
        return false;
    }
    Load(file);
    notePanel->clear();
    // Only modal == 1 blocks in exec; any other value shows the dialog and returns at once.
    if (modal == 1) {
        // For the length of exec the dialog is parented to its owner window, if it had no parent;
        // the destructor of owned gives it back.
        TOwnedWhileOpen owned(*this, OwnerWindow(*this));
        exec();
    } else {
        show();
    }
    return true;
}

void TShowtextDialog::UsePrinter(QPrinter& printer) const
{
    // An empty PrinterName leaves the printer Qt chose by default.
    if (!PrinterName.empty()) {
        printer.setPrinterName(QStr(PrinterName));
    }
}

// Prints the whole file at once with no dialog; false when the file is missing, no printer exists
// or the painter cannot start.
bool TShowtextDialog::LoadFile(const std::string& file)
{
    if (!Platform::FileExists(file)) {
        return false;
    }
    Load(file);
    QPrinter printer(QPrinter::HighResolution);
    UsePrinter(printer);
    return PrinterAvailable() && PrintTo(printer, false);
}

void TShowtextDialog::LayoutButtons(int options, const TShowtextTags& navigation)
{
    PrintBtn->setVisible(options & ShowPrint);
    // Enabled from the printers present when the buttons are laid out, not when clicked.
    PrintBtn->setEnabled(PrinterAvailable());
    DeleteBtn->setVisible(options & ShowErase);
    SearchBtn->setVisible(options & ShowSearch);
    PrevSectBtn->setVisible(options & ShowSections);
    NextSectBtn->setVisible(options & ShowSections);
    PrevErrBtn->setVisible(options & ShowErrors);
    NextErrBtn->setVisible(options & ShowErrors);
    // An empty hint falls back to the translated default tooltip.
    PrevSectBtn->setToolTip(
        QStr(navigation.PrevSectionHint.empty() ? TrDialogs("Go to previous section") : navigation.PrevSectionHint));
    NextSectBtn->setToolTip(
        QStr(navigation.NextSectionHint.empty() ? TrDialogs("Go to next section") : navigation.NextSectionHint));
    PrevErrBtn->setToolTip(
        QStr(navigation.PrevErrorHint.empty() ? TrDialogs("Go to previous error") : navigation.PrevErrorHint));
    NextErrBtn->setToolTip(
        QStr(navigation.NextErrorHint.empty() ? TrDialogs("Go to next error") : navigation.NextErrorHint));
}

void TShowtextDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, after the base handler, so the start line is selected and centred in a
    // visible editor.
    GoToStartLine();
    richEdit->setFocus();
}

void TShowtextDialog::GoToStartLine()
{
    QTextDocument* document = richEdit->document();
    const int count = document->blockCount();
    const int line = StartCaretLine(startLine, count);
    // StartCaretLine gives a 0-based block number, as findBlockByNumber takes it.
    QTextCursor cursor(document->findBlockByNumber(line));
    // Selects the whole line by moving to the next block's start with the anchor kept; the last
    // block has no next, so the caret only sits at its start.
    if (line < count - 1) {
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    }
    richEdit->setTextCursor(cursor);
    richEdit->centerCursor();
    // After each return to the start line, a search runs with Down cleared.
    findOptions.Down = false;
    UpdateStatus();
}

int TShowtextDialog::CaretLine() const
{
    const QTextCursor cursor = richEdit->textCursor();
    return richEdit->document()->findBlock(cursor.selectionStart()).blockNumber() + 1;
}

QString TShowtextDialog::StatusText(int panel) const
{
    // Panel 0 is the line panel, and any other number the note panel.
    return panel == 0 ? linePanel->text() : notePanel->text();
}

void TShowtextDialog::UpdateStatus()
{
    linePanel->setText(QStr(LineStatusText(CaretLine(), richEdit->document()->blockCount())));
}

bool TShowtextDialog::Search(const std::string& text, const TSearchOptions& options)
{
    // Compared as UTF-16 because toPlainText writes one \n per block break, so an index into this
    // string is a QTextCursor position.
    const std::u16string content = richEdit->toPlainText().toStdU16String();
    const std::u16string what = QStr(text).toStdU16String();
    const QTextCursor cursor = richEdit->textCursor();
    const auto selStart = static_cast<std::size_t>(cursor.selectionStart());
    const auto selLength = static_cast<std::size_t>(cursor.selectionEnd() - cursor.selectionStart());
    const std::optional<std::size_t> found = SearchText(content, what, selStart, selLength, options);
    if (!found) {
        return false;
    }
    QTextCursor match(richEdit->document());
    // The match becomes the selection, so the next search starts from its start and length.
    match.setPosition(static_cast<int>(*found));
    match.setPosition(static_cast<int>(*found + what.size()), QTextCursor::KeepAnchor);
    richEdit->setTextCursor(match);
    richEdit->ensureCursorVisible();
    return true;
}

void TShowtextDialog::FindClick()
{
    std::string text = findText;
    // A cancelled or empty input keeps the old findText and searches nothing.
    if (InputText(CenteredPoint, Dlg("&Search").toStdString(), Dlg("Find:").toStdString(), text) && !text.empty()) {
        findText = text;
        SearchAgain();
    }
}

void TShowtextDialog::SearchAgain()
{
    // With no text yet, this asks for one; FindClick calls back only with nonempty text, so this
    // cannot loop.
    if (findText.empty()) {
        FindClick();
        return;
    }
    if (!Search(findText, findOptions)) {
        InfoDialog(windowTitle().toStdString(), Quoted(TrNoopDialogs("\"%s\" not found!"), findText));
    }
}

void TShowtextDialog::GoToTag(bool error, bool next)
{
    const std::string& tag = error ? tags.Error : tags.Section;
    // The tag becomes the search text, so F3 repeats the tag search in the same direction.
    findText = tag;
    findOptions.Down = next;
    if (Search(tag, findOptions)) {
        notePanel->clear();
        return;
    }
    // On no match the caret goes to the document's end or start in the direction searched, and the
    // note stays until a later tag search hits.
    QTextCursor cursor = richEdit->textCursor();
    cursor.movePosition(next ? QTextCursor::End : QTextCursor::Start);
    richEdit->setTextCursor(cursor);
    notePanel->setText(error ? Dlg("No more errors!") : Dlg("No more sections!"));
}

void TShowtextDialog::EraseClick()
{
    // FileInUse is optional; when unset, erasing is never refused for it.
    if (FileInUse && FileInUse()) {
        ErrorDialog(windowTitle().toStdString(), TrDialogs("The file is being written and cannot be erased now."));
        return;
    }
    // The question appears 200 right and 100 below the dialog's position.
    const TScreenPoint at{x() + 200, y() + 100};
    const std::string question = Quoted(TrNoopDialogs("Delete file \"%s\"?"), HostText(fileName).toStdString());
    if (MessageDialogAt(windowTitle().toStdString(), question, TMsgDlgType::Confirmation, MbYesNo, at) != MrYes) {
        return;
    }
    // Failure is reported only if the delete returns nonzero and the file still exists; the text
    // is then cleared, but fileName is kept.
    if (Platform::DeleteFile(fileName) != 0 && Platform::AnyExists(fileName)) {
        ErrorDialog(windowTitle().toStdString(),
                    Quoted(TrNoopDialogs("Could not delete file \"%s\"!"), HostText(fileName).toStdString()));
        return;
    }
    richEdit->clear();
}

void TShowtextDialog::PrintClick()
{
    // Returns silently while a print runs or when no printer exists.
    if (printing || !PrinterAvailable()) {
        return;
    }
    bool selectedOnly = false;
    // The question is asked only when text is selected.
    if (richEdit->textCursor().hasSelection()) {
        selectedOnly = MessageDialog(windowTitle().toStdString(), TrDialogs("Print selected lines?"),
                                     TMsgDlgType::Confirmation, MbYesNo) == MrYes;
    }
    QPrinter printer(QPrinter::HighResolution);
    UsePrinter(printer);
    // Cancelling the print dialog prints nothing.
    if (ChoosePrinter(printer)) {
        PrintTo(printer, selectedOnly);
    }
    richEdit->setFocus();
}

std::vector<std::string> TShowtextDialog::LinesToPrint(bool selectedOnly) const
{
    QTextDocument* document = richEdit->document();
    int first = 0;
    // An empty document still has one block, so one empty line is printed.
    int last = document->blockCount() - 1;
    if (selectedOnly) {
        const QTextCursor cursor = richEdit->textCursor();
        first = document->findBlock(cursor.selectionStart()).blockNumber();
        // Whole blocks are printed, from the one holding the selection start to the one holding
        // its end, both included, even for part of a line.
        last = document->findBlock(cursor.selectionEnd()).blockNumber();
    }
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i) {
        lines.push_back(document->findBlockByNumber(i).text().toStdString());
    }
    return lines;
}

bool TShowtextDialog::PrintTo(QPrinter& printer, bool selectedOnly)
{
    // Guards against a second print starting while one runs, from LoadFile or PrintClick.
    if (printing) {
        return false;
    }
    printing = true;
    TWaitCursor wait;
    // The page size is passed in whole millimetres, truncated.
    const QSizeF pageMm = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const TPageSize page = PrinterPageSize(static_cast<int>(pageMm.width()), static_cast<int>(pageMm.height()));
    printer.setDocName(windowTitle());
    // Full page: coordinates start at the paper edge, and the margins come only from
    // printSettings.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        // Reset by hand on this early return; the wait cursor is restored by wait's destructor.
        printing = false;
        return false;
    }
    // One logical unit is 0.1 mm, y growing downwards.
    painter.scale(printer.resolution() / 254.0, printer.resolution() / 254.0);
    // The font height is in the same 0.1 mm units, set as a pixel size and kept at 1 or more; at
    // 600 dpi one unit is 600/254, about 2.36 device pixels.
    QFont font(QStr(printSettings.FontName));
    font.setPixelSize(std::max(printSettings.FontHeight(), 1));
    QFont bold = font;
    bold.setBold(true);
    // Measured on the printer, so that widths match what the painter draws.
    const QFontMetricsF metrics(font, &printer);
    // The font's pixel size is in logical units, so are its advances.
    const TTextWidth width = [&](std::string_view text) {
        // Rounded up, so that a width is never undercounted.
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(QStr(std::string(text)))));
    };
    // The right edge and printable width are in the units of the page size and margins.
    const int right = page.Width - printSettings.RightMargin;
    const int printable = right - printSettings.LeftMargin;
    std::vector<std::string> broken;
    for (const std::string& line : LinesToPrint(selectedOnly)) {
        // Every line is broken to the printable width first, so LayoutPrintPages sees the final
        // printed lines.
        for (std::string& part : BreakPrintLine(line, width, printable)) {
            broken.push_back(std::move(part));
        }
    }
    // The line pitch is the font height plus 3 units, 0.3 mm.
    const int lineHeight = printSettings.FontHeight() + 3;
    const std::string caption = PrintHeaderCaption(windowTitle().toStdString());
    bool first = true;
    for (const TPrintedPage& printed : LayoutPrintPages(broken, printSettings, page)) {
        // A new page goes between pages, never before the first, which begin already opened.
        if (!first) {
            printer.newPage();
        }
        first = false;
        painter.setFont(bold);
        // The bold caption sits left and the page number right in one header row, with a rule
        // under it at RuleY.
        const QRectF header(printSettings.LeftMargin, printed.HeaderY, printable, lineHeight);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignTop, QStr(caption));
        painter.drawText(header, Qt::AlignRight | Qt::AlignTop, QStr(PrintPageText(printed.Number)));
        painter.drawLine(QPointF(printSettings.LeftMargin, printed.RuleY), QPointF(right, printed.RuleY));
        painter.setFont(font);
        for (const TPrintedLine& line : printed.Lines) {
            // Twice the printable width without clipping, so a line drawn wider than it measured
            // is not cut off.
            painter.drawText(QRectF(printSettings.LeftMargin, line.Y, printable * 2, lineHeight),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QStr(line.Text));
        }
    }
    painter.end();
    printing = false;
    return true;
}

bool TShowtextDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Shortcuts come only from the editor's key presses, and each one handled is consumed.
    if (watched == richEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            done(MrCancel);
            return true;
        }
        // The modifiers must be exactly Ctrl, so Ctrl+Shift+F does not search.
        if (key->key() == Qt::Key_F && key->modifiers() == Qt::ControlModifier) {
            FindClick();
            return true;
        }
        if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier) {
            SearchAgain();
            return true;
        }
    }
    // Any key or mouse release in the editor or its viewport also refreshes the line panel,
    // besides cursorPositionChanged.
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease) {
        UpdateStatus();
    }
    return QDialog::eventFilter(watched, event);
}
