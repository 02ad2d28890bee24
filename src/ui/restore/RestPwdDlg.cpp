/*
 * Shows a password prompt for encrypted restore files and turns the pressed button into a dialog
 * result. The constructor wires each of the four buttons to done() with its own code. Execute
 * fills the caption, prompt and field, hides the buttons that are not offered, and filters
 * exec()'s result so that only a shown button's code reaches the caller. AskPassword serves the
 * restore prompt interface and always offers Skip.
 */
#include "ui/restore/RestPwdDlg.h"

#include "foundation/MessageDialogs.h"
#include "foundation/ShownPaths.h"
#include "ui/tasks/DialogTools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRestorePwdDialog::TRestorePwdDialog(QWidget* parent) : QDialog(parent)
{
    lblPrompt = new QLabel(this);
    lblPrompt->setWordWrap(true);
    edtPwd = new QLineEdit(this);
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPwd->setMinimumWidth(300);
    OKBtn = new QPushButton(TrQ("OK"), this);
    OKBtn->setDefault(true);
    btnSkip = new QPushButton(TrQ("&Skip"), this);
    btnAsItIs = new QPushButton(TrQ("restore &as it is"), this);
    btnAsItIs->setObjectName("btnAsItIs");
    CancelBtn = new QPushButton(TrQ("Cancel"), this);
    // Each button ends the modal loop with its own code, which exec() in Execute then returns.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(MrOk); });
    connect(btnSkip, &QPushButton::clicked, this, [this] { done(MrYes); });
    connect(btnAsItIs, &QPushButton::clicked, this, [this] { done(MrAsItIs); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(MrCancel); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(btnSkip);
    buttons->addWidget(btnAsItIs);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(edtPwd);
    layout->addLayout(buttons);
}

int TRestorePwdDialog::Execute(const std::string& caption, const std::string& prompt, bool showSkip,
                               std::string& password, bool showAsItIs)
{
    setWindowTitle(QStr(HostPathsInText(caption)));
    lblPrompt->setText(QLines(HostPathsInText(prompt)));
    // The caller's password pre-fills the field, and it is written back only on OK.
    edtPwd->setText(QStr(password));
    btnSkip->setVisible(showSkip);
    btnAsItIs->setVisible(showAsItIs);
    edtPwd->setFocus();
    const int result = exec();
    if (result == MrOk) {
        password = edtPwd->text().toStdString();
        return MrOk;
    }
    // A code from a hidden button, or any other result such as closing the window, falls through
    // to MrCancel.
    if (result == MrYes && showSkip) {
        return MrYes;
    }
    return result == MrAsItIs && showAsItIs ? MrAsItIs : MrCancel;
}

int TRestorePwdDialog::AskPassword(const std::string& caption, const std::string& prompt, bool offerAsItIs,
                                   std::string& password)
{
    return Execute(caption, prompt, true, password, offerAsItIs);
}
