/*
 * Provides the small frameless start window, its popup menu and, when needed, a menu window that
 * stands in for the tray, passing menu actions to Logic. The constructor builds the layout and
 * menu and a timer whose ticks go to Logic.TimerTimer, while Logic calls back through the show,
 * tray, timer and progress methods. Tray clicks arrive as custom events and instance requests
 * through a socket notifier, both handed to Logic. BecomeMenuWindow turns the splash into a normal
 * window with a menu bar, after which closing only minimises it.
 */
#include "ui/shell/BuMainForm.h"

#include "foundation/Translate.h"
#include "ui/foundation/ProgressControls.h"
#include "ui/foundation/QtText.h"
#include "ui/foundation/TrayIcon.h"
#include "ui/shell/ProgramIcons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int TrayCallbackMessage = 1025;

QString TrQ(const char* text)
{
    return QStr(TrDefault(text));
}

} // namespace

// TrayAvailability is held as a callable and asked on each TrayAvailable call; by default it
// queries Qt's tray support.
TBuMainForm::TBuMainForm(ITaskEditor& editor, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Logic(editor, *this),
      TrayAvailability([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    setObjectName("BuMainForm");
    setWindowTitle(ProductName);
    BuildLayout();
    BuildMenu();
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    connect(Timer, &QTimer::timeout, this, [this] { Logic.TimerTimer(); });
}

TBuMainForm::~TBuMainForm()
{
    ::RemoveTrayIcon(this);
    Logic.Destroy();
}

void TBuMainForm::BuildLayout()
{
    // The gradient's height matches the fixed window height of 180 pixels.
    setFixedSize(380, 180);
    setAutoFillBackground(true);
    QPalette colours = palette();
    QLinearGradient gradient(0, 0, 0, 180);
    gradient.setColorAt(0, QColor(0xF4, 0xF7, 0xFC));
    gradient.setColorAt(1, QColor(0xD4, 0xDF, 0xF0));
    colours.setBrush(QPalette::Window, gradient);
    colours.setColor(QPalette::WindowText, QColor(0x10, 0x28, 0x50));
    setPalette(colours);

    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setPixmap(ApplicationIcon().pixmap(96, 96));
    auto* title = new QLabel(ProductName, this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    title->setFont(big);

    VersLabel = new QLabel(this);
    VersLabel->setObjectName("VersLabel");
    StartLabel = new QLabel(this);
    StartLabel->setObjectName("StartLabel");
    BarProgress = new TBarProgress(this);
    BarProgress->setObjectName("BarProgress");
    BarProgress->setFixedHeight(14);
    BarProgress->hide();

    auto* panel = new QVBoxLayout;
    panel->addWidget(title);
    panel->addWidget(VersLabel);
    panel->addStretch();
    panel->addWidget(StartLabel);
    panel->addWidget(BarProgress);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(18);
    row->addWidget(imgLogo, 0, Qt::AlignTop);
    row->addLayout(panel, 1);
}

void TBuMainForm::BuildMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    // add names each action for lookup and connects it only when a handler is given; the cancel
    // item has none, so choosing it only closes the menu.
    auto add = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> click) {
        QAction* action = menu->addAction(TrQ(caption));
        action->setObjectName(name);
        if (click) {
            connect(action, &QAction::triggered, this, std::move(click));
        }
        return action;
    };
    TessaroItem = add(PopupMenu, "Tessaro", TrNoopDefault("&Tessaro"), [this] { Logic.TessaroClick(); });
    PopupMenu->addSeparator();
    SofortStarten = PopupMenu->addMenu(TrQ("&Start backups"));
    SofortStarten->setObjectName("SofortStarten");
    add(PopupMenu, "Restore", TrNoopDefault("Start &restore .."), [this] { Logic.RestoreClick(); });
    add(PopupMenu, "Cleanup", TrNoopDefault("&Clean up .."), [this] { Logic.CleanupClick(); });
    QMenu* shutdown = PopupMenu->addMenu(TrQ("Shut&down"));
    shutdown->setObjectName("Quitwindowsand1");
    add(shutdown, "BackupOff", TrNoopDefault("with Backup and &power off"),
        [this] { Logic.BackupShutdownClick(EndActionPowerOff); });
    add(shutdown, "BackupRestart", TrNoopDefault("with &Backup and restart"),
        [this] { Logic.BackupShutdownClick(EndActionRestart); });
    add(shutdown, "ShutdownOff", TrNoopDefault("and power &off"), [this] { Logic.ShutdownClick(EndActionPowerOff); });
    add(shutdown, "ShutdownRestart", TrNoopDefault("and &restart"), [this] { Logic.ShutdownClick(EndActionRestart); });
    ViewMenu = PopupMenu->addMenu(TrQ("&View"));
    ViewMenu->setObjectName("View1");
    add(ViewMenu, "Protokoll", TrNoopDefault("&Log file"), [this] { Logic.ProtokollClick(); });
    add(ViewMenu, "Version", TrNoopDefault("&Version info"), [this] { Logic.VersionClick(); });
    PopupMenu->addSeparator();
    add(PopupMenu, "StopSofort", TrNoopDefault("&Quit program"), [this] { Logic.StopSofortClick(); });
    PopupMenu->addSeparator();
    add(PopupMenu, "abbrechen1", TrNoopDefault("&Cancel"), {});
    // The menu bar's title for the same menu.
    PopupMenu->setTitle(TrQ(TrNoopDefault("&Tessaro")));
    // Each opening of the menu re-enables the items and rebuilds the task submenu from Logic.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { EnableMenuItems(); });
    UpdateTaskMenu();
}

// The menu opens at any time, from the tray and from the menu bar: the items that cannot run
// now are greyed out.
void TBuMainForm::EnableMenuItems()
{
    const bool allowed = Logic.TrayMenuAllowed();
    for (QAction* action : PopupMenu->actions()) {
        // The task submenu and the cancel item are skipped; cancel stays enabled so the menu can
        // still be closed from an item.
        if (!action->isSeparator() && action != SofortStarten->menuAction() && action->objectName() != "abbrechen1") {
            action->setEnabled(allowed);
        }
    }
    // Beside the editor, "Tessaro" brings it to the front (perhaps from minimised).
    TessaroItem->setEnabled(Logic.TrayViewAllowed());
    ViewMenu->menuAction()->setEnabled(Logic.TrayViewAllowed());
    // UpdateTaskMenu enables the submenu whenever tasks exist, so disabling it for a disallowed
    // menu has to come after.
    UpdateTaskMenu();
    if (!allowed) {
        SofortStarten->setEnabled(false);
    }
}

void TBuMainForm::UpdateTaskMenu()
{
    // The submenu is rebuilt from scratch each time; each action captures its own copy of the task
    // selector, as item ends with the loop.
    SofortStarten->clear();
    const std::vector<TTaskMenuItem> items = Logic.TaskMenuItems();
    SofortStarten->setEnabled(!items.empty());
    for (const TTaskMenuItem& item : items) {
        QAction* action = SofortStarten->addAction(QStr(item.Caption));
        action->setObjectName(QStr(item.Name));
        const std::string selector = item.Selector;
        connect(action, &QAction::triggered, this, [this, selector] { Logic.SofortStartenClick(selector); });
    }
}

void TBuMainForm::WatchInstanceServer(TInstanceServer* server)
{
    instanceServer = server;
    // Without a server or with a negative descriptor no notifier is made, and requests are never
    // read.
    if (!server || server->Fd() < 0) {
        return;
    }
    instanceNotifier = new QSocketNotifier(server->Fd(), QSocketNotifier::Read, this);
    connect(instanceNotifier, &QSocketNotifier::activated, this, [this] { ReadInstanceRequest(); });
}

void TBuMainForm::ReadInstanceRequest()
{
    // An empty optional means no request was read; only real requests reach Logic.
    if (const std::optional<TInstanceRequest> request = instanceServer->ReadRequest()) {
        Logic.HandleRequest(*request);
    }
}

void TBuMainForm::ShowProgressBar()
{
    StartLabel->hide();
    BarProgress->show();
    BarProgress->SetStatus(TProgressStatus::psOn);
}

void TBuMainForm::CenterOnScreen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Moves the window's centre to the centre of the usable screen area; e.g. on a 1920x1040
        // area the 380x180 window moves to 770,430.
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TBuMainForm::ShowMainWindow(bool show)
{
    if (show) {
        CenterOnScreen();
    }
    setVisible(show);
}

void TBuMainForm::RaiseMainWindow()
{
    showNormal();
    raise();
    activateWindow();
}

void TBuMainForm::SetTimer(bool on, int intervalMs)
{
    Timer->setInterval(intervalMs);
    if (on) {
        Timer->start();
    } else {
        Timer->stop();
    }
}

void TBuMainForm::AddTrayIcon(const std::string& icon, const std::string& tip)
{
    // An existing icon is only updated, so repeated calls keep a single tray icon.
    if (QSystemTrayIcon* tray = TrayIconOf(this)) {
        tray->setIcon(TrayIconPicture(icon));
        tray->setToolTip(QStr(tip));
        return;
    }
    ::AddTrayIcon(this, TrayCallbackMessage, TrayIconPicture(icon), QStr(tip));
}

bool TBuMainForm::TrayAvailable() const
{
    return TrayAvailability();
}

void TBuMainForm::BecomeMenuWindow()
{
    if (MenuBar) {
        return;
    }
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName("MenuBar");
    MenuBar->addMenu(PopupMenu);
    // The layout places the bar above its content, so the fixed height grows by the bar's size
    // hint.
    layout()->setMenuBar(MenuBar);
    StartLabel->hide();
    BarProgress->hide();
    // A frame, a task bar entry and a minimise button, which the splash has not.
    setWindowFlags(Qt::Window);
    setFixedSize(width(), height() + MenuBar->sizeHint().height());
}

void TBuMainForm::ShowMenuWindow(const std::string& icon, const std::string& tip)
{
    BecomeMenuWindow();
    setWindowTitle(QStr(tip));
    setWindowIcon(TrayIconPicture(icon));
    // Changing the window flags hides the window, so it comes back here as a minimised task bar
    // entry.
    if (!isMinimized()) {
        showMinimized();
    }
}

void TBuMainForm::SetTrayIcon(const std::string& icon)
{
    ModifyTrayIcon(this, TrayIconPicture(icon));
    if (MenuBar) {
        setWindowIcon(TrayIconPicture(icon));
    }
}

void TBuMainForm::RemoveTrayIcon()
{
    ::RemoveTrayIcon(this);
    if (MenuBar) {
        hide();
    }
}

void TBuMainForm::RestoreRunWindows()
{
    if (RestoreRunHook) {
        RestoreRunHook();
    }
}

void TBuMainForm::PopupTrayMenu()
{
    UpdateTaskMenu();
    PopupMenu->popup(QCursor::pos());
}

void TBuMainForm::ToggleProgressWindow()
{
    if (progressWindow) {
        // Toggles the attached progress window; nothing happens while none is set.
        progressWindow->setVisible(!progressWindow->isVisible());
    }
}

void TBuMainForm::BringApplicationToFront()
{
    // A window may be minimised where no task bar would bring it back.
    auto toFront = [](QWidget& window) {
        if (window.isMinimized()) {
            window.showNormal();
        }
        window.raise();
        window.activateWindow();
    };
    // A visible progress window goes first, then any modal dialog, then the main window if it is
    // shown.
    if (progressWindow && progressWindow->isVisible()) {
        toFront(*progressWindow);
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        toFront(*modal);
    } else if (isVisible()) {
        RaiseMainWindow();
    }
}

void TBuMainForm::CloseProgram()
{
    hide();
    ::RemoveTrayIcon(this);
    QCoreApplication::exit(0);
}

bool TBuMainForm::event(QEvent* event)
{
    if (event->type() == TTrayMessageEvent::EventType()) {
        const auto* tray = static_cast<TTrayMessageEvent*>(event);
        // Left clicks and context requests map to Logic's button-down messages; every tray event
        // is consumed, other reasons included.
        if (tray->Reason == QSystemTrayIcon::Trigger) {
            Logic.TrayMessage(TrayLeftButtonDown);
        } else if (tray->Reason == QSystemTrayIcon::Context) {
            Logic.TrayMessage(TrayRightButtonDown);
        }
        return true;
    }
    return QWidget::event(event);
}

void TBuMainForm::showEvent(QShowEvent* event)
{
    // The labels are filled on each show, so they follow Logic's current version text and start
    // flags.
    VersLabel->setText(QStr(Logic.Info.VersionText));
    StartLabel->setText(
        TrQ((Logic.StartFlags & StartFlagBatch) ? "Starting batch processing" : TrNoopDefault("Starting Tessaro")));
    QWidget::showEvent(event);
}

void TBuMainForm::closeEvent(QCloseEvent* event)
{
    // The menu window is the tray icon's stand-in: closing it must not lose the timed tasks.
    if (MenuBar) {
        event->ignore();
        showMinimized();
        return;
    }
    ::RemoveTrayIcon(this);
    QWidget::closeEvent(event);
}
