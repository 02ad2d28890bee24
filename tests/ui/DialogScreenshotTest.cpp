/*
 * Opens each common dialog of the program in turn and has it pictured and checked while it is
 * open. Each modal call blocks in its own event loop, so GrabModal runs just before it and queues
 * a timer that fires inside that loop. The timer checks the active modal widget and rejects it,
 * which lets the call return so the next dialog can start. The help window is not modal, so it is
 * pictured directly once the HTML help is loaded, on the page for the run's LANGUAGE.
 */
#include "TempFolder.h"
#include "foundation/HtmlHelp.h"
#include "foundation/Translate.h"
#include "shell/StartUp.h"
#include "tasks/BackupRun.h"
#include "ui/Pictures.h"
#include "ui/foundation/HelpWindow.h"
#include "ui/foundation/InputDialogs.h"
#include "ui/foundation/LogonDialog.h"
#include "ui/foundation/OutputWindow.h"
#include "ui/foundation/PageDialogs.h"
#include "ui/foundation/PasswordDialogs.h"
#include "ui/foundation/SelectFromListDialog.h"
#include "ui/foundation/ShellDirDialog.h"
#include "ui/foundation/ShowtextDialog.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

// The common dialogs, checked and pictured as ui/Pictures.h says.

namespace {

// Checks and pictures the modal dialog once it is open, then closes it.
void GrabModal(const std::string& name)
{
    // The timer fires after 300 ms, within the event loop of the dialog opened just after this
    // call.
    QTimer::singleShot(300, [name] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            CheckPicture(*modal, name);
            // Rejecting ends the dialog's modal loop, so the blocking call in the test returns and
            // the next dialog can be opened.
            static_cast<QDialog*>(modal)->reject();
        } else {
            ADD_FAILURE() << name << " did not open";
        }
    });
}

} // namespace

TEST(Screenshots, CommonDialogs)
{
    TTempFolder dir;
    // The log holds a heading line that starts with the window title and an error line indented
    // like the Error tag at 549, so the viewer has both kinds of line to show.
    dir.WriteHostFile("backup.log",
                      ThisProgramInfo().WindowTitle +
                          " Data backup\n      Copy: C:\\data\\a.txt\n    *** Read error: C:\\data\\b.txt\n");

    std::string text = "Reports";
    std::vector<std::string> history{"Reports", "Letters"};
    GrabModal("input-text");
    // The history is passed by pointer, so the dialog works on the test's two-entry vector.
    InputText({40, 40}, "Insert", "Name:", text, &history, false, 5, {}, true);
    GrabModal("char-table");
    ShowCharTable();
    int port = 21;
    GrabModal("input-number");
    InputNumber({40, 40}, "FTP port", "Port:", port, false, 65535, 1, 5, {}, "");
    // The editor's number input with the longest title.
    int kilobytes = 256;
    GrabModal("input-number-buffer");
    // The titles and the unit go through TrDefault, so the picture shows the longest title in the
    // run's language.
    InputNumber({40, 40}, TrDefault("Copy buffer (Windows)"), TrDefault("Size of buffer:"), kilobytes, false, 4096, 0,
                4, {}, TrDefault("kByte"));
    TSelectFromListDialog list;
    std::vector<std::string> items{"Documents", "Pictures", "Music"};
    std::string selection = "Pictures";
    GrabModal("select-from-list");
    list.Execute({40, 40}, "Type lists", selection, items, 0, 1, false, true, true, "Choose a list:");
    TNewPwdDialog pwd;
    std::string password;
    GrabModal("new-password");
    // The password is empty here and is passed on unchanged to the later password and logon
    // dialogs.
    pwd.Execute(EncryptionPasswordCaption(), password, true, true, 6);
    TPasswordDialog ask;
    GrabModal("password");
    ask.Execute("FTP connection", "Password for ann at ftp.example.org:", true, password);
    TRandDialog rand;
    TPageMargins margins;
    GrabModal("margins");
    rand.Execute("", margins);
    TMemoDialog memo;
    std::string masks = "*.tmp,*.bak";
    GrabModal("memo");
    memo.Execute("Masks", "Files to leave out:", masks);
    TShellDirDialog chooser;
    std::string folder = dir.Win();
    GrabModal("folder-chooser");
    chooser.Execute("Select destination directory", false, folder, dir.Win());
    TShowtextDialog viewer;
    TShowtextTags tags;
    tags.Section = "Tessaro (";
    tags.Error = "    *** ";
    GrabModal("log-viewer");
    viewer.Execute(dir.Win("backup.log"), {40, 40}, 0, 31, 1, tags);
    TLogonDialog logon;
    std::string user = "anna";
    GrabModal("logon");
    logon.Execute("\\\\nas\\backup", user, password);
    TfrmShow output;
    // The text is appended before ShowOutput, so the window opens with it already shown.
    output.AppendText("Backing up the mail folder ...\ndone.\n");
    GrabModal("program-output");
    output.ShowOutput(0);

    // The help window, on the page of the run's language.
    ASSERT_TRUE(LoadHtmlHelp());
    const char* lang = std::getenv("LANGUAGE");
    THelpWindow help;
    // An unset or empty LANGUAGE falls back to "en".
    help.ShowPage(HelpPageFile(HtmlHelpFolder(), lang && *lang ? lang : "en", "tasks"));
    ShowPicture(help, "help-window");
}
