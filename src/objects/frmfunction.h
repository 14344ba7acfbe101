#pragma once
#include "frmobjectsource.h"

class QLabel;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTreeWidget;

namespace qv {

class PgStoredProc;
class TGridDataSource;
class TframeCxdbgrid;

// The MDI property window of one stored function: its DDL, its dependencies, and an
// "&Execution" page that lists the function's parameters, runs the function with the values
// typed there (bound parameters, never pasted into the statement) and shows the output
// values, the return value and the returned rows.
class TformFunction : public TformObjectSource {
    Q_OBJECT
public:
    // Columns of the parameter tree (creation index; the Value column is shown last).
    enum ParamColumn { colName = 0, colDataType = 1, colType = 2, colValue = 3, colNull = 4, colSize = 5 };

    // `Iniod`: the function's oid when the opener knows it (an overloaded name then shows and
    // runs the chosen function); empty: looked up by schema and name. The connection argument
    // is not used: every statement runs on the main connection.
    TformFunction(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObject,
                  PgConnection *inDatabase, const QString &Iniod = QString());

    QTabWidget *cxPacoFunction;
    QWidget *paneExec;
    QTreeWidget *dxtrData;
    QPushButton *buExecute;
    QSplitter *cxSplitter1;
    TframeCxdbgrid *fraData;
    PgStoredProc *stprExecute;
    TGridDataSource *dasoSP;
    QStatusBar *stbaSQL;

    QString statusText(int panel) const;

    void cxPacoFunctionChange();
    void buExecuteClick();
    void fraSQLSynecSQLCaretPosChanged();
    void fraSQLSynecSQLChange();

private:
    QWidget *createExecutionPage();
    void createStatusBar();
    void setStatusText(int panel, const QString &text);
    void listParameters();
    void treeIntoParameters();
    void parametersIntoTree();
    void showResult();
    void updateCaretPanels();

    QList<QLabel *> m_panels;
};

} // namespace qv
