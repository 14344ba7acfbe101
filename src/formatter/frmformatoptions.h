#pragma once
// The "Formatter Options" dialog: shows the options file, writes it on OK.
#include "formatter/formatoptions.h"

#include <QDialog>
#include <functional>

class QAbstractButton;
class QLabel;
class QComboBox;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qv {

class TfrmFormatOptions : public QDialog {
    Q_OBJECT
public:
    // `optionsFile` is the full path of "formatter/conf-formatter.xml" under the
    // program folder; the opener hands it in. `reportError` shows a failure to the
    // user (the program passes its error dialog); without one the dialog shows the
    // message in its own bottom line.
    explicit TfrmFormatOptions(const QString &optionsFile, QWidget *parent = nullptr,
                               std::function<void(const QString &)> reportError = {});

    // The values the controls hold now, in the file's coding.
    FormatFileValues currentValues() const;

private slots:
    void tvOptionsChange(QTreeWidgetItem *node);
    void btnOkClick();
    void btnCancelClick();

private:
    void FormCreate();
    void readFile();
    void buildGeneralPage(QWidget *page);
    void buildOperatorsPage(QWidget *page);
    void buildStatementsPage(QWidget *page);

    QString path;   // the options file
    std::function<void(const QString &)> m_reportError;

    QTreeWidget *tvOptions = nullptr;
    QStackedWidget *pcOptions = nullptr;
    QWidget *FPanel = nullptr;

    QSpinBox *eTabSize = nullptr, *eRightMargin = nullptr, *eCommentMargin = nullptr,
             *eIndentSize = nullptr;
    QAbstractButton *rbUseSpaces = nullptr, *rbUseTabs = nullptr;
    QAbstractButton *cbThen = nullptr, *cbLoop = nullptr, *cbIsAs = nullptr;
    // U, L, I, N of each case group
    QAbstractButton *rbKeywords[4] = {}, *rbBuiltins[4] = {}, *rbPackages[4] = {},
                    *rbOthers[4] = {}, *rbExceptions[4] = {};
    QAbstractButton *rbVarsCompact = nullptr, *rbVarsFixed = nullptr;
    QAbstractButton *rbArgsCompact = nullptr, *rbArgsFixed = nullptr;
    QAbstractButton *rbParamsCompact = nullptr, *rbParamsFixed = nullptr;
    QAbstractButton *cbSpaceInside = nullptr, *cbSpaceBefore = nullptr;
    QAbstractButton *rbCommaTrailing = nullptr, *rbCommaLeading = nullptr,
                    *rbCommaLeadingCDM = nullptr;
    QAbstractButton *rbAssignCompact = nullptr, *rbAssignFixed = nullptr;
    QComboBox *selArgs = nullptr, *selParams = nullptr, *selFunParams = nullptr,
              *selBoolStyle = nullptr, *selBoolAlign = nullptr, *selSelectStyle = nullptr,
              *selSelectAlign = nullptr, *selOrderStyle = nullptr, *selInsertStyle = nullptr,
              *selInsertAlign = nullptr, *selIntoStyle = nullptr, *selUpdateStyle = nullptr,
              *selUpdateAlign = nullptr, *selDeleteStyle = nullptr, *selDeleteAlign = nullptr;
    QLabel *lblError = nullptr;
};

} // namespace qv
