/*
 * Tests the automatic-task sheet: how it fills settings slots from the host's task file, asks
 * before replacing a used slot, checks typed start times and leaves drop-downs alone under the
 * mouse wheel. The last test runs a task made on the sheet end to end. It writes the task and
 * settings files, starts TBuMain with "-auto" against TQuietView, and steps a TFakeClock past the
 * due time until the backup copies the source file. FoundBelow then searches the destination for
 * that file.
 */
#include "ui/tasks/AutoTaskSheet.h"
#include "EnvGuard.h"
#include "TempFolder.h"
#include "foundation/DateUtils.h"
#include "foundation/ScriptedMessageDialogs.h"
#include "shell/BuMain.h"
#include "tasks/Settings.h"
#include "tasks/TaskFile.h"
#include "ui/tasks/BackupForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The tray window, seen by nobody.
class TQuietView : public IMainWindowView
{
public:
    // These fields record what TBuMain asks of the window, so the tests can read back the timer
    // state, the visibility and whether the program was closed.
    bool TimerOn = false;
    int Interval = 0;
    bool Visible = false;
    bool Closed = false;
    void ShowMainWindow(bool show) override { Visible = show; }
    bool MainWindowVisible() const override { return Visible; }
    void RaiseMainWindow() override {}
    // The start-up loop stops once TimerOn turns false, so this records each request.
    void SetTimer(bool on, int intervalMs) override
    {
        TimerOn = on;
        Interval = intervalMs;
    }
    void AddTrayIcon(const std::string&, const std::string&) override {}
    bool TrayAvailable() const override { return true; }
    void ShowMenuWindow(const std::string&, const std::string&) override {}
    void SetTrayIcon(const std::string&) override {}
    void RemoveTrayIcon() override {}
    void RestoreRunWindows() override {}
    void PopupTrayMenu() override {}
    void ToggleProgressWindow() override {}
    void BringApplicationToFront() override {}
    void CloseProgram() override { Closed = true; }
    void UpdateTaskMenu() override {}
};

// While an instance lives, the program's clock reads Time, taken as local time. The destructor
// puts the real clock back for later tests.
struct TFakeClock
{
    TDateTime Time = 0;
    TFakeClock()
    {
        SetClockForTests([this] { return LocalDateTimeToFileTime(Time); });
    }
    ~TFakeClock() { ResetClock(); }
};

// The error_code overloads turn a missing or unreadable folder into the end iterator, so the
// search returns false instead of throwing. The search is recursive because the backup may place
// the file in subfolders.
bool FoundBelow(const std::string& folder, const std::string& name)
{
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->path().filename() == name) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(AutoTaskSheet, SlotButtonsStoreAndShowTheirSlots)
{
    TScriptedMessageDialogs boxes;
    TProgramSettings settings;
    TAutoTaskSheet sheet(settings);
    std::string taskFile = "C:\\Tasks\\Daily.buj";
    sheet.Host.TaskFile = [&] { return taskFile; };
    sheet.Host.HasSources = [] { return true; };
    int flagChanges = 0;
    sheet.Host.AutoFlagsChanged = [&] { ++flagChanges; };
    // AddActTaskClick puts the host's task file into the shown slot. The name field shows it
    // without folder or extension.
    sheet.ShowAutoTask(0);
    sheet.AddActTaskClick();
    EXPECT_EQ(settings.AutoTasks[0].Name, taskFile);
    EXPECT_EQ(sheet.edTaskName->text().toStdString(), "Daily");
    // Choosing a start at logoff also switches the end mode to EndCloseAfterDelay and sets
    // EndOfSessionRun, which the host hears about through AutoFlagsChanged.
    sheet.AutoStartRG->button(AutoOnLogoff)->click();
    EXPECT_EQ(sheet.AutoEndCbx->currentIndex(), EndCloseAfterDelay);
    EXPECT_TRUE(settings.AutoFlags.EndOfSessionRun);
    EXPECT_GT(flagChanges, 0);

    // Slot 1 is unused, so the sheet shows an empty name and AutoNever.
    sheet.AutoTaskBtnClick(1);
    EXPECT_EQ(sheet.CurrentSlot, 1);
    EXPECT_TRUE(sheet.edTaskName->text().isEmpty());
    EXPECT_EQ(sheet.AutoStartRG->checkedId(), AutoNever);
    // Replacing a used slot asks first; No keeps it.
    sheet.AutoTaskBtnClick(0);
    taskFile = "C:\\Tasks\\Other.buj";
    // The queued No answers the replace question. Slot 0 keeps its earlier file and mode.
    boxes.QueueAnswer(MrNo);
    sheet.AddActTaskClick();
    EXPECT_EQ(settings.AutoTasks[0].Name, "C:\\Tasks\\Daily.buj");
    EXPECT_EQ(settings.AutoTasks[0].Mode, AutoOnLogoff);
    EXPECT_EQ(boxes.LastText(), "Replace automatisc task nr. 1?");

    // Switching automatic tasks off clears both StayInTray and AutoStartNeeded.
    sheet.AutoEnabledClick(false);
    EXPECT_FALSE(settings.AutoFlags.StayInTray);
    EXPECT_FALSE(settings.AutoFlags.AutoStartNeeded);
    sheet.AutoEnabledClick(true);
    EXPECT_TRUE(settings.AutoFlags.StayInTray);

    // Once slot 0 is freed, no slot needs an automatic start.
    sheet.RemTaskClick();
    EXPECT_TRUE(settings.AutoTasks[0].Free());
    EXPECT_FALSE(settings.AutoFlags.AutoStartNeeded);
}

TEST(AutoTaskSheet, ControlsSayWhyTheyCannotBeUsedAndABadTimeIsRefused)
{
    TScriptedMessageDialogs boxes;
    TProgramSettings settings;
    TAutoTaskSheet sheet(settings);
    sheet.Host.TaskFile = [] { return std::string("C:\\Tasks\\Daily.buj"); };
    sheet.ShowAutoTask(0);
    // With every slot off there is nothing to switch on: the box is greyed and says why.
    EXPECT_FALSE(sheet.AutoEnabled->isEnabled());
    EXPECT_FALSE(sheet.AutoEnabled->toolTip().isEmpty());
    sheet.AutoStartRG->button(AutoDailyAt)->click();
    EXPECT_TRUE(sheet.AutoEnabled->isEnabled());
    EXPECT_TRUE(sheet.AutoEnabled->isChecked());

    // Finishing the edit normalises " 9:05" to the two-digit "09:05".
    sheet.StartZeit->setText(" 9:05");
    emit sheet.StartZeit->editingFinished();
    EXPECT_EQ(sheet.StartZeit->text(), "09:05");
    // The due time is kept so each refused input can be shown not to move it.
    const TDateTime due = settings.AutoTasks[0].NextBackup;
    // The inputs cover non-digits, hour 24, minute 60 and a missing minute part. Each one gives
    // one message and restores the last valid text.
    for (const char* typed : {"9977ab", "24:00", "12:60", "7"}) {
        sheet.StartZeit->setText(typed);
        emit sheet.StartZeit->editingFinished();
        EXPECT_EQ(boxes.LastText(), std::string("\"") + typed + "\" is no time of day (hh:mm).");
        EXPECT_EQ(sheet.StartZeit->text(), "09:05") << typed;
        EXPECT_DOUBLE_EQ(settings.AutoTasks[0].NextBackup, due) << typed;
    }
    EXPECT_EQ(boxes.ShownCount(), 4u);
}

TEST(AutoTaskSheet, TheWheelOverAClosedDropDownLeavesItsChoice)
{
    TProgramSettings settings;
    TAutoTaskSheet sheet(settings);
    sheet.ShowAutoTask(0);
    for (QComboBox* box : {sheet.AutoEndCbx, sheet.cbPriority}) {
        box->setCurrentIndex(1);
        // An angle delta of (0, -120) is one wheel notch down, sent while the drop-down is closed.
        QWheelEvent wheel(QPointF(5, 5), QPointF(box->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus) << "the wheel does not take the focus either";
    }
}

TEST(AutoTaskSheet, TaskMadeOnThePageRunsByAutoAtItsTime)
{
    TScriptedMessageDialogs boxes;
    TTempFolder folder;
    TEnvGuard env;
    env.Set("XDG_CONFIG_HOME", folder.Host("config"));
    std::filesystem::create_directories(folder.Host("src"));
    std::filesystem::create_directories(folder.Host("dest"));
    std::ofstream(folder.Host("src/report.txt")) << "quarterly figures";

    TBackupTask task;
    TTaskFileEnv taskEnv;
    taskEnv.FileVersion = "0.1";
    task.Destination = folder.Win("dest");
    // Without compression the copy keeps the name report.txt, which FoundBelow looks for.
    task.Compress = false;
    TExtensionList entry;
    entry.SourceDir = entry.ExpandedDir = folder.Win("src") + "\\";
    task.Sources.push_back(entry);
    const std::string taskFile = folder.Win("Nightly.buj");
    ASSERT_TRUE(WriteTaskFile(task, taskFile, 0, 0, taskEnv));

    TFakeClock clock;
    // The clock stands at 10:00, so the 10:30 start typed below falls later on the same day.
    clock.Time = EncodeDateTime(2026, 12, 9, 10, 0, 0);
    TProgramSettings settings;
    settings.FileName = folder.Win("tessaro.ini");
    {
        TAutoTaskSheet sheet(settings);
        sheet.Host.TaskFile = [&] { return taskFile; };
        sheet.Host.HasSources = [] { return true; };
        sheet.Host.Now = [&] { return clock.Time; };
        sheet.AutoTaskBtnClick(2);
        sheet.AddActTaskClick();
        sheet.AutoStartRG->button(AutoDailyAt)->click();
        sheet.StartZeit->setText("10:30");
        emit sheet.StartZeit->editingFinished();
        sheet.AutoEndCbx->setCurrentIndex(EndNotVisible);
        // The sheet is stored explicitly before its scope ends, so the settings hold slot 2 as
        // edited.
        sheet.StoreAutoTask(sheet.CurrentSlot);
    }
    const TAutoTask& made = settings.AutoTasks[2];
    EXPECT_EQ(made.Mode, AutoDailyAt);
    EXPECT_DOUBLE_EQ(made.NextBackup, EncodeDateTime(2026, 12, 9, 10, 30, 0));
    EXPECT_TRUE(settings.AutoFlags.StayInTray);
    ASSERT_TRUE(WriteSettings(settings));

    // The program started by "-auto" reads the slot and waits in the tray.
    TBackupForm editor;
    // The empty hook keeps the editor off the screen while the program starts headless.
    editor.ShowHeadlessHook = [] {};
    TQuietView view;
    TBuMain main(editor, view);
    main.Info.SettingsFile = settings.FileName;
    main.Info.ProgramFile = "C:\\usr\\bin\\tessaro";
    main.Info.BaseName = "tessaro";
    // Both the start flags and the full command line come from "-auto", as at a real start.
    main.StartFlags = ScanStartFlags({"-auto"});
    main.ParseCommandLine({"-auto"});
    main.StartUp();
    // The timer is stepped at most ten times, until the program waits in the tray or turns its
    // timer off. The bound keeps a stuck start-up from looping for ever.
    for (int tick = 0; tick < 10 && view.TimerOn && !main.TrayWait; ++tick) {
        main.TimerTimer();
    }
    EXPECT_TRUE(main.TrayWait);
    EXPECT_TRUE(editor.Editor.Auto.TimerEnabled());
    EXPECT_FALSE(FoundBelow(folder.Host("dest"), "report.txt"));

    // At 10:20 the task is not yet due, so nothing is copied.
    clock.Time = EncodeDateTime(2026, 12, 9, 10, 20, 0);
    editor.Editor.Auto.TimerTimer();
    EXPECT_FALSE(FoundBelow(folder.Host("dest"), "report.txt"));
    // Ten seconds past 10:30 the task is due, and the backup copies the file without showing any
    // message.
    clock.Time = EncodeDateTime(2026, 12, 9, 10, 30, 10);
    editor.Editor.Auto.TimerTimer();
    EXPECT_TRUE(FoundBelow(folder.Host("dest"), "report.txt"));
    EXPECT_EQ(boxes.ShownCount(), 0u);

    TProgramSettings after;
    ReadSettings(settings.FileName, after, {});
    // The settings file keeps the used slots first.
    ASSERT_EQ(after.AutoTasks[0].Name, taskFile);
    EXPECT_GT(after.AutoTasks[0].LastRun, 0);
    // After the run the next start moves on by one day, to 10:30 on the following day.
    EXPECT_DOUBLE_EQ(after.AutoTasks[0].NextBackup, EncodeDateTime(2026, 12, 10, 10, 30, 0));
}
