/*
 * Tests for the history widgets. THistoryMenu lists recent entries after a menu's fixed items,
 * numbers them with access keys, and reports a pick through OnSelect and CurrentItem.
 * THistoryCombo adds entries newest first, reads them from an ini section, and writes them back
 * when it is destroyed. The menu tests trigger actions directly, and the combo tests read and
 * write an ini file in a temporary folder. The last test shows a real window, so focus, Tab and
 * the completer popup behave as they do for a user.
 */
#include "foundation/History.h"
#include "ui/foundation/HistoryCombo.h"
#include "ui/foundation/HistoryMenu.h"

#include "TempFolder.h"
#include "ui/PressKey.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(HistoryMenu, EntriesFollowTheFixedItemsAndSelect)
{
    QMenu menu;
    menu.addAction("Open");
    QMenu second;
    THistoryMenu history;
    history.SetMenu(&menu);
    history.SetSecondMenu(&second);
    std::string chosen;
    history.OnSelect = [&](THistoryList&, const std::string& item) { chosen = item; };
    // Entries are added oldest first, so file10 is the newest and heads the list as "&1" at index
    // 2. The tenth entry, file1, gets "&a" as its key, after the nine digits.
    for (int i = 1; i <= 10; ++i) {
        history.AddItem("file" + std::to_string(i));
    }
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 12); // Open, separator, ten entries
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "&1 file10");
    EXPECT_EQ(actions[11]->text(), "&a file1");
    // The second menu is expected to hold twelve actions too, though nothing was added to it
    // directly; a pick in either menu goes through the same OnSelect.
    ASSERT_EQ(second.actions().size(), 12);

    actions[11]->trigger();
    EXPECT_EQ(chosen, "file1");
    second.actions()[2]->trigger();
    EXPECT_EQ(chosen, "file10");

    // Removing the newest entry renumbers the rest: file9 moves up to "&1" and the menu drops from
    // twelve actions to eleven.
    history.RemoveItem("file10");
    EXPECT_EQ(menu.actions().size(), 11);
    EXPECT_EQ(menu.actions()[2]->text(), "&1 file9");
}

TEST(HistoryMenu, RadioItemsRememberTheCheckedEntry)
{
    QMenu menu;
    THistoryMenu history;
    history.RadioItems = true;
    history.SetMenu(&menu);
    history.OnSelect = [](THistoryList&, const std::string&) {};
    history.AddItem("a");
    history.AddItem("b");
    // After adding a and then b, the order is "&1 b", "&2 a", so index 1 is a. Adding c pushes a
    // to index 2, and the check mark must move with a, not stay at the position.
    menu.actions()[1]->trigger(); // "&2 a"
    history.AddItem("c");
    EXPECT_EQ(history.CurrentItem, "a");
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());
}

TEST(HistoryCombo, LoadsAddsOnLeavingAndSavesWhenDestroyed)
{
    TTempFolder dir;
    const std::string file = dir.Win("s.ini");
    {
        THistoryCombo combo;
        combo.LoadHistory(file, "Folders");
        combo.SetText("C:\\data");
        // AddItem puts each new entry at index 0, so "C:\\older" ends up ahead of "C:\\data". The
        // edit text keeps what SetText gave it.
        combo.AddItem(combo.Text());
        combo.AddItem("C:\\older");
        EXPECT_EQ(combo.count(), 2);
        EXPECT_EQ(combo.itemText(0), "C:\\older");
        EXPECT_EQ(combo.Text(), "C:\\data");
    }
    EXPECT_EQ(ReadIniString(file, "Folders", "History0"), "C:\\older");
    THistoryCombo combo;
    combo.IniFileName = file;
    combo.IniSection = "Folders";
    // Setting IniFileName and IniSection and then calling Loaded() reads the same history back as
    // LoadHistory did.
    combo.Loaded();
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "C:\\data");
}

TEST(HistoryCombo, WithoutIniPlaceNothingIsWritten)
{
    TTempFolder dir;
    {
        THistoryCombo combo;
        combo.IniFileName = dir.Win("s.ini");
        // IniSection is never set here; the checks below expect the History0 key to be absent and
        // the file to stay empty.
        combo.Loaded();
        combo.AddItem("x");
    }
    EXPECT_EQ(ReadIniString(dir.Win("s.ini"), "", "History0", "none"), "none");
    EXPECT_TRUE(dir.ReadHostFile("s.ini").empty());
}

namespace {

// A window with a history field and a field after it, shown and active, so that Tab leaves.
struct THistoryWindow
{
    QWidget window;
    THistoryCombo* combo = new THistoryCombo(&window);
    QLineEdit* next = new QLineEdit(&window);
    explicit THistoryWindow(const std::vector<std::string>& history)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(combo);
        layout->addWidget(next);
        // The vector is walked in reverse because each AddItem goes to the front, which leaves
        // history[0] at index 0.
        for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
            combo->AddItem(*entry);
        }
        combo->SetText("");
        window.show();
        window.activateWindow();
        combo->setFocus();
        // Lets the show, activation and focus requests take effect before any keys are sent.
        QCoreApplication::processEvents();
    }
    QAbstractItemView* Offered() const { return combo->completer()->popup(); }
};

} // namespace

// What the user types stays as typed: entries that begin with it are offered in a popup,
// leaving the field (Tab) or Enter keeps the text; only an entry picked from the popup
// replaces it.
TEST(HistoryCombo, TypedTextIsNeverCompletedOver)
{
    THistoryWindow w({"/b/Backups/LwC/home/anna/Documents", "/b/Backups/LwC/home/anna/Music", "/c/other"});
    QTest::keyClicks(w.combo->lineEdit(), "/b/Backups");
    ASSERT_EQ(w.combo->Text(), "/b/Backups");
    EXPECT_TRUE(w.Offered()->isVisible());
    // Two entries begin with "/b/Backups"; "/c/other" does not, so it is left out of the
    // completions.
    EXPECT_EQ(w.combo->completer()->completionCount(), 2);
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(w.combo->Text(), "/b/Backups");
    EXPECT_FALSE(w.Offered()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.next);
    // Leaving the field with Tab stores the typed text as a new history entry at index 0.
    EXPECT_EQ(w.combo->itemText(0), "/b/Backups") << "left: the typed text heads the history";

    // Enter keeps the text too; so does a text that differs from an entry only in case.
    w.combo->setFocus();
    w.combo->lineEdit()->clear();
    // "/C/Other" differs from the entry "/c/other" only in case, and must still not be replaced by
    // it.
    QTest::keyClicks(w.combo->lineEdit(), "/C/Other");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(w.combo->Text(), "/C/Other");
    w.next->setFocus();
    EXPECT_EQ(w.combo->Text(), "/C/Other");

    // Picked from the popup: the entry.
    w.combo->setFocus();
    w.combo->lineEdit()->clear();
    QTest::keyClicks(w.combo->lineEdit(), "/b/Backups/LwC/home/anna/M");
    ASSERT_TRUE(w.Offered()->isVisible());
    // Only the Music entry begins with ".../M", so Down highlights it and Return takes it.
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Return);
    EXPECT_EQ(w.combo->Text(), "/b/Backups/LwC/home/anna/Music");
}
