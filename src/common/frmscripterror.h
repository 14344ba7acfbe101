#pragma once
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QTextEdit;

namespace qv {

// Modal results of the "Script error" dialog.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5 };

// The "Script error" dialog shown while a script runs: "&Continue" (mrIgnore), "&Ignore all"
// (mrOk), "&Terminate" (mrAbort); closing the window gives mrCancel.
class TformScriptError : public QDialog {
    Q_OBJECT
public:
    explicit TformScriptError(QWidget *parent = nullptr);

    void setDError(const QString &message);    // the message with the error icon
    // 0 warning, 1 error, 2 information, 3 question; any other kind leaves the icon as it is.
    void SetMessageIcon(int kind);

    QLabel *imgType;
    QGroupBox *GroupBox1;
    QTextEdit *memoError;
    QPushButton *btnContinue;
    QPushButton *btnIgnore;
    QPushButton *btnTerminate;

public slots:
    void reject() override;   // closing the window: mrCancel
};

// Shows the "Script error" dialog and returns "&Continue" mrIgnore, "&Ignore all" mrOk,
// "&Terminate" mrAbort, closing the window mrCancel. User-interface thread only (throws
// std::logic_error elsewhere): a worker asks through its run's waitOnWindow().
int ShowScriptErrorDialog(const QString &message);

} // namespace qv
