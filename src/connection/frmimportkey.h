#pragma once
#include "platform/ui/prompts.h"
#include <QDialog>

class QLineEdit;

namespace qv {

class SshKeyStore;

// The key file filter of the import and export dialogs.
extern const QString kKeyFileFilter;

// "Import private key": asks for a key file and a key name.
class TformImportKey : public QDialog {
    Q_OBJECT
public:
    explicit TformImportKey(QWidget *parent = nullptr);

    bool Keystate = false;
    QLineEdit *cxeditKey;
    QLineEdit *cxeditPath;

    void SpeedButton1Click();
    void cxbtnOkClick();
    void cxbtnCancelClick();

private:
    QString m_startFolder;
};

// The import flow of the key manager and of the connection manager's "Import client key":
// ask for the file and name, load the key, confirm its fingerprint, store it. Errors are
// shown; true when a key was stored.
bool ImportClientKey(QWidget *parent);

} // namespace qv
