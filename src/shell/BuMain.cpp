/*
 * Starts and steers the program from its command line to its end. ParseCommandLine fills Switches,
 * and StartUp hands them to the editor and arms a timer. The first tick of that timer picks the
 * path: log viewer, clean-up or restore batch, forced run, auto start waiting in the tray, or the
 * interactive start. Every run goes through a TRunScope on runDepth. Requests from other instances
 * that arrive during a run are queued in deferred and replayed by RunDeferredRequests once it
 * ends. At the end of a session, QueryEndSession holds the session and marks the run as pending,
 * AppIdle performs it, and Destroy carries out an end action that is still pending through
 * ExitWindows.
 */
#include "shell/BuMain.h"

#include "foundation/MessageDialogs.h"
#include "foundation/PathUtils.h"
#include "foundation/SessionEnd.h"
#include "foundation/ShellLink.h"
#include "foundation/Translate.h"
#include "foundation/WinServices.h"
#include "platform/FileSystem.h"
#include "platform/ProgramData.h"
#include "tasks/Placeholders.h"

#include <cstdio>

namespace {

// TimerTimer tells animation ticks from start ticks by this value, so no start interval may equal
// it.
constexpr int AnimationIntervalMs = 200;
constexpr int AutoFirstIntervalMs = 3000;
constexpr int HiddenFirstIntervalMs = 500;
constexpr int SplashFirstIntervalMs = 1000;
constexpr int IdleIntervalMs = 5000;
// The reason code passed to the session end together with the EWX flags.
constexpr unsigned PlannedShutdownReason = 0x80000000u;
// Set on top of the switch's value, so the log setting carries the bit whenever it comes from the
// command line.
constexpr uint32_t LogFromCommandLine = 0x80;

// Counts a run for as long as it lasts.
class TRunScope
{
public:
    // Counts up on entry and down in the destructor, so runDepth falls back even when the run
    // leaves by an exception; RunInProgress reads it to defer requests.
    explicit TRunScope(int& depth) : runs(depth) { ++runs; }
    ~TRunScope() { --runs; }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

private:
    int& runs;
};

} // namespace

// Any action not listed here, including EndActionNone, yields a logoff.
unsigned EndActionFlags(int action)
{
    switch (action) {
    case EndActionPowerOff:
        return EWX_POWEROFF;
    case EndActionShutdown:
        return EWX_SHUTDOWN;
    case EndActionRestart:
        return EWX_REBOOT;
    default:
        return EWX_LOGOFF;
    }
}

// The log viewer mode is not a batch; an end action makes any start a batch.
bool IsBatchStart(const TStartSwitches& switches)
{
    const TStartMode mode = switches.Mode;
    return mode == TStartMode::Clean || mode == TStartMode::Restore || mode == TStartMode::Force ||
           mode == TStartMode::Auto || switches.EndAction != EndActionNone;
}

// An empty text means the start can run without a display: every batch start, except the log
// viewer.
std::string DisplayNeededText(const TStartSwitches& switches)
{
    if (switches.Mode == TStartMode::Protocol) {
        return TrDefault("The log viewer needs a display.");
    }
    return IsBatchStart(switches) ? std::string() : TrDefault("The task editor needs a display.");
}

TBuMain::TBuMain(ITaskEditor& taskEditor, IMainWindowView& mainView) : editor(taskEditor), view(mainView)
{}

// Switches is reset first so that a second parse keeps nothing of the first. A task list hides the
// window unless the mode is clean-up, restore or force. With no end action, EndActionPending keeps
// whatever it held before.
void TBuMain::ParseCommandLine(const std::vector<std::string>& params)
{
    Switches = {};
    ::ParseCommandLine(params, Switches);
    const TStartMode mode = Switches.Mode;
    if (!Switches.TaskList.empty() && mode != TStartMode::Clean && mode != TStartMode::Restore &&
        mode != TStartMode::Force) {
        Switches.Hide = true;
    }
    if (Switches.EndAction != EndActionNone) {
        EndActionPending = true;
        EndAction = Switches.EndAction;
    }
    Quiet = Switches.Quiet;
}

// The settings are read first, so that the task folder, account, narrow mode, close delay and log
// setting from the command line override them. The first tick comes after 3000 ms for auto, 500 ms
// when hidden, else 1000 ms. beforeFirstRun marks that no tick has decided the start yet.
void TBuMain::StartUp()
{
    editor.ReadSettings(Info.SettingsFile);
    if (!Switches.TaskDir.empty()) {
        editor.SetTaskDir(ExpandPlaceholders(true, Switches.TaskDir));
    }
    editor.SetAccount(Switches.AccountName, Switches.AccountPassword);
    if (Switches.Narrow) {
        editor.SetNarrow();
    }
    if (!Switches.Hide) {
        Switches.Hide = editor.NoSplash();
    }
    if (Switches.Wait >= 0) {
        editor.SetCloseDelay(Switches.Wait);
    }
    if (Switches.Log >= 0) {
        editor.SetLogSetting(static_cast<uint32_t>(Switches.Log) | LogFromCommandLine);
    }
    if (editor.StartDelay() >= 0) {
        AutoStartDelay = editor.StartDelay();
    }
    view.ShowMainWindow(!Switches.Hide);
    Interval = Switches.Mode == TStartMode::Auto ? AutoFirstIntervalMs
               : Switches.Hide                   ? HiddenFirstIntervalMs
                                                 : SplashFirstIntervalMs;
    TimerOn = true;
    beforeFirstRun = true;
    view.SetTimer(true, Interval);
}

// Once it has stopped a batch, every later call returns true without doing anything again. It acts
// only before the first tick, and only for a batch start or a pending end action: it turns the
// timer off, reports on stderr and closes instead of running.
bool TBuMain::EndBatchBeforeItBegins()
{
    if (stoppedBeforeItBegan) {
        return true;
    }
    if (!beforeFirstRun || !(IsBatchStart(Switches) || EndActionPending)) {
        return false;
    }
    beforeFirstRun = false;
    stoppedBeforeItBegan = true;
    BatchStart = true;
    TimerOn = false;
    view.SetTimer(false, IdleIntervalMs);
    std::fprintf(stderr, "%s\n", TrDefault("The run was stopped before it began.").c_str());
    Close();
    return true;
}

// The run is decided only on a tick that is neither an animation tick nor the first auto tick.
void TBuMain::TimerTimer()
{
    if (Interval == AnimationIntervalMs) {
        // Frame cycles through 0 to 5; starting at 1, it goes 2, 3, 4, 5, 0, 1.
        Frame = (Frame + 1) % 6;
        view.SetTrayIcon(AnimationIcon());
        return;
    }
    // A start delay of 3 s must not look like the first tick again.
    if (Switches.Mode == TStartMode::Auto && Interval == AutoFirstIntervalMs && !autoDelayArmed) {
        autoDelayArmed = true;
        // AutoStartDelay is in seconds: a delay of 10 gives a second tick after 10000 ms.
        Interval = AutoStartDelay * 1000;
        view.ShowMainWindow(false);
        view.SetTimer(true, Interval);
        return;
    }
    // From here on the timer stays off at the idle interval, and BatchStart records whether this
    // start counts as a batch.
    Interval = IdleIntervalMs;
    TimerOn = false;
    view.SetTimer(false, Interval);
    beforeFirstRun = false;
    BatchStart = IsBatchStart(Switches) || EndActionPending;
    switch (Switches.Mode) {
    case TStartMode::Protocol:
        // The splash announced the batch; the log viewer (or its note) is what it shows.
        HideSplash();
        editor.ShowLogFile();
        Close();
        return;
    case TStartMode::Clean:
        RunBatch('C', [this] { editor.RunCleanUpTask(Switches.TaskList, Quiet); });
        Close();
        return;
    case TStartMode::Restore:
        RunBatch('R', [this] { editor.RunRestoreTask(Switches.TaskList, Quiet); });
        Close();
        return;
    default:
        break;
    }
    // A pending end action runs the task list like a forced start, with all tasks taken when the
    // list is empty.
    if (Switches.Mode == TStartMode::Force || EndActionPending) {
        RunTaskList(true);
        Close();
    } else if (Switches.Mode == TStartMode::Auto) {
        InTray = true;
        bool done = false;
        {
            TRunScope scope(runDepth);
            // RunAutoTasks reports whether nothing is left to wait for; only then does the program
            // close at once.
            done = editor.RunAutoTasks(Switches.TaskList, ReasonAutoStart, Switches.Speed, false);
        }
        if (done) {
            Close();
        } else if (NoDisplay) {
            // Nobody could reach or end a program waiting in a tray nobody sees.
            MessageDialog(ProductName, TrDefault("Without a display Tessaro does not wait for the tasks due later."),
                          TMsgDlgType::Warning, MbOk);
            Close();
        } else {
            ShowTrayIcon({}, ProductName);
            TrayWait = true;
        }
        // Requests that came in during the auto run were deferred and are handled now.
        RunDeferredRequests();
    } else {
        InteractiveStart();
    }
}

// The 200 ms interval makes each tick advance the tray icon's frame for the letter until the run
// returns; then the timer goes back to idle.
void TBuMain::RunBatch(char letter, const std::function<void()>& run)
{
    Frame = 1;
    AnimationLetter = letter;
    Interval = AnimationIntervalMs;
    TimerOn = true;
    view.SetTimer(true, Interval);
    ShowTrayIcon(AnimationIcon(), ProductName);
    // The splash says the batch starts: once it runs, its progress window speaks (a backup
    // run hides the splash itself, restore and clean-up do not).
    HideSplash();
    {
        TRunScope scope(runDepth);
        run();
    }
    Interval = IdleIntervalMs;
    TimerOn = false;
    view.SetTimer(false, Interval);
}

void TBuMain::RunTaskList(bool allByDefault)
{
    std::string list = Switches.TaskList;
    if (list.empty() && allByDefault) {
        // "#" selects every task, as the tray menu's "all" item does.
        list = "#";
    }
    RunBatch('B', [&] { editor.RunAutoTasks(list, ReasonRunNow, Switches.Speed, Quiet); });
}

// A start flag to run here starts without asking; a task list asks through the start dialog;
// otherwise the editor opens. Any other answer closes the program.
void TBuMain::InteractiveStart()
{
    view.ShowMainWindow(false);
    int answer = StartNoteEdit;
    if (StartFlags & StartFlagRunHere) {
        answer = StartNoteStart;
    } else if (!Switches.TaskList.empty()) {
        answer = editor.ShowStartDialog(Info.WindowTitle, editor.ExpandTaskName(Switches.TaskList));
    }
    if (answer == StartNoteEdit) {
        InTray = false;
        editor.RunAutoTasks(Switches.TaskList, ReasonEditor, Switches.Speed, false);
        EndInteractive();
    } else if (answer == StartNoteStart) {
        RunTaskList(false);
        Close();
    } else {
        Close();
    }
}

void TBuMain::StartAnimation(char letter)
{
    Interval = AnimationIntervalMs;
    TimerOn = true;
    view.SetTimer(true, Interval);
    Frame = 1;
    AnimationLetter = letter;
    // Quiet makes a tray click toggle the progress window and keeps the tray menu and view blocked
    // while the animation runs.
    Quiet = true;
    view.SetTrayIcon(AnimationIcon());
}

void TBuMain::StopAnimation()
{
    TimerOn = false;
    Interval = IdleIntervalMs;
    view.SetTimer(false, Interval);
    Quiet = false;
    view.SetTrayIcon({});
}

std::string TBuMain::AnimationIcon() const
{
    // For letter 'B' and frame 3 this gives "BM3".
    return std::string(1, AnimationLetter) + "M" + std::to_string(Frame);
}

std::string TBuMain::StartupShortcut() const
{
    const std::string startup = GetSpecialFolder(CSIDL_STARTUP);
    // Empty when the startup folder is unknown; EndInteractive then leaves the shortcut alone.
    return startup.empty() ? std::string() : AddPathDelimiter(startup) + Info.BaseName + ".lnk";
}

// The existing startup shortcut's target is removed and made again only when an auto start is
// needed, so turning auto start off removes it. The Disable switch leaves it untouched. Staying in
// the tray switches the mode to auto, so that later ticks and requests treat the program as
// waiting.
void TBuMain::EndInteractive()
{
    const TAutoFlags flags = editor.AutoFlags();
    const std::string link = StartupShortcut();
    if (!Switches.Disable && !link.empty()) {
        const std::string file = ShellLinkFileName(link);
        if (Platform::FileExists(file)) {
            Platform::DeleteFile(file);
        }
        if (flags.AutoStartNeeded) {
            // The running program file: the installed one, or the build's when run from there.
            CreateShellLink(link, Info.ProgramFile, "-auto", Info.ProfileDir, Info.WindowTitle,
                            {ProductName, Platform::ProgramIconName()});
        }
    }
    if (flags.StayInTray) {
        InTray = true;
        editor.StartSchedulerTimer();
        Switches.Mode = TStartMode::Auto;
        ShowTrayIcon({}, Info.WindowTitle);
        TrayWait = true;
    } else {
        Close();
    }
}

void TBuMain::ShowTrayIcon(const std::string& icon, const std::string& tip)
{
    TrayIconShown = true;
    // Reset here; MinimizeToTray sets it only when no icon was shown before, so RestoreFromTray
    // removes only the icon the minimise added.
    TrayIconForMinimize = false;
    if (view.TrayAvailable()) {
        view.AddTrayIcon(icon, tip);
        return;
    }
    // Without a tray a waiting program would have nothing on screen to reach or quit it.
    MenuWindow = true;
    view.ShowMenuWindow(icon, tip);
}

void TBuMain::MinimizeToTray()
{
    InTray = true;
    MinimizedRun = true;
    const bool iconBefore = TrayIconShown;
    ShowTrayIcon({}, ProductName);
    TrayIconForMinimize = !iconBefore;
}

void TBuMain::RestoreFromTray()
{
    InTray = false;
    MinimizedRun = false;
    // An icon the program waits with (TrayWait) stays even when the minimise added it.
    if (TrayIconForMinimize && !TrayWait) {
        TrayIconForMinimize = false;
        TrayIconShown = false;
        view.RemoveTrayIcon();
    }
}

void TBuMain::HideSplash()
{
    if (!MenuWindow) {
        view.ShowMainWindow(false);
    }
}

bool TBuMain::TrayMenuAllowed() const
{
    return TrayViewAllowed() && !editor.Visible();
}

bool TBuMain::TrayViewAllowed() const
{
    return !Quiet && !Busy && !EndActionPending && !MinimizedRun;
}

void TBuMain::TrayMessage(int mouseMessage)
{
    if (mouseMessage != TrayLeftButtonDown && mouseMessage != TrayRightButtonDown) {
        return;
    }
    // The order matters: a quiet run, then a minimised run, then a busy run or pending end action
    // take the click before the hint or the menu.
    if (Quiet) {
        view.ToggleProgressWindow();
    } else if (MinimizedRun) {
        // The run goes on (or waits, paused) in the windows the Minimise took away.
        RestoreFromTray();
        view.RestoreRunWindows();
    } else if (Busy || EndActionPending) {
        // What the run (or the window the menu opened) waits in.
        view.BringApplicationToFront();
    } else if (mouseMessage == TrayLeftButtonDown) {
        BackupHintClick();
    } else {
        // Also beside the editor: the icon answers, and what cannot run now is greyed out.
        view.PopupTrayMenu();
    }
}

void TBuMain::BackupHintClick()
{
    // Not modal: a scheduled run that starts while the note is open must not wait for it. The
    // program comes to the front first, so that the note is in front of it with the focus: an
    // Escape meant for the note must not reach the editor.
    view.BringApplicationToFront();
    InfoNote({}, Info.WindowTitle + "\r\r" + editor.AutoTaskInfoText());
}

// The "all" item is added before the first named slot only, so an empty result means no slot is
// named. The caption number is hex and the selector decimal: slot index 10 gives "&b " and "#11".
std::vector<TTaskMenuItem> TBuMain::TaskMenuItems() const
{
    std::vector<TTaskMenuItem> items;
    const TAutoTaskSlots& slots = editor.AutoTasks();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].Free() || slots[i].DisplayName.empty()) {
            continue;
        }
        if (items.empty()) {
            items.push_back({"itmAll", TrDefault("&all"), "#"});
        }
        char caption[32];
        std::snprintf(caption, sizeof caption, "&%x ", static_cast<unsigned>(i + 1));
        const std::string number = std::to_string(i + 1);
        items.push_back({"itmAuto" + number, caption + slots[i].DisplayName, "#" + number});
    }
    return items;
}

void TBuMain::TessaroClick()
{
    if (editor.Visible()) {
        editor.ShowModal(); // brings the open editor to the front
        return;
    }
    InTray = false;
    TrayWait = false;
    editor.ShowModal();
    EndInteractive();
}

// Busy blocks the tray menu and view during run and after; requests deferred meanwhile are
// replayed once Busy is cleared.
void TBuMain::RunFromTray(const std::function<void()>& run, const std::function<void()>& after)
{
    Busy = true;
    {
        TRunScope scope(runDepth);
        run();
    }
    if (after) {
        after();
    }
    Busy = false;
    RunDeferredRequests();
}

void TBuMain::SofortStartenClick(const std::string& selector)
{
    RunFromTray([&] { editor.RunAutoTasks(selector, ReasonRunNow, Switches.Speed, false); },
                [this] { editor.LoadCurrentTask(); });
}

void TBuMain::RestoreClick()
{
    RunFromTray([this] { editor.RestoreClick(); });
}

void TBuMain::CleanupClick()
{
    RunFromTray([this] { editor.DeleteFilesClick(); });
}

void TBuMain::ProtokollClick()
{
    editor.ShowLogFile();
}

void TBuMain::VersionClick()
{
    ShowVersionInfo();
}

void TBuMain::StopSofortClick()
{
    Close();
}

void TBuMain::ShutdownClick(int action)
{
    EndActionPending = true;
    EndAction = action;
    Close();
}

// When an end-of-session run is configured, QueryEndSession returns false and AppIdle runs it, and
// Destroy then ends the session. Otherwise the session ends here; on success the pending flag is
// cleared so that Destroy does not end it a second time.
void TBuMain::BackupShutdownClick(int action)
{
    EndActionPending = true;
    EndAction = action;
    // We end the session ourselves, so we ask ourselves first, as the session would.
    if (QueryEndSession(false)) {
        if (ExitWindows()) {
            EndActionPending = false;
            Close();
        }
    }
}

std::string TBuMain::VersionInfoText() const
{
    return Info.ProductText + " (Vers. " + Info.Version.FileVersion + ") - " + Info.ProgramDate;
}

void TBuMain::ShowVersionInfo()
{
    MessageDialog(Info.WindowTitle, VersionInfoText(), TMsgDlgType::Information, MbOk);
}

bool TBuMain::RunInProgress() const
{
    return runDepth > 0 || EndOfSessionRunning;
}

// Requests are deferred during a run or an end-of-session run, and handled in the order they came.
void TBuMain::HandleRequest(const TInstanceRequest& request)
{
    if (RunInProgress()) {
        deferred.push_back(request);
        return;
    }
    switch (request.Kind) {
    case TInstanceRequestKind::HandOver:
        CopyDataReceived(request.TaskName);
        break;
    case TInstanceRequestKind::Activate:
        // The menu window stands for the tray icon: a second start opens the editor as there.
        if (view.MainWindowVisible() && !MenuWindow) {
            view.RaiseMainWindow();
        } else {
            ActivateMessage({});
        }
        break;
    case TInstanceRequestKind::Close:
        Close();
        break;
    }
}

void TBuMain::RunDeferredRequests()
{
    while (!deferred.empty() && !RunInProgress() && !Closing) {
        // Copied before the erase, since HandleRequest may close or run tasks; Closing ends the
        // replay.
        const TInstanceRequest request = deferred.front();
        deferred.erase(deferred.begin());
        HandleRequest(request);
    }
}

void TBuMain::CopyDataReceived(const std::string& taskName)
{
    editor.RunAutoTasks(taskName, ReasonHandOver, Switches.Speed, false);
}

void TBuMain::ActivateMessage(const std::string& text)
{
    InTray = false;
    if (!editor.Visible()) {
        editor.RunAutoTasks(text, ReasonEditor, Switches.Speed, false);
        EndInteractive();
    }
}

// Returns true to let the session end when no end-of-session run is configured or it has already
// run. Otherwise it holds the session, fixes the end action, and leaves the run to AppIdle; while
// that is pending or running, every call returns false.
bool TBuMain::QueryEndSession(bool logoff)
{
    if (EndOfSessionRunning || EndOfSessionPending) {
        return false;
    }
    if (!editor.AutoFlags().EndOfSessionRun || EndOfSessionDone) {
        return true;
    }
    EndOfSessionPending = true;
    // An action chosen on the command line or in the tray menu stays.
    if (!EndActionPending || EndAction == EndActionNone) {
        EndAction = logoff ? EndActionLogoff : editor.ConfiguredEndAction();
    }
    EndActionPending = true;
    return false;
}

// True when an end-of-session run was scheduled. If no action had been chosen before, the pending
// flag is cleared so that Destroy does not end the shutdown that is already under way a second
// time.
bool TBuMain::ShutdownStarted()
{
    if (EndOfSessionPending || EndOfSessionRunning) {
        return false;
    }
    const bool actionChosen = EndActionPending;
    if (QueryEndSession(false)) {
        return false;
    }
    if (!actionChosen) {
        EndActionPending = false;
    }
    return true;
}

// The settings are written and the tray or shortcut state is settled before the run;
// EndOfSessionDone then lets the next QueryEndSession return true.
void TBuMain::AppIdle()
{
    if (!EndOfSessionPending) {
        return;
    }
    EndOfSessionPending = false;
    EndOfSessionRunning = true;
    editor.WriteSettings();
    EndInteractive();
    editor.RunAutoTasks(Switches.TaskList, ReasonEndOfSession, Switches.Speed, Quiet);
    EndOfSessionRunning = false;
    EndOfSessionDone = true;
    Close();
}

void TBuMain::Destroy()
{
    if (EndActionPending) {
        // Cleared before the call, so that a repeated Destroy does not end the session twice.
        EndActionPending = false;
        ExitWindows();
    }
}

bool TBuMain::ExitWindows()
{
    // EWX_FORCEIFHUNG is added so that programs that do not answer cannot hold up the end.
    const bool ended = SessionControl().EndSession(EndActionFlags(EndAction) | EWX_FORCEIFHUNG, PlannedShutdownReason);
    if (!ended) {
        MessageDialog(Info.WindowTitle, TrDefault("No shutdown or logoff possible!"), TMsgDlgType::Error, MbOk);
    }
    return ended;
}

void TBuMain::Close()
{
    // Later calls do nothing, so CloseProgram is reached once however many paths call Close.
    if (Closing) {
        return;
    }
    Closing = true;
    view.CloseProgram();
}
