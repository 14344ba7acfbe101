#pragma once
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace qv {

// "Server key": shows a generated public key file and copies its text to the clipboard.
class Tformserverkey : public QDialog {
    Q_OBJECT
public:
    explicit Tformserverkey(QWidget *parent = nullptr);

    // Set KeyName first: KeyPath loads the file KeyPath + KeyName into the memo.
    void setKeyName(const QString &name);
    void setKeyPath(const QString &folder);

    void cxButton1Click();
    void cxbtnCancelClick();

private:
    QString m_keyName;
    QLineEdit *cxeditPath, *cxeditKey;
    QPlainTextEdit *cxmemoKey;
};

} // namespace qv
