#include "ui/shell/BuMainForm.h"

#include "EnvGuard.h"
#include "NextModal.h"
#include "TempFolder.h"
#include "foundation/DateUtils.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "foundation/StatusView.h"
#include "tasks/BackupLog.h"
#include "tasks/ProgressView.h"
#include "tasks/Settings.h"
#include "ui/Pictures.h"
#include "ui/foundation/QtMessageDialogs.h"
#include "ui/foundation/TrayIcon.h"
#include "ui/restore/CleanUpDialog.h"
#include "ui/restore/RestoreDlg.h"
#include "ui/tasks/BackupForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

void Settle()
{
    for (int pass = 0; pass < 20; ++pass) {
        QCoreApplication::processEvents();
    }
}

QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        captions << (action->isSeparator() ? QString("-") : action->text());
    }
    return captions;
}

struct TForm
{
    TTempFolder config;
    TEnvGuard env;
    TBackupForm editor;
    TBuMainForm form{editor};

    TForm()
    {
        env.Set("XDG_CONFIG_HOME", config.Host());
        form.Logic.Info.WindowTitle = "Tessaro (Vers. 4.2.6)";
        form.Logic.Info.VersionText = "Vers. 4.2.6";
    }
    void UseTasks()
    {
        editor.Editor.Settings.AutoTasks[0] = TAutoTask("C:\\home\\anna\\Tasks\\Documents.buj");
        editor.Editor.Settings.AutoTasks[1] = TAutoTask("C:\\home\\anna\\Tasks\\Photos.buj");
        form.UpdateTaskMenu();
    }
};

} // namespace

TEST(BuMainForm, TrayMenuItemsInOrder)
{
    TForm f;
    EXPECT_EQ(Captions(f.form.PopupMenu),
              (QStringList{"&Tessaro", "-", "&Start backups", "Start &restore ..", "&Clean up ..", "Shut&down", "&View",
                           "-", "&Quit program", "-", "&Cancel"}));
    EXPECT_FALSE(f.form.SofortStarten->isEnabled());
    const auto* shutdown = f.form.PopupMenu->findChild<QMenu*>("Quitwindowsand1");
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(Captions(shutdown), (QStringList{"with Backup and &power off", "with &Backup and restart",
                                               "and power &off", "and &restart"}));
    f.UseTasks();
    EXPECT_TRUE(f.form.SofortStarten->isEnabled());
    EXPECT_EQ(Captions(f.form.SofortStarten), (QStringList{"&all", "&1 Documents", "&2 Photos"}));
}

TEST(BuMainForm, RightClickOpensTheMenuUnlessQuiet)
{
    TForm f;
    AddTrayIcon(&f.form, 1025, TrayIconPicture({}), "Tessaro");
    QCoreApplication::postEvent(&f.form, new TTrayMessageEvent(1025, QSystemTrayIcon::Context));
    Settle();
    EXPECT_TRUE(f.form.PopupMenu->isVisible());
    f.form.PopupMenu->hide();

    QWidget progress;
    f.form.SetProgressWindow(&progress);
    f.form.Logic.Quiet = true;
    QCoreApplication::postEvent(&f.form, new TTrayMessageEvent(1025, QSystemTrayIcon::Context));
    Settle();
    EXPECT_FALSE(f.form.PopupMenu->isVisible());
    EXPECT_TRUE(progress.isVisible());
}

TEST(BuMainForm, WithoutATrayTheMinimisedWindowCarriesTheTrayMenu)
{
    TForm f;
    f.form.TrayAvailability = [] { return false; };
    f.form.Logic.ShowTrayIcon({}, "Tessaro"); // the program waits in the tray
    Settle();
    EXPECT_FALSE(TrayIconOf(&f.form));
    EXPECT_TRUE(f.form.isVisible());
    EXPECT_TRUE(f.form.isMinimized());
    EXPECT_EQ(f.form.windowTitle(), "Tessaro");
    ASSERT_TRUE(f.form.MenuBar);
    ASSERT_EQ(f.form.MenuBar->actions().size(), 1);
    EXPECT_EQ(f.form.MenuBar->actions().front(), f.form.PopupMenu->menuAction()) << "the tray's menu, not a copy";
    EXPECT_EQ(f.form.PopupMenu->title(), "&Tessaro");
    f.UseTasks();
    EXPECT_EQ(Captions(f.form.SofortStarten), (QStringList{"&all", "&1 Documents", "&2 Photos"}));

    // The menu bar opens the menu at any time: during a run its items are greyed out.
    auto* restore = f.form.PopupMenu->findChild<QAction*>("Restore");
    auto* cancel = f.form.PopupMenu->findChild<QAction*>("abbrechen1");
    ASSERT_TRUE(restore && cancel);
    f.form.Logic.Busy = true;
    f.form.PopupMenu->popup(QPoint(0, 0));
    Settle();
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(f.form.SofortStarten->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    f.form.PopupMenu->hide();
    f.form.Logic.Busy = false;
    // A run minimised to the tray is a run too.
    f.form.Logic.MinimizeToTray();
    f.form.PopupMenu->popup(QPoint(0, 0));
    Settle();
    EXPECT_FALSE(restore->isEnabled());
    f.form.PopupMenu->hide();
    f.form.Logic.RestoreFromTray();
    f.form.PopupMenu->popup(QPoint(0, 0));
    Settle();
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_TRUE(f.form.SofortStarten->isEnabled());
    f.form.PopupMenu->hide();

    // Closing the window keeps the program waiting; its menu quits it.
    f.form.showNormal();
    f.form.close();
    Settle();
    EXPECT_TRUE(f.form.isVisible());
    EXPECT_TRUE(f.form.isMinimized());
    f.form.PopupMenu->findChild<QAction*>("StopSofort")->trigger();
    EXPECT_TRUE(f.form.Logic.Closing);
    EXPECT_FALSE(f.form.isVisible());
    // The program asked the application to end: run that out, or every later modal loop in
    // this process would return at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The editor, the restore and the clean-up window are modal, and a run's Minimise takes them
// to the tray: the tray, and the window standing in for it, still take a person's clicks
// while one of them is open (what the click does is the tray's logic to decide).
TEST(BuMainForm, TheTrayTakesClicksBesideTheModalWindows)
{
    TForm f;
    f.form.TrayAvailability = [] { return false; };
    f.form.Logic.ShowTrayIcon({}, "Tessaro");
    Settle();
    TBackupLog log;
    NullProgressView view;
    NullStatusView status;
    TCleanUp cleanUp{log, view, status};
    TCleanUpDialog cleanUpDialog(cleanUp, &f.editor);
    TRestoreDialog restoreDialog(f.editor.Editor, &f.editor);
    struct Case
    {
        const char* name;
        QDialog* window;
        std::function<void()> open;
    } cases[] = {
        {"editor", &f.editor, [&] { f.editor.ShowModal(); }},
        {"clean-up", &cleanUpDialog, [&] { cleanUpDialog.exec(); }},
        {"restore", &restoreDialog, [&] { restoreDialog.exec(); }},
    };
    for (const Case& c : cases) {
        bool menuOpened = false;
        QTimer::singleShot(0, c.window, [&] {
            // Through the window as the platform delivers a click, where modality applies.
            QAction* menu = f.form.MenuBar->actions().front();
            const QPoint at = f.form.MenuBar->mapTo(&f.form, f.form.MenuBar->actionGeometry(menu).center());
            QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            menuOpened = QApplication::activePopupWidget() == f.form.PopupMenu;
            f.form.PopupMenu->hide();
            c.window->close();
        });
        c.open();
        EXPECT_TRUE(menuOpened) << c.name;
        EXPECT_FALSE(c.window->isVisible()) << c.name;
    }
}

namespace {

// Tomorrow as the settings store a date.
int Tomorrow()
{
    return DateTimeToTimeStamp(Date() + 1).Date;
}

// A task that runs daily at a set time keeps the program in the tray, and the editor alive
// behind it when it is closed ("Minim.").
struct TTrayEditor
{
    TTempFolder folder;
    TEnvGuard env;
    TScriptedMessageDialogs boxes;
    std::unique_ptr<TBackupForm> editor;
    std::unique_ptr<TBuMainForm> form;

    TTrayEditor()
    {
        env.Set("XDG_CONFIG_HOME", folder.Host("config"));
        folder.WriteHostFile("source/a.txt", "a");
        folder.WriteHostFile("docs.buj", "[Global]\nProgram=Tessaro\nVersion=0.1.0\nDestination=" + folder.Win("dest") +
                                             "\nVerify=0\nDirCount=1\n[Dir000]\nSource=" + folder.Win("source") + "\n");
        folder.WriteHostFile("settings.ini", "[Config]\nLastFile=" + folder.Win("docs.buj") +
                                                 "\nTaskCount=1\n[AutoTask0]\nName=" + folder.Win("docs.buj") +
                                                 "\nMode=3\nBackupDate=" + std::to_string(Tomorrow()) + "\n");
        editor = std::make_unique<TBackupForm>();
        editor->ReadSettings(folder.Win("settings.ini"));
        form = std::make_unique<TBuMainForm>(*editor);
    }
    // The window manager's close (the window's X), as the platform hands it to the window.
    void CloseButton()
    {
        QCloseEvent close;
        QCoreApplication::sendEvent(editor->windowHandle(), &close);
    }
    bool OnScreen() const { return editor->isVisible() && editor->windowHandle()->isVisible(); }
};

} // namespace

// Opened from the tray, with the tray's information box open: Escape asks whether to save,
// and the window's X clicked while that question waits takes nothing away. Cancel leaves the
// editor on the screen with its change; No lets it go behind the tray icon, from where it
// comes back showing the task as its file holds it.
TEST(BuMainForm, TheEditorStaysWhileItAsksAndComesBackFromTheTray)
{
    TTrayEditor t;
    TBackupForm& editor = *t.editor;
    int answer = MrCancel;
    std::vector<bool> onScreenWhileAsked;
    t.boxes.OnShow = [&](const TMessageRequest& box) {
        if (box.text.rfind("Save changed task to", 0) != 0) {
            return MrOk; // the tray's information
        }
        t.CloseButton();
        onScreenWhileAsked.push_back(t.OnScreen());
        return answer;
    };
    bool keptAfterCancel = false;
    bool changeKept = false;
    QTimer::singleShot(0, [&] {
        Settle();
        editor.VerifyCB->click();
        t.form->Logic.TrayMessage(TrayLeftButtonDown);
        Settle();
        ASSERT_EQ(t.boxes.ShownCount(), 1u);
        QTest::keyClick(&editor, Qt::Key_Escape);
        Settle();
        keptAfterCancel = t.OnScreen();
        changeKept = editor.Editor.Task.Modified && editor.VerifyCB->isChecked();
        if (!keptAfterCancel) {
            editor.show(); // back, only so that the test can end its showing
        }
        answer = MrNo;
        t.CloseButton();
    });
    t.form->PopupMenu->findChild<QAction*>("Tessaro")->trigger();
    EXPECT_EQ(onScreenWhileAsked, (std::vector<bool>{true, true}));
    EXPECT_TRUE(keptAfterCancel);
    EXPECT_TRUE(changeKept);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(t.form->Logic.InTray);

    bool reopened = false;
    bool fileShown = false;
    QTimer::singleShot(0, [&] {
        Settle();
        reopened = t.OnScreen();
        fileShown = !editor.VerifyCB->isChecked() && !editor.Editor.Task.Verify && !editor.Editor.Task.Modified;
        // The tray's item while the editor is open brings it to the front.
        t.form->PopupMenu->findChild<QAction*>("Tessaro")->trigger();
        EXPECT_TRUE(t.OnScreen());
        editor.close();
    });
    t.form->PopupMenu->findChild<QAction*>("Tessaro")->trigger();
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(fileShown);
    EXPECT_EQ(t.boxes.ShownCount(), 3u);
}

// Left clicks on the icon show the automatic tasks in one box, not a box per click.
TEST(BuMainForm, LeftClicksShowOneInformationBox)
{
    TForm f;
    TQtMessageDialogs dialogs;
    TScopedMessageDialogs scope(dialogs);
    AddTrayIcon(&f.form, 1025, TrayIconPicture({}), "Tessaro");
    for (int click = 0; click < 3; ++click) {
        QCoreApplication::postEvent(&f.form, new TTrayMessageEvent(1025, QSystemTrayIcon::Trigger));
        Settle();
    }
    QList<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
            boxes << box;
        }
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front()->text().startsWith("Tessaro (Vers. 4.2.6)"));
    boxes.front()->buttons().front()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A dialog or a question open over the editor waits for its answer: the tray (here the window
// standing in for it) still opens its menu meanwhile, with what cannot run now greyed out.
TEST(BuMainForm, TheTrayAnswersWhileADialogWaitsOverTheEditor)
{
    TForm f;
    TQtMessageDialogs dialogs;
    TScopedMessageDialogs scope(dialogs);
    f.form.TrayAvailability = [] { return false; };
    f.form.Logic.ShowTrayIcon({}, "Tessaro");
    Settle();
    auto* restore = f.form.PopupMenu->findChild<QAction*>("Restore");
    ASSERT_TRUE(restore);
    struct Case
    {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"Copy buffer (Windows)", [&] { f.editor.BufferSizeItem->trigger(); }},
        {"Question", [] { ConfirmDialog("Question", "Really?"); }},
    };
    for (const Case& c : cases) {
        QString waiting;
        bool menuOpened = false;
        bool restoreEnabled = true;
        bool viewEnabled = false;
        QTimer::singleShot(0, &f.editor, [&] {
            WithNextModal([&](QDialog& dialog) {
                waiting = dialog.windowTitle();
                QAction* menu = f.form.MenuBar->actions().front();
                const QPoint at = f.form.MenuBar->mapTo(&f.form, f.form.MenuBar->actionGeometry(menu).center());
                QTest::mouseClick(f.form.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
                menuOpened = QApplication::activePopupWidget() == f.form.PopupMenu;
                restoreEnabled = restore->isEnabled();
                viewEnabled = f.form.ViewMenu->menuAction()->isEnabled();
                f.form.PopupMenu->hide();
                dialog.reject();
            });
            c.open();
            f.editor.close();
        });
        f.editor.ShowModal();
        EXPECT_EQ(waiting, c.name);
        EXPECT_TRUE(menuOpened) << c.name;
        EXPECT_FALSE(restoreEnabled) << c.name;
        EXPECT_TRUE(viewEnabled) << c.name;
    }
}

// The editor open but minimised (a window manager may have no task bar to bring it back
// from): the tray menu's "Tessaro" stays there to be picked and brings the editor back.
TEST(BuMainForm, TheTrayBringsBackTheOpenEditor)
{
    TForm f;
    AddTrayIcon(&f.form, 1025, TrayIconPicture({}), "Tessaro");
    auto* tessaro = f.form.PopupMenu->findChild<QAction*>("Tessaro");
    ASSERT_TRUE(tessaro);
    bool offered = false;
    bool back = false;
    QTimer::singleShot(0, &f.editor, [&] {
        f.editor.showMinimized();
        Settle();
        QCoreApplication::postEvent(&f.form, new TTrayMessageEvent(1025, QSystemTrayIcon::Context));
        Settle();
        offered = f.form.PopupMenu->isVisible() && tessaro->isEnabled();
        f.form.PopupMenu->hide();
        tessaro->trigger(); // ignored where greyed out
        Settle();
        back = f.editor.isVisible() && !f.editor.isMinimized();
        f.editor.close();
    });
    f.editor.ShowModal();
    EXPECT_TRUE(offered);
    EXPECT_TRUE(back);
}

// The restore window opened from the tray menu (a run from the tray, as far as the icon is
// concerned), then minimised (a window manager may have no task bar to bring it back from):
// a click on the icon, either button, brings it back.
TEST(BuMainForm, TheTrayBringsBackTheWindowItOpened)
{
    TForm f;
    AddTrayIcon(&f.form, 1025, TrayIconPicture({}), "Tessaro");
    TRestoreDialog restore(f.editor.Editor);
    f.form.Logic.Busy = true;
    std::vector<bool> back;
    QTimer::singleShot(0, &restore, [&] {
        for (QSystemTrayIcon::ActivationReason click : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context}) {
            restore.showMinimized();
            Settle();
            QCoreApplication::postEvent(&f.form, new TTrayMessageEvent(1025, click));
            Settle();
            back.push_back(restore.isVisible() && !restore.isMinimized());
        }
        restore.reject();
    });
    restore.exec();
    EXPECT_EQ(back, (std::vector<bool>{true, true}));
}

TEST(BuMainForm, WithATrayTheWindowStaysHidden)
{
    TForm f;
    f.form.TrayAvailability = [] { return true; };
    f.form.Logic.MinimizeToTray();
    Settle();
    ASSERT_TRUE(TrayIconOf(&f.form));
    EXPECT_EQ(TrayIconOf(&f.form)->toolTip(), "Tessaro");
    EXPECT_FALSE(f.form.isVisible());
    EXPECT_FALSE(f.form.MenuBar);
}

TEST(BuMainForm, SplashTexts)
{
    TForm f;
    f.form.Logic.StartFlags = StartFlagBatch;
    f.form.ShowMainWindow(true);
    EXPECT_EQ(f.form.VersLabel->text(), "Vers. 4.2.6");
    EXPECT_EQ(f.form.StartLabel->text(), "Starting batch processing");
    f.form.ShowProgressBar();
    EXPECT_TRUE(f.form.StartLabel->isHidden());
    f.form.ShowMainWindow(false);
}

// "-protocol" shows the log: the splash that announced the batch is gone by then.
TEST(BuMainForm, TheLogOfAProtocolStartShowsWithoutTheSplash)
{
    TForm f;
    std::ofstream(f.config.Host("backup.log")) << "Tessaro (4.2.6)\n";
    f.editor.Editor.Settings.Protocol = 1;
    f.editor.Editor.Log.LogPath = f.config.Win() + "\\backup.log";
    bool splashBesideTheLog = true;
    f.editor.ShowLogHook = [&] { splashBesideTheLog = f.form.isVisible(); };
    const std::vector<std::string> params = {"-protocol"};
    f.form.Logic.StartFlags = ScanStartFlags(params);
    f.form.Logic.ParseCommandLine(params);
    f.form.ShowMainWindow(true);
    f.form.Logic.TimerTimer();
    EXPECT_FALSE(splashBesideTheLog);
    EXPECT_TRUE(f.form.Logic.Closing);
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The splash and the tray menu, checked and pictured as ui/Pictures.h says, with the
// program's own version texts.
TEST(Screenshots, SplashAndTrayMenu)
{
    TForm f;
    const TProgramInfo info = ThisProgramInfo();
    f.form.Logic.Info.Version = info.Version;
    f.form.Logic.Info.VersionText = info.VersionText;
    f.form.Logic.Info.ProductText = info.ProductText;
    f.form.Logic.Info.WindowTitle = info.WindowTitle;
    f.form.Logic.Info.ProgramDate = info.ProgramDate;
    f.UseTasks();
    f.form.ShowMainWindow(true);
    CheckPicture(f.form, "splash");
    f.form.ShowMainWindow(false);

    f.form.PopupMenu->popup(QPoint(40, 40));
    Settle();
    f.form.SofortStarten->popup(QPoint(40 + f.form.PopupMenu->width(), 60));
    CheckPicture(*f.form.PopupMenu, "tray-menu");
    CheckPicture(*f.form.SofortStarten, "tray-menu-start-backups");
    ScreenPicture("tray-menu-screen");
    f.form.SofortStarten->hide();
    f.form.PopupMenu->hide();
}

// A left click on the icon while the editor is open: the information box comes in front of it
// with the focus, so that Escape closes the box, not the editor.
TEST(BuMainForm, TheInformationBoxTakesTheFocusFromTheEditor)
{
    TTrayEditor t;
    TQtMessageDialogs dialogs;
    TScopedMessageDialogs scope(dialogs);
    bool boxFocused = false;
    bool editorStayed = false;
    QTimer::singleShot(0, [&] {
        Settle();
        t.form->Logic.TrayMessage(TrayLeftButtonDown);
        Settle();
        QWidget* focused = QApplication::activeWindow();
        boxFocused = qobject_cast<QMessageBox*>(focused) != nullptr;
        QTest::keyClick(focused, Qt::Key_Escape);
        Settle();
        editorStayed = t.OnScreen();
        t.editor->close();
    });
    t.form->PopupMenu->findChild<QAction*>("Tessaro")->trigger();
    EXPECT_TRUE(boxFocused);
    EXPECT_TRUE(editorStayed);
}
