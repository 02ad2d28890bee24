/*
 * Turns a combo box into an editable field whose drop-down list mirrors a THistoryList, with
 * case-sensitive popup completion. The list is reloaded from an INI section once a file and
 * section are known, grows with each text the field is left with, and is saved when the widget is
 * destroyed.
 */
#include "ui/foundation/HistoryCombo.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>

void MakeHistoryField(QComboBox& combo)
{
    combo.setEditable(true);
    combo.setInsertPolicy(QComboBox::NoInsert);
    // Case-sensitive also keeps the combo box from taking an entry that differs only in
    // case when the field is left.
    auto* completer = new QCompleter(combo.model(), &combo);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setCompletionColumn(combo.modelColumn());
    combo.setCompleter(completer);
}

THistoryCombo::THistoryCombo(QWidget* parent) : QComboBox(parent)
{
    MakeHistoryField(*this);
}

// Saving here means a history that was never saved explicitly still reaches the INI file; a failed
// write is ignored.
THistoryCombo::~THistoryCombo()
{
    SaveHistory();
}

void THistoryCombo::SetMaxItems(int value)
{
    history.SetMaxItems(value);
    Refresh();
}

void THistoryCombo::Loaded()
{
    if (HasIniPlace()) {
        history.LoadFromIni(IniFileName, IniSection);
        Refresh();
    }
}

void THistoryCombo::LoadHistory(const std::string& fileName, const std::string& section)
{
    IniFileName = fileName;
    IniSection = section;
    Loaded();
}

void THistoryCombo::AddItem(const std::string& text)
{
    history.AddItem(text);
    Refresh();
}

bool THistoryCombo::SaveHistory()
{
    // Without a file and section there is nothing to write, which counts as success.
    return !HasIniPlace() || history.SaveToIni(IniFileName, IniSection, EraseSection);
}

// clear() would also blank the typed text, so it is kept and put back. The blocker keeps listeners
// from seeing the intermediate clear and add changes as edits.
void THistoryCombo::Refresh()
{
    const QString text = currentText();
    const QSignalBlocker blocker(this);
    clear();
    for (const std::string& entry : history.Items()) {
        addItem(QString::fromStdString(entry));
    }
    setEditText(text);
}

void THistoryCombo::SetText(const std::string& text)
{
    setEditText(QString::fromStdString(text));
}

void THistoryCombo::focusOutEvent(QFocusEvent* event)
{
    // Opening the drop-down list takes the focus too; that is no leaving.
    if (AutoUpdate && event->reason() != Qt::PopupFocusReason) {
        AddItem(Text());
    }
    QComboBox::focusOutEvent(event);
}
