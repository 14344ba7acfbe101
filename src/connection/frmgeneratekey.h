#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qv {

// "SSH generate key": generates a key pair into the key store (as name + "_pub") and writes
// its public part to the "Certificates path " folder as name + "_pub.pub".
class Tformgeneratekey : public QDialog {
    Q_OBJECT
public:
    explicit Tformgeneratekey(QWidget *parent = nullptr);

    void setKeyname(const QString &name);
    bool Keystate = false;

    QLineEdit *cxedtKeyname;
    QComboBox *cxcoboAlgorithm, *cxcoboBitCount;
    QCheckBox *cxchkAdditional;
    QLineEdit *cxeditPassword;
    QComboBox *cxcoboCipher, *cxcoboKeyFormat;
    QLineEdit *cxeditComment;

    // The folder the public part is written to (with a trailing "/").
    static QString publicKeyFolder();

    void cxbtnokClick();
    void cxbtnCancelClick();
    void cxchkAdditionalChange();
    bool GenerateKey();
};

} // namespace qv
