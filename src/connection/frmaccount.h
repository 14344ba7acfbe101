#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace qv {

// The two charset lists of the connection manager and the account dialog (items exact:
// several client encodings end in a blank that reaches the connection as it is).
const QStringList &clientCharsetItems();
const QStringList &editorCharsetItems();

// "Account": adds (DWinStatus false) or edits (true) one stored account.
class TformAccount : public QDialog {
    Q_OBJECT
public:
    explicit TformAccount(QWidget *parent = nullptr);

    bool DWinStatus = false;
    // Edit mode: the name the account had when the dialog opened.
    QString OriginalName;

    QLineEdit *edConectName, *edLogin, *edPassword, *edServer, *edDatabase, *edSchema;
    QSpinBox *edport;
    QComboBox *cxedComboCharSet, *cxedcoboEditorCharset;
    QCheckBox *chktunnel;
    QLineEdit *edSSHServer, *edSSHUsername, *edSSHPass;
    QSpinBox *edSSHPort;
    QComboBox *coboKeys;

    void btnAddClick();
    void btnCloseClick();
    bool SaveNewAccount();
    bool SaveEditedAccount();

private:
    void saveFields();
};

} // namespace qv
