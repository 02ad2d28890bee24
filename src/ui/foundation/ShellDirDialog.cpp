/*
 * A directory chooser made of a folder tree, an optional file list beside it, a path field with
 * history, root buttons, and a context menu to create, delete and refresh folders. Execute picks a
 * start folder and root, builds the tree, selects the folder, runs modally, and on OK returns the
 * path field converted to Windows form. Tree items carry their Windows path in PathRole and a
 * FilledRole flag, so subfolders are listed once, on first expansion. FindItem walks down from the
 * best top-level item and fills each level on the way. Settings are read by LoadFromIni and
 * written back by the destructor, only when a file and section were given.
 */
#include "ui/foundation/ShellDirDialog.h"
#include "ui/foundation/WindowPlacement.h"

#include "foundation/FileUtils.h"
#include "foundation/IniFile.h"
#include "foundation/MessageDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translate.h"
#include "foundation/WinServices.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "ui/foundation/HistoryCombo.h"
#include "ui/foundation/InputDialogs.h"
#include "ui/foundation/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// PathRole holds an item's Windows path; FilledRole marks an item whose subfolders have already
// been listed.
constexpr int PathRole = Qt::UserRole + 1;
constexpr int FilledRole = Qt::UserRole + 2;

QString Dlg(const char* msgid)
{
    return QStr(TrDialogs(msgid));
}

// Translates the message and puts the value in place of its "%s".
std::string Fill(const char* msgid, const std::string& value)
{
    return ReplaceText(TrDialogs(msgid), "%s", value);
}

// What a person sees of a Windows path: the host path when the drive table knows it.
QString HostText(const std::string& winPath)
{
    return QStr(Platform::WinToHost(winPath).value_or(winPath));
}

// What the path field holds, as Windows text: a host path is converted, anything else kept.
std::string WinText(const QString& shown)
{
    std::string text = TrimText(shown.toStdString());
    // A leading '/' marks a host path; one the drive table cannot map is kept as typed.
    if (!text.empty() && text[0] == '/') {
        return Platform::HostToWin(text).value_or(text);
    }
    return text;
}

std::string ItemPath(const QTreeWidgetItem* item)
{
    return item ? item->data(0, PathRole).toString().toStdString() : std::string();
}

bool SamePath(const std::string& a, const std::string& b)
{
    // Ignores a trailing delimiter, so "C:\Data\" equals "C:\Data"; case still matters.
    return RemovePathDelimiter(a) == RemovePathDelimiter(b);
}

bool PathBelow(const std::string& path, const std::string& folder)
{
    const std::string base = AddPathDelimiter(folder);
    // The folder plus a delimiter must be a prefix, so "C:\Data2" does not count as below
    // "C:\Data".
    return SamePath(path, folder) || (path.size() > base.size() && path.compare(0, base.size(), base) == 0);
}

} // namespace

TShellDirDialog::TShellDirDialog(QWidget* parent)
    : QDialog(parent), ShellTreeView(new QTreeWidget(this)), PanelRight(new QWidget(this)),
      ShellListView(new QListWidget(PanelRight)), cbxSelectedDir(new QComboBox(this)),
      cbxFiles(new QCheckBox(Dlg("Show files"), this)), upBtn(new QToolButton(this)), homeBtn(new QToolButton(this)),
      newBtn(new QToolButton(this)), btbOK(new QPushButton(Dlg("OK"), this)),
      btbCancel(new QPushButton(Dlg("Cancel"), this)), popup(new QMenu(this))
{
    setWindowTitle(Dlg("Select directory"));
    ShellTreeView->setHeaderHidden(true);
    ShellTreeView->setMinimumSize(320, 360);
    ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    ShellListView->setMinimumWidth(240);
    MakeHistoryField(*cbxSelectedDir);
    cbxSelectedDir->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbxSelectedDir->setMinimumContentsLength(30);

    upBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    upBtn->setToolTip(Dlg("One folder up"));
    homeBtn->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
    newBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    newBtn->setToolTip(Dlg("Create new folder"));

    auto* rootRow = new QHBoxLayout;
    const std::pair<const char*, TShellRoot> roots[] = {{TrNoopDialogs("Desktop"), TShellRoot::Desktop},
                                                        {TrNoopDialogs("My files"), TShellRoot::Documents},
                                                        {TrNoopDialogs("My Computer"), TShellRoot::Computer},
                                                        {TrNoopDialogs("Network"), TShellRoot::Network}};
    for (const auto& [caption, kind] : roots) {
        const TShellRoot value = kind; // a copy: clang cannot capture a structured binding
        auto* button = new QPushButton(Dlg(caption), this);
        button->setAutoDefault(false);
        // Each root button rebuilds the tree from that root and selects its first top-level item.
        connect(button, &QPushButton::clicked, this, [this, value] { SetRoot(value); });
        rootRow->addWidget(button);
    }
    rootRow->addStretch();
    for (QToolButton* button : {upBtn, homeBtn, newBtn}) {
        rootRow->addWidget(button);
    }

    auto* rightLayout = new QVBoxLayout(PanelRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(ShellListView);
    auto* panels = new QHBoxLayout;
    panels->addWidget(ShellTreeView, 1);
    panels->addWidget(PanelRight, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbxFiles);
    bottom->addStretch();
    bottom->addWidget(btbOK);
    bottom->addWidget(btbCancel);
    btbOK->setDefault(true);
    btbCancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rootRow);
    layout->addLayout(panels, 1);
    layout->addWidget(cbxSelectedDir);
    layout->addLayout(bottom);

    popup->addAction(Dlg("&Create folder"), this, &TShellDirDialog::CreateFolderClick);
    popup->addAction(Dlg("&Delete folder"), this, &TShellDirDialog::DeleteFolderClick);
    popup->addAction(Dlg("&Update"), this, &TShellDirDialog::UpdateClick);
    popup->addSeparator();
    popup->addAction(Dlg("&Cancel"));

    // Subfolders are listed only when an item is first expanded.
    connect(ShellTreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillChildren(item); });
    connect(ShellTreeView, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    connect(ShellTreeView, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup->exec(ShellTreeView->viewport()->mapToGlobal(at)); });
    connect(upBtn, &QToolButton::clicked, this, &TShellDirDialog::UpClick);
    connect(homeBtn, &QToolButton::clicked, this, &TShellDirDialog::HomeClick);
    connect(newBtn, &QToolButton::clicked, this, &TShellDirDialog::CreateFolderClick);
    connect(cbxFiles, &QCheckBox::toggled, this, &TShellDirDialog::ShowFiles);
    connect(btbOK, &QPushButton::clicked, this, &TShellDirDialog::OkClick);
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The file panel stays hidden until "Show files" is checked; Execute sets it again from the
    // box.
    PanelRight->hide();
}

TShellDirDialog::~TShellDirDialog()
{
    // Writes history, position and the file-view toggle back, if LoadFromIni was given a file and
    // section.
    SaveToIni();
}

bool TShellDirDialog::Execute(const std::string& caption, bool hidden, std::string& folder,
                              const std::string& defaultFolder)
{
    setWindowTitle(QStr(caption.empty() ? TrDialogs("Select directory") : caption));
    defaultDir = defaultFolder;
    showHidden = hidden;
    const TFolderStart start =
        ChooseStartFolder(folder, defaultFolder, GetSpecialFolder(CSIDL_PERSONAL), Platform::GetCurrentDir());
    root = start.Root;
    BuildTree();
    SelectFolder(start.Folder);
    // The field shows the start folder even when the tree has no item for it.
    cbxSelectedDir->setEditText(HostText(start.Folder));
    PanelRight->setVisible(cbxFiles->isChecked());
    TOwnedWhileOpen owned(*this, OwnerWindow(*this));
    // The owner is kept only while the dialog runs, for showEvent to centre over.
    owner = owned.Owner();
    const int result = exec();
    owner = nullptr;
    if (result != QDialog::Accepted) {
        return false;
    }
    // The result is the path field, not the tree selection, so a typed path is returned as well.
    folder = WinText(cbxSelectedDir->currentText());
    return true;
}

void TShellDirDialog::LoadFromIni(const std::string& fileName, const std::string& section)
{
    iniFile = fileName;
    iniSection = section;
    history.Clear();
    // Without a file or section nothing is read, and SaveToIni later writes nothing.
    if (fileName.empty() || section.empty()) {
        return;
    }
    TIniFile ini(fileName);
    history.Read(ini, section);
    // Without a remembered position the chooser opens over the window that asks.
    positionRemembered = ini.ValueExists(section, "Left") && ini.ValueExists(section, "Top");
    if (positionRemembered) {
        // A missing value falls back to the current coordinate.
        move(ini.ReadInteger(section, "Left", x()), ini.ReadInteger(section, "Top", y()));
    }
    cbxFiles->setChecked(ini.ReadBool(section, "Fileview", false));
}

void TShellDirDialog::SaveToIni()
{
    if (iniFile.empty() || iniSection.empty()) {
        return;
    }
    TIniFile ini(iniFile);
    // Erasing the section first drops history entries no longer held.
    ini.EraseSection(iniSection);
    history.Write(ini, iniSection);
    ini.WriteInteger(iniSection, "Top", y());
    ini.WriteInteger(iniSection, "Left", x());
    ini.WriteBool(iniSection, "Fileview", cbxFiles->isChecked());
    ini.UpdateFile();
}

std::string TShellDirDialog::SelectedFolder() const
{
    return ItemPath(ShellTreeView->currentItem());
}

void TShellDirDialog::BuildTree()
{
    ShellTreeView->clear();
    for (const std::string& folder : RootFolders(root)) {
        // Empty root entries are skipped.
        if (!folder.empty()) {
            AddFolderItem(nullptr, folder, HostText(folder));
        }
    }
    // A lone top-level item is opened at once, which lists its subfolders.
    if (ShellTreeView->topLevelItemCount() == 1) {
        ShellTreeView->topLevelItem(0)->setExpanded(true);
    }
}

QTreeWidgetItem* TShellDirDialog::AddFolderItem(QTreeWidgetItem* parent, const std::string& folder,
                                                const QString& label)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ShellTreeView);
    item->setText(0, label);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    item->setData(0, PathRole, QStr(folder));
    // Each new folder shows an expander before it is listed; FillChildren then removes it from
    // folders with no subfolders.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TShellDirDialog::FillChildren(QTreeWidgetItem* item)
{
    if (item->data(0, FilledRole).toBool()) {
        return;
    }
    // The flag is set before listing, so a second expansion never adds the children twice.
    item->setData(0, FilledRole, true);
    const std::string folder = ItemPath(item);
    for (const std::string& name : ListSubfolders(folder, showHidden)) {
        // A child's path is the parent path plus a delimiter and the name; its label is the host
        // form of the name.
        AddFolderItem(item, AddPathDelimiter(folder) + name, QStr(Platform::WinNameToHost(name)));
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* TShellDirDialog::FindItem(const std::string& folder)
{
    // The start is the longest top-level path that contains the folder: with roots "C:\" and
    // "C:\Users", "C:\Users\Work\Docs" starts at "C:\Users".
    QTreeWidgetItem* best = nullptr;
    for (int i = 0; i < ShellTreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ShellTreeView->topLevelItem(i);
        if (PathBelow(folder, ItemPath(top)) && (!best || ItemPath(top).size() > ItemPath(best).size())) {
            best = top;
        }
    }
    // Descends one level at a time, filling each level, and stops at the deepest existing
    // ancestor; the result is null only when no top-level item contains the folder.
    while (best && !SamePath(ItemPath(best), folder)) {
        FillChildren(best);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < best->childCount() && !next; ++i) {
            if (PathBelow(folder, ItemPath(best->child(i)))) {
                next = best->child(i);
            }
        }
        if (!next) {
            break;
        }
        best->setExpanded(true);
        best = next;
    }
    return best;
}

void TShellDirDialog::SelectFolder(const std::string& folder)
{
    // Selects the nearest existing ancestor when the folder itself is not in the tree.
    if (QTreeWidgetItem* item = FindItem(folder)) {
        ShellTreeView->setCurrentItem(item);
        item->setExpanded(true);
        ShellTreeView->scrollToItem(item);
    }
}

void TShellDirDialog::SetRoot(TShellRoot value)
{
    root = value;
    BuildTree();
    // An empty tree leaves no selection.
    if (ShellTreeView->topLevelItemCount() > 0) {
        ShellTreeView->setCurrentItem(ShellTreeView->topLevelItem(0));
    }
}

void TShellDirDialog::SelectionChanged()
{
    const std::string folder = SelectedFolder();
    // OK is enabled only for a directory that exists.
    btbOK->setEnabled(!folder.empty() && Platform::DirectoryExists(folder));
    if (folder.empty()) {
        return;
    }
    const std::string target = FolderShortcutTarget(folder);
    // A folder shortcut shows its target in the field instead of its own path.
    cbxSelectedDir->setEditText(HostText(target.empty() ? folder : target));
    // The file list is refreshed only while its panel is visible.
    if (PanelRight->isVisible()) {
        FillFileList(folder);
    }
}

void TShellDirDialog::FillFileList(const std::string& folder)
{
    ShellListView->clear();
    for (const std::string& name : ListFiles(folder, showHidden)) {
        ShellListView->addItem(QStr(Platform::WinNameToHost(name)));
    }
}

void TShellDirDialog::OkClick()
{
    const std::string chosen = WinText(cbxSelectedDir->currentText());
    history.Add(chosen); // newest first, so that the choice outlives the limit
    accept();
}

void TShellDirDialog::UpClick()
{
    QTreeWidgetItem* item = ShellTreeView->currentItem();
    // At a top-level item, or with nothing selected, the tree switches to the Computer root and
    // selects the parent folder, if there is one.
    if (!item || !item->parent()) {
        const std::string parent = ParentFolder(SelectedFolder());
        SetRoot(TShellRoot::Computer);
        if (!parent.empty()) {
            SelectFolder(parent);
        }
        return;
    }
    ShellTreeView->setCurrentItem(item->parent());
    ShellTreeView->scrollToItem(item->parent());
}

void TShellDirDialog::HomeClick()
{
    const bool exists = !defaultDir.empty() && Platform::DirectoryExists(defaultDir);
    switch (HomeButtonAction(defaultDir, exists, root)) {
    case THomeAction::RootAtFolder:
        // The tree is replaced by one top-level item for the default folder.
        ShellTreeView->clear();
        ShellTreeView->setCurrentItem(AddFolderItem(nullptr, defaultDir, HostText(defaultDir)));
        ShellTreeView->topLevelItem(0)->setExpanded(true);
        break;
    case THomeAction::SelectFolder:
        SetRoot(TShellRoot::Computer);
        SelectFolder(defaultDir);
        break;
    case THomeAction::FolderNotFound:
        MessageDialog(windowTitle().toStdString(),
                      Fill(TrNoopDialogs("Directory not found:\r\n%s!"), HostText(defaultDir).toStdString()),
                      TMsgDlgType::Error, MbOk);
        // A default folder that no longer exists is dropped from the history.
        history.Remove(defaultDir);
        break;
    }
}

void TShellDirDialog::CreateFolderClick()
{
    const std::string parent = SelectedFolder();
    if (parent.empty()) {
        return;
    }
    std::string name;
    // The name prompt opens 40, 60 pixels inside the dialog.
    const QPoint at = mapToGlobal(QPoint(40, 60));
    if (!InputText({at.x(), at.y()}, HostText(parent).toStdString(), TrDialogs("New subdirectory:"), name)) {
        return;
    }
    std::string created;
    switch (CreateSubfolder(parent, name, created)) {
    case TNewFolderResult::Created:
        // A root other than Computer is rebuilt from Computer; otherwise the parent's children are
        // dropped and its flag cleared, so SelectFolder lists them again with the new folder among
        // them.
        if (root != TShellRoot::Computer) {
            SetRoot(TShellRoot::Computer);
        } else if (QTreeWidgetItem* item = FindItem(parent)) {
            qDeleteAll(item->takeChildren());
            item->setData(0, FilledRole, false);
        }
        SelectFolder(created);
        break;
    case TNewFolderResult::Failed:
        ErrorDialog(windowTitle().toStdString(),
                    Fill(TrNoopDialogs("Could not create directory:\r\n%s!"), HostText(created).toStdString()));
        break;
    case TNewFolderResult::Refused:
        break;
    }
}

void TShellDirDialog::DeleteFolderClick()
{
    QTreeWidgetItem* item = ShellTreeView->currentItem();
    const std::string folder = ItemPath(item);
    // A top-level item cannot be deleted; no selection gives an empty path and nothing happens.
    if (folder.empty() || !item->parent()) {
        return;
    }
    // Confirmation is asked only when the folder holds files.
    if (CountFiles(folder, true) > 0 &&
        !ConfirmDialog(windowTitle().toStdString(), TrDialogs("Directory is not empty, delete anyway?"))) {
        return;
    }
    QTreeWidgetItem* parent = item->parent();
    // Selection moves to the parent first, so the refresh below lists the parent again without the
    // deleted folder.
    ShellTreeView->setCurrentItem(parent);
    if (!DeleteFolderWithContents(folder)) {
        ErrorDialog(windowTitle().toStdString(),
                    Fill(TrNoopDialogs("Error deleting directory:\r\n%s!"), HostText(folder).toStdString()));
    }
    // The refresh runs even after a failed delete, showing what is left.
    UpdateClick();
}

void TShellDirDialog::UpdateClick()
{
    QTreeWidgetItem* item = ShellTreeView->currentItem();
    if (!item) {
        return;
    }
    const bool open = item->isExpanded();
    // Children are dropped and listed again, keeping whether the item was expanded.
    qDeleteAll(item->takeChildren());
    item->setData(0, FilledRole, false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    FillChildren(item);
    item->setExpanded(open);
    SelectionChanged();
}

void TShellDirDialog::ShowFiles(bool on)
{
    // The panel width is taken before hiding or showing it; the dialog grows or shrinks by that
    // width, never below its minimum size.
    const int panel = PanelRight->sizeHint().width();
    PanelRight->setVisible(on);
    if (on) {
        FillFileList(SelectedFolder());
        resize(width() + panel, height());
    } else {
        resize(std::max(minimumSizeHint().width(), width() - panel), height());
    }
}

void TShellDirDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placed once its size is final: where it was remembered, else over the window that asks.
    if (positionRemembered) {
        KeepOnScreen(*this);
    } else {
        CentreOnOwner(*this, owner);
    }
    // The home button appears only when a default folder was given.
    homeBtn->setVisible(!defaultDir.empty());
    homeBtn->setToolTip(Dlg("Go to default folder") + "\n" + QStr(TrDialogs("Default: ")) + HostText(defaultDir));
    if (QTreeWidgetItem* item = ShellTreeView->currentItem()) {
        ShellTreeView->scrollToItem(item);
    }
    ShellTreeView->setFocus();
}

void TShellDirDialog::keyPressEvent(QKeyEvent* event)
{
    // Plain F5 refreshes the current folder; any other key, or F5 with modifiers, goes to the
    // dialog.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        UpdateClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
