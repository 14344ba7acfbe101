#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace qv {

// The page that the Error Manager's "&Send" opens.
inline const QString kSupportPageUrl = QStringLiteral("https://quenvale.example.org/forum");

// The "Error Manager": the message, and a collapsible details part with system information
// and the stack of the last exception; the report can be copied (Copy button or Ctrl+C).
class TExceptionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TExceptionDialog(QWidget *parent = nullptr);

    void setDerror(const QString &message);
    bool DetailsVisible() const { return m_detailsVisible; }
    void setDetailsVisible(bool visible);
    QString ReportAsText() const;
    void CopyReportToClipboard();

    // The separator line of the details: SeparatorChar() repeated ReportWidth() times.
    virtual int ReportWidth() const { return 78; }
    virtual QString SeparatorChar() const { return QStringLiteral("-"); }

    // Builds the details (called when the dialog is first shown).
    void CreateDetailsReport();

    // The stack shown under "Stack list : " (taken when the dialog is created).
    QStringList exceptionStack() const { return m_stack; }

    QPlainTextEdit *TextLabel;
    QPushButton *OkBtn;
    QPushButton *SendBtn;
    QPushButton *Button1;
    QPushButton *DetailsBtn;
    QFrame *BevelDetails;
    QPlainTextEdit *DetailsMemo;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void AfterDetails();
    void UpdateMessageScrollBars();
    void layoutControls();
    void DetailsBtnClick();
    void SendBtnClick();
    bool handleCopyKey(QKeyEvent *event);

    bool m_detailsVisible = false;
    bool m_reportCreated = false;
    int m_fullClientHeight = 0;
    int m_collapsedHeight = 0;
    QStringList m_stack;
};

// Shows the modal "Error Manager" dialog with the message (the program's standard way to
// report a failure). Goes through the prompt interface, so tests can answer it. Called on a
// worker thread, it hands the message to the user-interface thread and returns at once.
void ShowErrorDialog(const QString &message);

} // namespace qv
