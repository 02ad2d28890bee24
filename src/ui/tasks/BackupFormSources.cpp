// The task editor's sources: the folder tree, the task's source lines, their file types
// and subfolders.

#include "ui/tasks/BackupForm.h"

#include "foundation/MessageDialogs.h"
#include "foundation/NumberText.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "tasks/DirScan.h"
#include "tasks/OptionRules.h"
#include "tasks/Placeholders.h"
#include "ui/foundation/QtMessageDialogs.h"
#include "ui/foundation/QtText.h"
#include "ui/foundation/SelectFromListDialog.h"
#include "ui/tasks/AutoTaskSheet.h"
#include "ui/tasks/BackupFormFolder.h"
#include "ui/tasks/BackupFormWidgets.h"
#include "ui/tasks/TaskOptionsBox.h"
#include "ui/tasks/TypeListBox.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using namespace BackupFormWidgets;

namespace {

// Maps a folder state to the bracket text used as the tooltip in FillDirNode. Every state other
// than DirExcluded and DirPartly is shown as included.
QString MarkText(int state)
{
    switch (state) {
    case DirExcluded:
        return QStringLiteral("[-]");
    case DirPartly:
        return QStringLiteral("[~]");
    default:
        return QStringLiteral("[+]");
    }
}

// Uses the same mapping as MarkText, but returns check states, so the tooltip and the check box of
// a folder always agree.
Qt::CheckState MarkCheck(int state)
{
    switch (state) {
    case DirExcluded:
        return Qt::Unchecked;
    case DirPartly:
        return Qt::PartiallyChecked;
    default:
        return Qt::Checked;
    }
}

// The bytes of a type, kept in the size cell for its gauge.
constexpr int GaugeRole = Qt::UserRole + 2;

// Draws the size gauge in the size column: a small box, red above 1 MiB, else green,
// with a yellow level that rises with the bytes.
class TSizeGaugeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The normal cell is painted first, so the size text stays visible under the gauge. Cells
    // without a GaugeRole value, which is every column except the size cell, get no gauge.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant bytes = index.data(GaugeRole);
        if (!bytes.isValid()) {
            return;
        }
        const TSizeGauge gauge = SizeGaugeOf(bytes.toLongLong());
        // The box is 6 by 12 pixels, 2 pixels in from the cell's top-left corner.
        const QRect box(option.rect.left() + 2, option.rect.top() + 2, 6, 12);
        // The painter is saved and restored, so the pen and fill used here do not carry into the
        // cells painted after this one.
        painter->save();
        painter->fillRect(box, gauge.Red ? Qt::red : Qt::green);
        // The yellow bar grows up from the box's bottom edge. For a Level of 5, box.bottom() is
        // top+13, so the bar covers rows top+8 to top+12, 4 pixels wide and 1 pixel in.
        if (gauge.Level > 0) {
            painter->fillRect(QRect(box.left() + 1, box.bottom() - gauge.Level, 4, gauge.Level), Qt::yellow);
        }
        painter->setPen(Qt::black);
        // QPainter::drawRect with a pen covers one pixel more than the rectangle in each
        // direction. Shrinking by 1 keeps the outline inside the 6 by 12 box.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

QWidget* TBackupForm::BuildSourcePage()
{
    tsDirs = Named(new QWidget, "tsDirs");
    auto* box = new QVBoxLayout(tsDirs);
    ShellTreeView = Named(new QTreeWidget(tsDirs), "ShellTreeView");
    ShellTreeView->setHeaderHidden(true);
    // Extended selection lets several folders be picked at once. AddBtnClick then adds them
    // together after asking.
    ShellTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShellTreeView->setDragEnabled(true);
    itmAdd = Named(new QAction(Tr("&Add"), ShellTreeView), "itmAdd");
    Update2 = Named(new QAction(Tr("&Update"), ShellTreeView), "Update2");
    ShellTreeView->addActions({itmAdd, Update2});
    // The two actions added above become the tree's right-click menu.
    ShellTreeView->setContextMenuPolicy(Qt::ActionsContextMenu);
    box->addWidget(ShellTreeView, 1);
    auto* row = new QHBoxLayout;
    edFolder = Named(new QLineEdit(tsDirs), "edFolder");
    PhPathBtn = SpeedButton(tsDirs, "PhPathBtn", "%", "Insert placeholder");
    btFolder = SpeedButton(tsDirs, "btFolder", "..", "Select directory to backup");
    row->addWidget(edFolder, 1);
    row->addWidget(PhPathBtn);
    row->addWidget(btFolder);
    box->addLayout(row);
    AddBtn = Named(new QPushButton(Tr("Add"), tsDirs), "AddBtn");
    AddBtn->setToolTip(Tr("Select and add directory to task"));
    box->addWidget(AddBtn);
    return tsDirs;
}

QWidget* TBackupForm::BuildTypesPage()
{
    tsTypes = Named(new QWidget, "tsTypes");
    auto* grid = new QGridLayout(tsTypes);
    IncludeRB = Named(new QRadioButton(Tr("Include"), tsTypes), "IncludeRB");
    ExcludeRB = Named(new QRadioButton(Tr("Exclude"), tsTypes), "ExcludeRB");
    IncludeSG = Named(new QTableWidget(tsTypes), "IncludeSG");
    ExcludeSG = Named(new QTableWidget(tsTypes), "ExcludeSG");
    // Both tables share one layout: three read-only columns, whole-row selection, a stretching
    // size column and a gauge delegate.
    for (QTableWidget* table : {IncludeSG, ExcludeSG}) {
        table->setColumnCount(3);
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->horizontalHeader()->setStretchLastSection(true);
        // The delegate is parented to its table, so it is destroyed with the table.
        table->setItemDelegateForColumn(2, new TSizeGaugeDelegate(table));
        // The headers and the first two column widths are set by ClearTypeGrid. It is called again
        // on every refill, because clearing can reset them.
        ClearTypeGrid(table);
    }
    auto* moves = new QVBoxLayout;
    AnBtn = SpeedButton(tsTypes, "AnBtn", "<", "Include selected types");
    AlleAnBtn = SpeedButton(tsTypes, "AlleAnBtn", "<<", "Include all types");
    AusBtn = SpeedButton(tsTypes, "AusBtn", ">", "Exclude selected types");
    AlleAusBtn = SpeedButton(tsTypes, "AlleAusBtn", ">>", "Exclude all types");
    // Stretches on both sides centre the four move buttons vertically between the two tables.
    moves->addStretch(1);
    for (QToolButton* button : {AnBtn, AlleAnBtn, AusBtn, AlleAusBtn}) {
        moves->addWidget(button);
    }
    moves->addStretch(1);
    IncludeSumme = Named(new QLabel(tsTypes), "IncludeSumme");
    ExcludeSumme = Named(new QLabel(tsTypes), "ExcludeSumme");
    ExtFilterBtn = Named(new QPushButton(Tr("Filter"), tsTypes), "ExtFilterBtn");
    FilterTextLabel = Named(new QLabel(tsTypes), "FilterText");
    TimeTextLabel = Named(new QLabel(tsTypes), "TimeText");
    grid->addWidget(IncludeRB, 0, 0);
    grid->addWidget(ExcludeRB, 0, 2);
    grid->addWidget(IncludeSG, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(ExcludeSG, 1, 2);
    grid->addWidget(IncludeSumme, 2, 0);
    grid->addWidget(ExcludeSumme, 2, 2);
    auto* filters = new QHBoxLayout;
    filters->addWidget(ExtFilterBtn);
    filters->addWidget(new QLabel(Tr("Names:"), tsTypes));
    filters->addWidget(FilterTextLabel, 1);
    filters->addWidget(new QLabel(Tr("Files:"), tsTypes));
    filters->addWidget(TimeTextLabel, 1);
    // The filter row spans all three grid columns, under both tables and the buttons between them.
    grid->addLayout(filters, 3, 0, 1, 3);
    return tsTypes;
}

QWidget* TBackupForm::BuildSubDirPage()
{
    tsSubDir = Named(new QWidget, "tsSubDir");
    auto* row = new QHBoxLayout(tsSubDir);
    DirTreeView = Named(new QTreeWidget(tsSubDir), "DirTreeView");
    DirTreeView->setHeaderHidden(true);
    // The tree and the mask column share the row in a ratio of 3 to 2.
    row->addWidget(DirTreeView, 3);
    auto* masks = new QVBoxLayout;
    masks->addWidget(new QLabel(Tr("Directory masks:"), tsSubDir));
    VerzFilterList = Named(new QListWidget(tsSubDir), "VerzFilterList");
    // MultiSelection makes each click toggle a mask, with no modifier key needed. VerzUseBtnClick
    // applies the chosen set.
    VerzFilterList->setSelectionMode(QAbstractItemView::MultiSelection);
    masks->addWidget(VerzFilterList, 1);
    VerzUseBtn = Named(new QPushButton(Tr("Apply"), tsSubDir), "VerzUseBtn");
    VerzRemBtn = Named(new QPushButton(Tr("Remove"), tsSubDir), "VerzRemBtn");
    VerzFilterBtn = Named(new QPushButton(Tr("Edit"), tsSubDir), "VerzFilterBtn");
    masks->addWidget(VerzUseBtn);
    masks->addWidget(VerzRemBtn);
    masks->addWidget(VerzFilterBtn);
    row->addLayout(masks, 2);
    return tsSubDir;
}

// The list is rebuilt with one empty item per source, and FitSourceLines gives each item its text.
// Updating is raised, so SelectedDirBoxClick ignores the row changes that clear and addItem cause.
// It is then restored to its earlier value rather than cleared, so a caller that had raised it
// keeps it raised.
void TBackupForm::ShowSourceLines()
{
    const bool wasUpdating = Updating;
    Updating = true;
    SelectedDirBox->clear();
    for (size_t i = 0; i < Editor.Task.Sources.size(); ++i) {
        SelectedDirBox->addItem(QString());
    }
    FitSourceLines();
    Updating = wasUpdating;
}

void TBackupForm::FitSourceLines()
{
    const QFontMetrics metrics(SelectedDirBox->font());
    const auto width = [&metrics](const std::string& text) { return metrics.horizontalAdvance(QStr(text)); };
    // A hidden list has no width yet: its lines stay whole until it is shown.
    const int room = SelectedDirBox->isVisible() ? SelectedDirBox->viewport()->width() - 6 : 0;
    // The smaller of the two counts is used, so a list and a source vector of different lengths
    // are never indexed past their ends.
    const int count = std::min(SelectedDirBox->count(), static_cast<int>(Editor.Task.Sources.size()));
    for (int row = 0; row < count; ++row) {
        // A copy is taken, so converting SourceDir to its shown form does not change the stored
        // task.
        TExtensionList shown = Editor.Task.Sources[static_cast<size_t>(row)];
        shown.SourceDir = ShownPath(shown.SourceDir);
        const std::string full = SourceLineText(shown);
        const std::string fitted = room > 0 ? FittedSourceLine(shown, width, room) : full;
        QListWidgetItem* item = SelectedDirBox->item(row);
        item->setText(QStr(fitted));
        // A cut line shows itself whole as its hint.
        item->setToolTip(fitted == full ? QString() : QStr(full));
    }
}

void TBackupForm::ClearTypeGrid(QTableWidget* grid)
{
    // clearContents alone would keep the rows, so the row count is also set to zero. The header
    // labels are set again afterwards.
    grid->clearContents();
    grid->setRowCount(0);
    grid->setHorizontalHeaderLabels({Tr("Type"), Tr("Count"), Tr("Size")});
    grid->setColumnWidth(0, 75);
    grid->setColumnWidth(1, 50);
}

void TBackupForm::FillTypeGrid(QTableWidget* grid, const TTypeList& list)
{
    // The current row is remembered before clearing. After the refill the same row is chosen again
    // if it still exists, or else the last row. For example, if row 4 was current and the list now
    // has 3 types, row 2 is chosen; with no current row (-1) the last row is chosen too.
    const int remembered = grid->currentRow();
    ClearTypeGrid(grid);
    grid->setRowCount(list.Count());
    for (int row = 0; row < list.Count(); ++row) {
        const TTypeList::Item& item = list[row];
        grid->setItem(row, 0, new QTableWidgetItem(QStr(item.Type)));
        auto* count = new QTableWidgetItem(QString::number(item.Counter.Count));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(row, 1, count);
        auto* size = new QTableWidgetItem(QStr(SizeToText(item.Counter.Size) + "  "));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The raw byte count is kept beside the text for TSizeGaugeDelegate.
        size->setData(GaugeRole, QVariant::fromValue<qlonglong>(item.Counter.Size));
        grid->setItem(row, 2, size);
    }
    // An empty list leaves no current cell.
    if (list.Count() > 0) {
        grid->setCurrentCell(remembered >= 0 && remembered < list.Count() ? remembered : list.Count() - 1, 0);
    }
}

void TBackupForm::ClearSourceList()
{
    SelectedDirBox->clear();
    // Clearing the list also ends sorting, in the widget, in the editor and on the button alike.
    SelectedDirBox->setSortingEnabled(false);
    Editor.SortedSources = false;
    SortBtn->setChecked(false);
}

int TBackupForm::SelectedIndex() const
{
    const int row = SelectedDirBox->currentRow();
    // Gives -1 when no row is current, or when the row lies beyond the task's sources.
    return row >= 0 && row < static_cast<int>(Editor.Task.Sources.size()) ? row : -1;
}

TExtensionList* TBackupForm::SelectedEntry()
{
    const int index = SelectedIndex();
    // The pointer goes into Task.Sources directly, so it must not be kept across an insert into or
    // erase from that vector.
    return index < 0 ? nullptr : &Editor.Task.Sources[static_cast<size_t>(index)];
}

void TBackupForm::SelectEntry(int index)
{
    const bool wasUpdating = Updating;
    Updating = true;
    // The row is set while Updating is raised, so SelectedDirBoxClick does nothing. This method
    // then does that work itself: an index that is out of range leaves Editor.SelectedEntry at -1
    // and shows no entry.
    SelectedDirBox->setCurrentRow(index);
    Updating = wasUpdating;
    Editor.SelectedEntry = SelectedIndex();
    ShowEntry(true);
    FollowEntryInShellTree();
}

void TBackupForm::FillShellTree()
{
    ShellTreeView->clear();
    for (const Platform::TDriveEntry& drive : Platform::DriveTable()) {
        // Only drives whose name has exactly two characters, or that come from the environment,
        // get a top item.
        if (drive.Name.size() == 2 || drive.FromEnvironment) {
            ShellTreeView->addTopLevelItem(FolderItem(QStr(drive.HostDir), AddPathDelimiter(drive.Name)));
        }
    }
}

void TBackupForm::ShowShellFolder(const std::string& folder, bool quiet)
{
    if (folder.empty()) {
        ShellTreeView->clearSelection();
        ShellTreeView->scrollToTop();
        return;
    }
    // Matching is case-insensitive. Both sides end in a path delimiter, so a folder such as C:\AB
    // is not taken for a prefix of C:\ABC\.
    const std::string target = AnsiUpperCase(AddPathDelimiter(folder));
    // Gives the item's path when it is a prefix of the target, and an empty string otherwise.
    // Placeholder items have no path, so they can never match.
    const auto covers = [&target](const QTreeWidgetItem* item) {
        const QVariant path = item->data(0, PathRole);
        if (path.isNull()) {
            return std::string(); // the placeholder of a folder not listed yet
        }
        const std::string prefix = AnsiUpperCase(AddPathDelimiter(path.toString().toStdString()));
        return target.rfind(prefix, 0) == 0 ? prefix : std::string();
    };
    QTreeWidgetItem* found = nullptr;
    size_t best = 0;
    // The top item with the longest matching path is chosen, so the deepest matching root wins
    // when the roots nest.
    for (int i = 0; i < ShellTreeView->topLevelItemCount(); ++i) {
        const std::string prefix = covers(ShellTreeView->topLevelItem(i));
        if (prefix.size() > best) {
            best = prefix.size();
            found = ShellTreeView->topLevelItem(i);
        }
    }
    while (found && best < target.size()) {
        ShellTreeView->expandItem(found); // lists its folders
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < found->childCount() && !next; ++i) {
            const std::string prefix = covers(found->child(i));
            if (prefix.size() > best) {
                best = prefix.size();
                next = found->child(i);
            }
        }
        if (!next) {
            break;
        }
        found = next;
    }
    // When no root matches, the selection stays as it was.
    if (!found) {
        return;
    }
    // In quiet mode the tree's signals are blocked, so handlers connected to its selection do not
    // react to this choice.
    const QSignalBlocker blocker(quiet ? ShellTreeView : nullptr);
    ShellTreeView->setCurrentItem(found);
    ShellTreeView->scrollToItem(found);
}

void TBackupForm::WatchDrive(const std::string& folder)
{
    // Only the root of the folder's drive is watched, in its host form. With no drive, or no host
    // mapping, nothing is watched.
    const std::string drive = Platform::ExtractFileDrive(folder);
    const std::optional<std::string> host = drive.empty() ? std::nullopt : Platform::WinToHost(drive + "\\");
    // A single watcher is made on first use and connected once, so later calls only swap the
    // watched path.
    if (!DriveWatcher) {
        DriveWatcher = new QFileSystemWatcher(this);
        connect(DriveWatcher, &QFileSystemWatcher::directoryChanged, this, &TBackupForm::DriveChanged);
    }
    const QStringList watched = DriveWatcher->directories();
    // Watching the same root again is skipped. Any other path is removed first, so at most one
    // root is watched at a time.
    if (host && watched == QStringList{QStr(*host)}) {
        return;
    }
    if (!watched.isEmpty()) {
        DriveWatcher->removePaths(watched);
    }
    if (host) {
        DriveWatcher->addPath(QStr(*host));
    }
}

void TBackupForm::DriveChanged(const QString& hostDir)
{
    // A changed folder with no drive mapping is ignored.
    const std::optional<std::string> win = Platform::HostToWin(hostDir.toStdString());
    if (!win) {
        return;
    }
    const std::string root = AnsiUpperCase(AddPathDelimiter(*win));
    for (int i = 0; i < ShellTreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ShellTreeView->topLevelItem(i);
        const std::string path = AnsiUpperCase(AddPathDelimiter(item->data(0, PathRole).toString().toStdString()));
        // Only the top item for this root is reset, and only when its folders were already listed.
        // A placeholder child has no path, so its data is null.
        if (path != root || item->childCount() == 0 || item->child(0)->data(0, PathRole).isNull()) {
            continue; // another drive, or its folders are not listed yet
        }
        // Listed again the next time it opens; open now when it was open.
        const bool open = item->isExpanded();
        // The item is collapsed before its children are deleted, and gets a fresh placeholder.
        // Expanding it again lists the folders anew when it had been open.
        ShellTreeView->collapseItem(item);
        qDeleteAll(item->takeChildren());
        item->addChild(new QTreeWidgetItem(QStringList{QString::fromLatin1(NotListed)}));
        if (open) {
            ShellTreeView->expandItem(item);
        }
    }
}

void TBackupForm::ShellTreeViewChange()
{
    const QList<QTreeWidgetItem*> selected = ShellTreeView->selectedItems();
    // With one folder selected, the field shows it, and Add is enabled only if the folder exists
    // on disk. With several, the field shows their count and Add is always enabled. With none,
    // both stay as they were.
    if (selected.size() == 1) {
        const std::string path = selected.first()->data(0, PathRole).toString().toStdString();
        edFolder->setText(QStr(ShownPath(path)));
        AddBtn->setEnabled(Platform::DirectoryExists(path));
    } else if (selected.size() > 1) {
        edFolder->setText(
            QStr(ReplaceText(TrDefault("%u directories selected"), "%u", std::to_string(selected.size()))));
        AddBtn->setEnabled(true);
    }
}

std::vector<std::string> TBackupForm::SelectedTreeFolders() const
{
    std::vector<std::string> folders;
    for (QTreeWidgetItemIterator it(ShellTreeView, QTreeWidgetItemIterator::Selected); *it; ++it) {
        const std::string path = (*it)->data(0, PathRole).toString().toStdString();
        // Selected items that are not existing directories are skipped, so the result can be
        // shorter than the selection.
        if (Platform::DirectoryExists(path)) {
            folders.push_back(path);
        }
    }
    return folders;
}

void TBackupForm::AddBtnClick()
{
    if (ShellTreeView->selectedItems().size() < 2) {
        // With fewer than two folders selected, the field's text is added, whether typed or set by
        // the tree, after StoredPath converts it.
        AddSourceDir(StoredPath(edFolder->text().toStdString()));
    } else {
        // The folder field names the count then, so a single folder is added by its path.
        const std::vector<std::string> folders = SelectedTreeFolders();
        const std::string question =
            ReplaceText(TrDefault("Add %u directories to task?"), "%u", std::to_string(folders.size()));
        // If only one of the selected items is a real folder, it is added without asking. If none
        // is, nothing is added.
        if (folders.size() == 1) {
            AddSourceDir(folders.front());
        } else if (folders.size() > 1 && ConfirmDialogAt({}, question, ControlBottomRight(AddBtn, {20, 10}))) {
            for (const std::string& folder : folders) {
                AddSourceDir(folder);
            }
        }
        ShellTreeView->clearSelection();
    }
    // Focus goes back to the tree, except in the narrow layout.
    if (!Editor.Settings.Narrow) {
        ShellTreeView->setFocus();
    }
}

void TBackupForm::AddDirBtnClick()
{
    std::string folder = FolderFieldFolder();
    // The field shows the chosen folder only after the folder was actually added.
    if (ChooseFolder(TrDefault("Select directory to backup"), folder) && AddSourceDir(folder)) {
        edFolder->setText(QStr(ShownPath(folder)));
    }
}

bool TBackupForm::AddSourceDir(const std::string& folder)
{
    TBackupTask& task = Editor.Task;
    // CheckNewSource decides from the task, the folder and whether an entry is selected. FilterBtn
    // is enabled before any refusal, so it stays enabled even when nothing is added.
    const TAddDecision decision = CheckNewSource(task, folder, SelectedIndex() >= 0);
    FilterBtn->setEnabled(true);
    const TScreenPoint belowAdd = ControlBottomLeft(AddBtn);
    if (decision.Check == TAddCheck::SeveralDrives) {
        ErrorDialogAt({}, SeveralSourceDrivesText(), belowAdd);
        return false;
    }
    // An overlap with an existing source is shown with OverlapQuestion. Answering no adds nothing.
    if (decision.Check == TAddCheck::Overlaps &&
        !ConfirmDialogAt({}, OverlapQuestion(task, ShownPath(decision.Expanded), decision.OverlapIndex), belowAdd)) {
        return false;
    }
    TExtensionList entry(Editor.TaskEnv.DefaultDate);
    entry.SourceDir = folder;
    entry.ExpandedDir = decision.Expanded;
    // A folder that fails to scan is not added.
    if (!ScanSourceEntry(entry, task.UseArch)) {
        return false;
    }
    const int index = Editor.AddSource(entry);
    ShowSourceLines();
    // Both grids are moved to row 0 before SelectEntry refills them. FillTypeGrid keeps the
    // current row, so the new entry opens at its first type rather than at the row of the previous
    // entry.
    IncludeSG->setCurrentCell(0, 0);
    ExcludeSG->setCurrentCell(0, 0);
    SelectEntry(index);
    // If the sources now span several drives, the user is told, and the destination is switched to
    // one zip per directory for a zip destination, or to separate drives otherwise.
    if (!SourcesOnOneDrive(task, {}, true)) {
        ErrorDialogAt({}, SeveralSourceDrivesText(), belowAdd);
        DestRBClick(task.IsZipDestination() ? DestZipPerDirectory : DestDrivesSeparated);
    }
    // When LimitToLayout changes the task, the method and the options are shown again with
    // Updating raised, so their change handlers do not mark edits.
    if (LimitToLayout(task)) {
        const bool wasUpdating = Updating;
        Updating = true;
        ShowMethod();
        TaskOptions->ShowTask();
        Updating = wasUpdating;
    }
    Editor.Task.Modified = true;
    UpdateOptionControls();
    return true;
}

void TBackupForm::DropNames(const QStringList& hostPaths)
{
    raise();
    activateWindow();
    // Each path is added on its own, so each can raise its own dialog or be refused separately.
    for (const QString& host : hostPaths) {
        AddSourceDir(StoredPath(host.toStdString()));
    }
}

void TBackupForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are taken. Once one is in, every move over the window is
    // accepted.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TBackupForm::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void TBackupForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // URLs that are not local files are dropped silently.
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    DropNames(paths);
    event->acceptProposedAction();
}

void TBackupForm::RemBtnClick()
{
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    TBackupTask& task = Editor.Task;
    // After an erase, the entry below moves into the same index. For example, removing index 2 of
    // 3 leaves 2 sources and selects index 1; removing the only source clears the grids and the
    // tree and selects nothing.
    task.Sources.erase(task.Sources.begin() + index);
    ShowSourceLines();
    if (task.Sources.empty()) {
        ClearTypeGrid(IncludeSG);
        ClearTypeGrid(ExcludeSG);
        DirTreeView->clear();
        SelectEntry(-1);
    } else {
        SelectEntry(std::min(index, static_cast<int>(task.Sources.size()) - 1));
    }
    // The drive check runs again, because removing a source can change whether the remaining
    // sources share one drive.
    if (!SourcesOnOneDrive(task, {}, !task.Sources.empty())) {
        ErrorDialogAt({}, SeveralSourceDrivesText(), CenteredPoint);
    }
    Editor.Task.Modified = true;
    UpdateOptionControls();
}

void TBackupForm::UpBtnClick()
{
    const int index = SelectedIndex();
    // The first entry cannot move up. The selection follows the moved entry to its new index.
    if (Editor.Task.Sources.size() < 2 || index <= 0) {
        return;
    }
    std::swap(Editor.Task.Sources[static_cast<size_t>(index)], Editor.Task.Sources[static_cast<size_t>(index - 1)]);
    ShowSourceLines();
    SelectEntry(index - 1);
    Modified();
}

void TBackupForm::DownBtnClick()
{
    const int index = SelectedIndex();
    const int count = static_cast<int>(Editor.Task.Sources.size());
    // The last entry cannot move down. The selection follows the moved entry down.
    if (count < 2 || index < 0 || index >= count - 1) {
        return;
    }
    std::swap(Editor.Task.Sources[static_cast<size_t>(index)], Editor.Task.Sources[static_cast<size_t>(index) + 1]);
    ShowSourceLines();
    SelectEntry(index + 1);
    Modified();
}

void TBackupForm::SortBtnClick()
{
    // Editor.SelectedEntry is set before sorting and read back afterwards to choose the row again.
    Editor.SelectedEntry = SelectedIndex();
    Editor.SortSources(SortBtn->isChecked());
    // A list too short to sort leaves the button up.
    SortBtn->setChecked(Editor.SortedSources);
    if (Editor.SortedSources) {
        ShowSourceLines();
        SelectEntry(Editor.SelectedEntry);
        Modified();
    }
}

void TBackupForm::SelectedDirBoxClick()
{
    // Row changes made while Updating is raised come from the form itself and are ignored.
    if (Updating) {
        return;
    }
    Editor.SelectedEntry = SelectedIndex();
    ShowEntry(true);
    FollowEntryInShellTree();
}

void TBackupForm::FollowEntryInShellTree()
{
    // The tree follows the entry only while the folder page is shown. With no entry,
    // ShowShellFolder clears the tree's selection.
    if (PageControl->currentWidget() != tsDirs) {
        return;
    }
    const TExtensionList* entry = SelectedEntry();
    ShowShellFolder(entry ? entry->ExpandedDir : std::string(), true);
}

void TBackupForm::ShowEntry(bool rescan)
{
    const bool wasUpdating = Updating;
    // Updating stays raised for the whole refresh and is restored on both exits, so the widgets
    // set here do not mark the task as changed.
    Updating = true;
    TExtensionList* entry = SelectedEntry();
    if (!entry) {
        DirTreeView->clear();
        Updating = wasUpdating;
        return;
    }
    // An entry is rescanned only when it is flagged NeedsScan, and the flag is cleared only after
    // a successful scan.
    if (rescan && entry->NeedsScan && ScanSourceEntry(*entry, Editor.Task.UseArch)) {
        entry->NeedsScan = false;
    }
    WatchDrive(entry->ExpandedDir);
    ShowDirMasks(*entry);
    FillDirTree();
    FilterTextLabel->setText(QStr(FilterText(*entry)));
    TimeTextLabel->setText(QStr(TimeText(*entry)));
    TimeTextLabel->setToolTip(QStr(TrDefault("Files: ") + TimeText(*entry)));
    // The type lists apply only while the name filter is off. With a filter on, the radio buttons
    // show the filter's mode, and the buttons that move types are disabled.
    const bool byList = entry->ExtFilter.Mode == TTextFilter::ModeOff;
    for (QWidget* widget :
         {static_cast<QWidget*>(IncludeRB), static_cast<QWidget*>(ExcludeRB), static_cast<QWidget*>(AnBtn),
          static_cast<QWidget*>(AusBtn), static_cast<QWidget*>(AlleAnBtn), static_cast<QWidget*>(AlleAusBtn)}) {
        widget->setEnabled(byList);
    }
    const bool include = byList ? entry->Mode == TypeModeInclude : entry->ExtFilter.Mode == TTextFilter::ModeInclude;
    IncludeRB->setChecked(include);
    ExcludeRB->setChecked(!include);
    FillTypeGrid(IncludeSG, entry->IncludeList);
    FillTypeGrid(ExcludeSG, entry->ExcludeList);
    ShowTaskSummary();
    Updating = wasUpdating;
}

void TBackupForm::ShowTaskSummary()
{
    const TTaskSummary summary = TaskSummaryTexts(Editor.Task, SelectedIndex());
    // The summary is worked out first. With no entry selected, the labels are then left unchanged.
    if (SelectedIndex() < 0) {
        return;
    }
    lblSum->setText(QStr(summary.Sum));
    IncludeSumme->setText(QStr(summary.IncludeSum));
    ExcludeSumme->setText(QStr(summary.ExcludeSum));
}

void TBackupForm::MoveTypes(bool toInclude, bool all)
{
    TExtensionList* entry = SelectedEntry();
    // Types cannot move while a name filter is on, which matches the controls that ShowEntry
    // disables.
    if (!entry || entry->ExtFilter.Mode != TTextFilter::ModeOff) {
        return;
    }
    QTableWidget* grid = toInclude ? ExcludeSG : IncludeSG;
    TTypeList& from = toInclude ? entry->ExcludeList : entry->IncludeList;
    TTypeList& to = toInclude ? entry->IncludeList : entry->ExcludeList;
    std::vector<int> rows;
    for (int row = 0; row < from.Count(); ++row) {
        // The grid's rows are taken to match the source list row for row, which holds after
        // FillTypeGrid.
        if (all || grid->item(row, 0)->isSelected()) {
            rows.push_back(row);
        }
    }
    // Rows are handled from the last to the first, so Delete never shifts a row still to be moved.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const TTypeList::Item item = from[*it];
        const int index = to.Add(item.Type);
        to[index].Counter = item.Counter;
        from.Delete(*it);
        // FileCount and ByteCount follow the include list, while SelCount and SelBytes follow the
        // exclude list. For example, including a type with 3 files and 100 bytes adds 3 and 100 to
        // the first pair and takes them from the second.
        int32_t& toCount = toInclude ? entry->FileCount : entry->SelCount;
        int64_t& toBytes = toInclude ? entry->ByteCount : entry->SelBytes;
        int32_t& fromCount = toInclude ? entry->SelCount : entry->FileCount;
        int64_t& fromBytes = toInclude ? entry->SelBytes : entry->ByteCount;
        toCount += item.Counter.Count;
        toBytes += item.Counter.Size;
        fromCount -= item.Counter.Count;
        fromBytes -= item.Counter.Size;
    }
    if (!rows.empty()) {
        Modified();
    }
    // The grids are refilled without a rescan, because the counts were just adjusted by hand.
    ShowEntry(false);
}

void TBackupForm::AnBtnClick()
{
    // The four buttons share MoveTypes: true moves types to the include list, and the second flag
    // moves all of them.
    MoveTypes(true, false);
}

void TBackupForm::AusBtnClick()
{
    MoveTypes(false, false);
}

void TBackupForm::AlleAnBtnClick()
{
    MoveTypes(true, true);
}

void TBackupForm::AlleAusBtnClick()
{
    MoveTypes(false, true);
}

void TBackupForm::IncludeRBClick()
{
    if (TExtensionList* entry = SelectedEntry()) {
        // The mode follows the Include button's state alone.
        entry->Mode = IncludeRB->isChecked() ? TypeModeInclude : TypeModeExclude;
        Modified();
    }
}

void TBackupForm::FillDirNode(QTreeWidgetItem* item, TDirNode& node)
{
    // The root shows its path in shown form; the other nodes show only their names, converted to
    // host form.
    item->setText(0, node.Parent ? QStr(Platform::WinNameToHost(node.Name)) : QStr(ShownPath(node.Name)));
    item->setCheckState(0, MarkCheck(node.State));
    // In this tree, PathRole holds a pointer to the TDirNode, not a path as in the folder tree.
    item->setData(0, PathRole, QVariant::fromValue(static_cast<void*>(&node)));
    item->setToolTip(0, MarkText(node.State));
    // A folder not expanded yet gets one placeholder child, so it can be opened; any items it
    // already has are kept.
    if (!node.Expanded) {
        if (item->childCount() == 0) {
            item->addChild(new QTreeWidgetItem(QStringList{QString::fromLatin1(NotListed)}));
        }
        return;
    }
    // For an expanded folder, the surplus items are removed and the rest are reused in order, with
    // missing ones created. Each child is then filled in turn, recursively.
    while (item->childCount() > static_cast<int>(node.Children.size())) {
        delete item->takeChild(item->childCount() - 1);
    }
    for (size_t i = 0; i < node.Children.size(); ++i) {
        QTreeWidgetItem* child =
            static_cast<int>(i) < item->childCount() ? item->child(static_cast<int>(i)) : new QTreeWidgetItem(item);
        FillDirNode(child, *node.Children[i]);
    }
}

void TBackupForm::FillDirTree()
{
    // The view is emptied before SubDirTree.Build. With no entry selected, it stays empty.
    DirTreeView->clear();
    const TExtensionList* entry = SelectedEntry();
    if (!entry) {
        return;
    }
    SubDirTree.Build(*entry);
    const bool wasUpdating = Updating;
    Updating = true;
    auto* root = new QTreeWidgetItem(DirTreeView);
    FillDirNode(root, SubDirTree.Root);
    Updating = wasUpdating;
}

void TBackupForm::DirTreeViewExpanding(QTreeWidgetItem* item)
{
    TExtensionList* entry = SelectedEntry();
    // The placeholder has no node, and a folder already expanded needs nothing, so both are
    // skipped.
    auto* node = static_cast<TDirNode*>(item->data(0, PathRole).value<void*>());
    if (!entry || !node || node->Expanded) {
        return;
    }
    SubDirTree.Expand(*node, *entry);
    const bool wasUpdating = Updating;
    Updating = true;
    // The placeholder, always child 0, is removed before the folder's listed children are filled
    // in.
    delete item->takeChild(0);
    FillDirNode(item, *node);
    Updating = wasUpdating;
}

void TBackupForm::DirTreeViewClick(QTreeWidgetItem* item)
{
    TExtensionList* entry = SelectedEntry();
    auto* node = static_cast<TDirNode*>(item->data(0, PathRole).value<void*>());
    if (!entry || !node || Updating) {
        return;
    }
    // After SubDirTree.Click the whole tree is refilled from the root, so every mark is redrawn,
    // not only the clicked one. SubDirsChanged defers the rescan until the page is left.
    SubDirTree.Click(*node, *entry);
    Updating = true;
    FillDirNode(DirTreeView->topLevelItem(0), SubDirTree.Root);
    Updating = false;
    RefreshEntryLine();
    SubDirsChanged = true;
    Editor.Task.Modified = true;
}

void TBackupForm::RefreshEntryLine()
{
    FitSourceLines();
}

void TBackupForm::ShowDirMasks(TExtensionList& entry)
{
    const std::vector<std::string>& masks = Editor.Task.DirMasks;
    // Masks that left the list are dropped from the entry; the others are shown chosen.
    const size_t before = entry.DirFilters.size();
    // Masks that are no longer in the task's list are dropped from the entry. When any were
    // dropped, the masks are unapplied and applied again, so the entry reflects only those still
    // present.
    std::erase_if(entry.DirFilters, [&masks](const std::string& mask) {
        return std::find(masks.begin(), masks.end(), mask) == masks.end();
    });
    if (entry.DirFilters.size() != before) {
        UnapplyDirMasks(entry);
        ApplyDirMasks(entry);
    }
    VerzFilterList->clear();
    for (const std::string& mask : masks) {
        auto* item = new QListWidgetItem(QStr(mask), VerzFilterList);
        item->setSelected(std::find(entry.DirFilters.begin(), entry.DirFilters.end(), mask) != entry.DirFilters.end());
    }
}

void TBackupForm::VerzUseBtnClick()
{
    TExtensionList* entry = SelectedEntry();
    if (!entry) {
        return;
    }
    // The old masks are unapplied before the list is cleared and rebuilt.
    UnapplyDirMasks(*entry);
    entry->DirFilters.clear();
    // With no mask selected, every mask in the list is applied.
    const bool none = VerzFilterList->selectedItems().isEmpty();
    for (int row = 0; row < VerzFilterList->count(); ++row) {
        if (none || VerzFilterList->item(row)->isSelected()) {
            entry->DirFilters.push_back(VerzFilterList->item(row)->text().toStdString());
        }
    }
    ApplyDirMasks(*entry);
    FillDirTree();
    RefreshEntryLine();
    SubDirsChanged = true;
    Editor.Task.Modified = true;
}

void TBackupForm::VerzRemBtnClick()
{
    TExtensionList* entry = SelectedEntry();
    if (!entry) {
        return;
    }
    // All masks are removed from the entry. The folder tree and the line are then refreshed.
    UnapplyDirMasks(*entry);
    entry->DirFilters.clear();
    FillDirTree();
    RefreshEntryLine();
    SubDirsChanged = true;
    Editor.Task.Modified = true;
}

void TBackupForm::VerzFilterBtnClick()
{
    std::vector<std::string> masks = Editor.Task.DirMasks;
    const QListWidgetItem* current = VerzFilterList->currentItem();
    std::string selection = current ? current->text().toStdString() : std::string();
    // The dialog edits a copy of the list, so cancelling leaves the task's masks untouched.
    if (!ListDialog().Execute(CenteredPoint, TrDefault("Mask for directory selection"), selection, masks, 0, 1, false,
                              false, true, TrDefault("Mask expression"))) {
        return;
    }
    // Masks that are empty or only whitespace are dropped before the list is stored.
    std::erase_if(masks, [](const std::string& mask) { return TrimText(mask).empty(); });
    Editor.Task.DirMasks = masks;
    Editor.Task.Modified = true;
    if (TExtensionList* entry = SelectedEntry()) {
        ShowDirMasks(*entry);
    } else {
        VerzFilterList->clear();
        for (const std::string& mask : masks) {
            VerzFilterList->addItem(QStr(mask));
        }
    }
}

void TBackupForm::BUPageControlChange(int)
{
    // The rescan that a sub-folder change deferred runs only on leaving the sub-folder page. The
    // flag is cleared first, whether or not the scan succeeds.
    if (!SubDirsChanged || BUPageControl->currentWidget() == tsSubDir) {
        return;
    }
    SubDirsChanged = false;
    if (TExtensionList* entry = SelectedEntry()) {
        ScanSourceEntry(*entry, Editor.Task.UseArch);
        ShowEntry(false);
    }
}

void TBackupForm::UpdateItemClick()
{
    if (PageControl->currentWidget() == tsDirs) {
        // On the folder page, the current tree node is listed again too.
        RefreshShellNode(ShellTreeView->currentItem());
    }
    for (TExtensionList& entry : Editor.Task.Sources) {
        // Only entries flagged NeedsScan are rescanned. ShowEntry then redraws without scanning a
        // second time.
        if (entry.NeedsScan && ScanSourceEntry(entry, Editor.Task.UseArch)) {
            entry.NeedsScan = false;
        }
    }
    ShowEntry(false);
}

void TBackupForm::RefreshShellNode(QTreeWidgetItem* item)
{
    if (!item) {
        return;
    }
    // The open state is kept across the reset. Setting it back expands the item, which lists its
    // folders again.
    const bool expanded = item->isExpanded();
    item->setExpanded(false);
    qDeleteAll(item->takeChildren());
    item->addChild(new QTreeWidgetItem(QStringList{QString::fromLatin1(NotListed)}));
    // Expanding lists the folder anew.
    item->setExpanded(expanded);
}

void TBackupForm::PageControlChange()
{
    QWidget* page = PageControl->currentWidget();
    if (page == tsDirs) {
        FollowEntryInShellTree();
        ShellTreeView->setFocus();
    } else if (page == tsAuto) {
        // Each page is refreshed as it comes into view: the folder tree follows the entry, the
        // auto page shows its current slot, and the type list reloads with the editor's program
        // text and version.
        AutoTaskSheet->ShowAutoTask(AutoTaskSheet->CurrentSlot);
    } else if (page == TabSheet2) {
        TypeListBox->Host.ProgramText = Editor.ProductText;
        TypeListBox->Host.FileVersion = Editor.FileVersion;
        TypeListBox->Reload();
    }
}

// The window follows the mouse itself while lines are dragged from one view to the other:
// the views start no drag of their own, so the same happens on every platform.
bool TBackupForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only mouse events on the viewports of the two views are handled. Everything else goes on
    // unchanged.
    QAbstractItemView* view = watched == ShellTreeView->viewport()    ? static_cast<QAbstractItemView*>(ShellTreeView)
                              : watched == SelectedDirBox->viewport() ? SelectedDirBox
                                                                      : nullptr;
    const QEvent::Type type = event->type();
    if (!view ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)) {
        return QDialog::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    const QPoint windowPoint = view->viewport()->mapTo(this, point);
    if (type == QEvent::MouseButtonPress) {
        // A drag can start only with the left button pressed on a line.
        DragView = mouse->button() == Qt::LeftButton && view->indexAt(point).isValid() ? view : nullptr;
        DragStart = point;
        Dragging = false;
    } else if (type == QEvent::MouseMove && DragView == view && (mouse->buttons() & Qt::LeftButton)) {
        // The drag begins once the mouse has moved the platform's drag distance. Until then, moves
        // reach the view as usual.
        if (!Dragging && (point - DragStart).manhattanLength() >= QApplication::startDragDistance()) {
            Dragging = true;
            QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
        }
        if (Dragging) {
            // During a drag, each move asks DropBetweenViews, with no drop, whether the point
            // under the mouse would take the lines. The event is consumed, so the view does not
            // change its selection.
            const bool takes = DropBetweenViews(view, windowPoint, false);
            QGuiApplication::changeOverrideCursor(takes ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease && DragView == view) {
        DragView = nullptr;
        // std::exchange clears Dragging and returns its old value. A release that ends no drag
        // reaches the view unchanged.
        if (std::exchange(Dragging, false)) {
            QGuiApplication::restoreOverrideCursor();
            DropBetweenViews(view, windowPoint, true);
            // The view ends its press away from its lines, so that no line is chosen where
            // the mouse was let go.
            QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-1, -1),
                             view->viewport()->mapToGlobal(QPointF(-1, -1)), mouse->button(), mouse->buttons(),
                             mouse->modifiers());
            QCoreApplication::sendEvent(watched, &away);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TBackupForm::DropBetweenViews(const QObject* source, const QPoint& windowPos, bool drop)
{
    // A view counts as under the point only while it is visible and its own rectangle contains the
    // point.
    const auto over = [this, &windowPos](const QWidget* view) {
        return view->isVisible() && view->rect().contains(view->mapFrom(this, windowPos));
    };
    // Dragging from the tree to the list adds the tree's selection through AddBtnClick. Dragging
    // from the list to the tree removes the selected entry through RemBtnClick. Any other pair
    // takes nothing.
    const bool adds = source == ShellTreeView && over(SelectedDirBox);
    const bool removes = source == SelectedDirBox && over(ShellTreeView);
    if (drop && adds) {
        AddBtnClick();
    } else if (drop && removes) {
        RemBtnClick();
    }
    return adds || removes;
}
