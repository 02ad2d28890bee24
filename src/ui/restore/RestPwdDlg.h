#pragma once

#include "restore/Restore.h"

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the password of encrypted backup files, with an optional Skip button and one that
// gives the file back as it is.
class TRestorePwdDialog : public QDialog, public IRestorePrompts
{
    Q_OBJECT
public:
    explicit TRestorePwdDialog(QWidget* parent = nullptr);

    // MrOk, MrYes (Skip), MrAsItIs (each only when shown) or MrCancel; on OK the password is
    // the field's text.
    int Execute(const std::string& caption, const std::string& prompt, bool showSkip, std::string& password,
                bool showAsItIs = false);
    int AskPassword(const std::string& caption, const std::string& prompt, bool offerAsItIs,
                    std::string& password) override;

    QLabel* lblPrompt = nullptr;
    QLineEdit* edtPwd = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnAsItIs = nullptr;
    QPushButton* CancelBtn = nullptr;
};
