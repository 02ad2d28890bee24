#pragma once

// The accept/cancel button row that every small dialog ends with, and the windows that
// start runs, where Enter presses no button.

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>

// Two buttons wired to accept and reject; the accept button is the default. Dialogs with a close
// check override accept().
inline QDialogButtonBox* AcceptCancelButtons(QDialog* dialog, const QString& acceptText, const QString& cancelText)
{
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(acceptText, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// For windows whose buttons start runs: Enter in a field or a list stays there and presses no
// button (none is the default, none becomes it when focused); Space presses the focused one.
// To be called once the window's buttons are made.
inline void LetEnterPressNoButton(QDialog& window)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->window() == &window) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }
}
