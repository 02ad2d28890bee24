/*
 * Checks a Qt window for layout faults in tests. LayoutProblems walks every visible child widget
 * that is not inside scrolled contents and checks that it lies wholly inside its holder. For
 * labels, buttons, group titles and scroll areas it also compares the pixels the text or contents
 * need with the room the widget or its style gives. Each fault becomes one readable message naming
 * the widget by class, text and object name, plus its nearest group box or named holder.
 * ScreenFitProblems separately compares the window's smallest size and frame with the screen's
 * available area. ExpectTidyLayout and ExpectFitsItsScreen turn every message into a gtest
 * failure.
 */
#include "ui/LayoutCheck.h"

#include "ui/foundation/WindowPlacement.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionToolButton>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// "QCheckBox 'Overwrite &older files' (cbxOlder)": the class, its text and its name.
std::string Describe(const QWidget& widget)
{
    // The text is taken from the first matching kind: label text, then button text, then group
    // title. Other widgets give none, so only their class and name appear.
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        text = group->title();
    }
    std::string out = widget.metaObject()->className();
    if (!text.isEmpty()) {
        // The text is cut to 60 characters so a long label keeps the message short; mnemonic
        // ampersands stay as written.
        out += " '" + text.left(60).toStdString() + "'";
    }
    if (!widget.objectName().isEmpty()) {
        out += " (" + widget.objectName().toStdString() + ")";
    }
    return out;
}

// The widget and the nearest holders that say which part of the window it is in.
std::string Where(const QWidget& widget)
{
    std::string out = Describe(widget);
    // Climbs toward the window (the window itself is never named) and stops at the first group box
    // or named widget, so at most one holder is added. With none, only the widget is described.
    for (const QWidget* up = widget.parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QGroupBox*>(up) || !up->objectName().isEmpty()) {
            out += " in " + Describe(*up);
            break;
        }
    }
    return out;
}

// For example "QLabel 'Path' (lblPath) in QGroupBox 'Source': text needs 120 px, has 96".
std::string Fault(const QWidget& widget, const std::string& what, int needed, int available)
{
    return Where(widget) + ": " + what + " needs " + std::to_string(needed) + " px, has " + std::to_string(available);
}

// Scrolled contents move inside their viewport by design.
bool InsideScrolledContents(const QWidget& widget, const QWidget& window)
{
    // Each ancestor below the window is tested as the viewport of its own parent scroll area; a
    // match means the widget moves with scrolled contents and its place says nothing about the
    // layout.
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up) {
            return true;
        }
    }
    return false;
}

bool IsRichText(const QLabel& label)
{
    // AutoText labels count as rich only when Qt's heuristic takes their text for markup.
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

// The room QLabel leaves for its text beside frame, margin and indent.
int LabelTextWidth(const QLabel& label)
{
    // A negative indent lets the label choose. With a frame this is the width of an 'x' less both
    // margins; without a frame no indent is taken. The indent only counts for left or right
    // alignment. Example: contents 200 px, margin 2, indent 10, left-aligned gives 200 - 4 - 10 =
    // 186.
    int indent = label.indent();
    if (indent < 0 && label.frameWidth() > 0) {
        indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) - label.margin() * 2;
    }
    const bool indented = indent > 0 && (label.alignment() & (Qt::AlignLeft | Qt::AlignRight)) != 0;
    return label.contentsRect().width() - 2 * label.margin() - (indented ? indent : 0);
}

void CheckLabel(const QLabel& label, std::vector<std::string>& problems)
{
    if (label.text().isEmpty()) {
        return;
    }
    const QFontMetrics metrics = label.fontMetrics();
    const int available = LabelTextWidth(label);
    // With a buddy the ampersand marks a mnemonic and is not drawn, so it is measured that way;
    // without one it counts as text.
    const int flags = label.buddy() ? Qt::TextShowMnemonic : 0;
    if (!label.wordWrap()) {
        // Rich text is measured through minimumSizeHint less the widget's room outside the text
        // (width minus available), so both sides of the comparison use the same measure; plain
        // text is measured by font metrics alone.
        const int needed = IsRichText(label) ? label.minimumSizeHint().width() - (label.width() - available)
                                             : metrics.size(flags, label.text()).width();
        if (needed > available) {
            problems.push_back(Fault(label, "text", needed, available));
        }
        return;
    }
    if (!IsRichText(label)) {
        // A height of 1 << 20 leaves width as the only limit. If the wrapped bounding box is still
        // wider than the room, some single word cannot be broken.
        const QRect room(0, 0, available, 1 << 20);
        const QRect used = metrics.boundingRect(room, flags | Qt::TextWordWrap | int(label.alignment()), label.text());
        if (used.width() > available) {
            problems.push_back(Fault(label, "longest word", used.width(), available));
        }
    }
    // Rich or plain, a wrapped label must be as tall as its text needs at its current width.
    if (const int height = label.heightForWidth(label.width()); height > label.height()) {
        problems.push_back(Fault(label, "wrapped text height", height, label.height()));
    }
}

int IconRoom(const QAbstractButton& button)
{
    // The room for an icon is its width plus a 4 px gap; a button without an icon needs none.
    return button.icon().isNull() ? 0 : button.iconSize().width() + 4;
}

void CheckCheckOrRadio(const QAbstractButton& button, bool radio, std::vector<std::string>& problems)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    const QRect contents = button.style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, &button);
    const int needed = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width() + IconRoom(button);
    // The style's contents rect may reach past the button, so its right edge is clamped to the
    // button width. Example: contents left 20, right 199, button 150 wide gives 130 px of room.
    const int available = std::min(contents.right() + 1, button.width()) - contents.left();
    if (needed > available) {
        problems.push_back(Fault(button, "text beside its indicator", needed, available));
    }
}

void CheckPushButton(const QPushButton& button, std::vector<std::string>& problems)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    // The menu feature makes the style keep room for the arrow inside the contents rect, and the
    // arrow's width is then added to what the text needs.
    if (button.menu()) {
        option.features |= QStyleOptionButton::HasMenu;
    }
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    int needed = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width() + IconRoom(button);
    if (button.menu()) {
        needed += button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, &button);
    }
    if (needed > contents.width()) {
        problems.push_back(Fault(button, "text", needed, contents.width()));
    }
}

void CheckToolButton(const QToolButton& button, std::vector<std::string>& problems)
{
    // A button that shows only its icon has no text to fit; icon-only buttons without an icon are
    // still checked.
    if (button.toolButtonStyle() == Qt::ToolButtonIconOnly && !button.icon().isNull()) {
        return;
    }
    int needed = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
    if (button.toolButtonStyle() == Qt::ToolButtonTextBesideIcon) {
        needed += IconRoom(button);
    }
    // Two pixels are kept for the frame. Icon room is added only when the text sits beside the
    // icon.
    if (const int available = button.width() - 2; needed > available) {
        problems.push_back(Fault(button, "text", needed, available));
    }
}

void CheckButton(const QAbstractButton& button, std::vector<std::string>& problems)
{
    // Buttons without text are skipped. Each kind has its own measure, chosen by the first cast
    // that matches.
    if (button.text().isEmpty()) {
        return;
    }
    if (qobject_cast<const QRadioButton*>(&button)) {
        CheckCheckOrRadio(button, true, problems);
    } else if (qobject_cast<const QCheckBox*>(&button)) {
        CheckCheckOrRadio(button, false, problems);
    } else if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        CheckPushButton(*push, problems);
    } else if (const auto* tool = qobject_cast<const QToolButton*>(&button)) {
        CheckToolButton(*tool, problems);
    }
}

// The title with its check box, as the style places it, must lie inside the group box.
void CheckGroupTitle(const QGroupBox& group, std::vector<std::string>& problems)
{
    if (group.title().isEmpty()) {
        return;
    }
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    // The option is filled as the group box itself would fill it, so the style places the label
    // and check box where they are drawn.
    option.lineWidth = 1;
    option.textAlignment = group.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group.isCheckable()) {
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    }
    if (group.isFlat()) {
        option.features |= QStyleOptionFrame::Flat;
    }
    QRect title = group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
    if (group.isCheckable()) {
        title |= group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, &group);
    }
    // The title must start at 0 or later and end inside the width. Example: title left 8, width
    // 200, box 180 wide: right 207 >= 180, reported as needing 200 px with 172.
    if (title.left() < 0 || title.right() >= group.width()) {
        problems.push_back(Fault(group, "title", title.width(), group.width() - std::max(0, title.left())));
    }
}

// A widget that its holder does not show whole is cut off.
void CheckInsideHolder(const QWidget& widget, std::vector<std::string>& problems)
{
    const QWidget* holder = widget.parentWidget();
    const QRect place = widget.geometry();
    // Geometry is in the holder's coordinates and the holder's rect starts at 0,0, so containment
    // compares like with like.
    if (!holder || holder->rect().contains(place)) {
        return;
    }
    // The message gives the visible part against the whole, e.g. "shows 80x20 of 100x20".
    const QRect shown = holder->rect().intersected(place);
    problems.push_back(Where(widget) + ": lies partly outside " +
                       (holder->isWindow() ? std::string("its window") : Describe(*holder)) + " (shows " +
                       std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " of " +
                       std::to_string(place.width()) + "x" + std::to_string(place.height()) + ")");
}

// Contents larger than their view are reached through its scroll bar that way.
void CheckScrollView(const QScrollArea& view, std::vector<std::string>& problems)
{
    const QWidget* contents = view.widget();
    // Hidden views and views without contents are not checked.
    if (!contents || !view.isVisible()) {
        return;
    }
    // Each direction is checked on its own: contents taller than the viewport need a visible
    // vertical bar, wider ones a horizontal bar.
    if (contents->height() > view.viewport()->height() && !view.verticalScrollBar()->isVisible()) {
        problems.push_back(
            Fault(view, "contents' height without a scroll bar", contents->height(), view.viewport()->height()));
    }
    if (contents->width() > view.viewport()->width() && !view.horizontalScrollBar()->isVisible()) {
        problems.push_back(
            Fault(view, "contents' width without a scroll bar", contents->width(), view.viewport()->width()));
    }
}

} // namespace

// A dialog too narrow for its title shows it cut in its title bar (message boxes fit theirs),
// unless the screen has no more room.
void CheckWindowTitle(const QWidget& window, std::vector<std::string>& problems)
{
    // Only dialogs are checked, and message boxes are left out.
    if (!qobject_cast<const QDialog*>(&window) || qobject_cast<const QMessageBox*>(&window)) {
        return;
    }
    // The lesser of the title width and the screen's room is required, so a title the screen
    // cannot hold anyway is not a fault.
    const int needed = std::min(TitleBarWidth(window), RoomOnScreen(window).width());
    if (window.width() < needed) {
        problems.push_back("window title \"" + window.windowTitle().toStdString() + "\" needs " +
                           std::to_string(needed) + " pixels, the window has " + std::to_string(window.width()));
    }
}

std::vector<std::string> LayoutProblems(const QWidget& window)
{
    std::vector<std::string> problems;
    CheckWindowTitle(window, problems);
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // findChildren returns every descendant, not just direct children. Child windows, widgets
        // hidden relative to the window and widgets inside scrolled contents are skipped.
        if (widget->isWindow() || !widget->isVisibleTo(&window) || InsideScrolledContents(*widget, window)) {
            continue;
        }
        // Every widget gets the holder check; at most one kind check follows, the first matching
        // cast deciding.
        CheckInsideHolder(*widget, problems);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            CheckLabel(*label, problems);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            CheckButton(*button, problems);
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            CheckGroupTitle(*group, problems);
        } else if (const auto* view = qobject_cast<const QScrollArea*>(widget)) {
            CheckScrollView(*view, problems);
        }
    }
    return problems;
}

void ExpectTidyLayout(const QWidget& window, const std::string& name)
{
    // Each problem is a separate non-fatal failure, so one test reports all problems at once.
    for (const std::string& problem : LayoutProblems(window)) {
        ADD_FAILURE() << name << ": " << problem;
    }
}

namespace {

std::string SizeText(const QSize& size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// The size below which the window cannot be made: its own minimum and its layout's.
QSize SmallestSize(const QWidget& window)
{
    QSize smallest = window.minimumSize();
    // The layout's minimum binds the window only when its size constraint is set. Example: a
    // minimumSize of 0x0 and a layout total of 400x300 give 400x300.
    if (const QLayout* layout = window.layout(); layout && layout->sizeConstraint() != QLayout::SetNoConstraint) {
        smallest = smallest.expandedTo(layout->totalMinimumSize());
    }
    return smallest;
}

} // namespace

std::vector<std::string> ScreenFitProblems(const QWidget& window)
{
    std::vector<std::string> problems;
    const QScreen* screen = window.screen();
    // A window without a screen yields no problems.
    if (!screen) {
        return problems;
    }
    const QRect area = screen->availableGeometry();
    const QSize smallest = SmallestSize(window);
    // Either dimension larger than the available area is a fault.
    if (smallest.width() > area.width() || smallest.height() > area.height()) {
        problems.push_back("smallest size " + SizeText(smallest) + " exceeds the screen's " + SizeText(area.size()));
    }
    // Only a visible window has a meaningful place. The frame geometry includes the title bar, so
    // a bar off the screen counts.
    if (window.isVisible() && !area.contains(window.frameGeometry())) {
        const QRect frame = window.frameGeometry();
        problems.push_back("window at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " size " +
                           SizeText(frame.size()) + " lies partly off the screen's " + SizeText(area.size()));
    }
    return problems;
}

void ExpectFitsItsScreen(const QWidget& window, const std::string& name)
{
    for (const std::string& problem : ScreenFitProblems(window)) {
        ADD_FAILURE() << name << ": " << problem;
    }
}
