#pragma once
#include <QWidget>

class QAction;
class QMenu;
class QObject;
class QTabWidget;
class QTimer;
class QToolBar;

namespace qv {

class PgConnection;
class TacQueryBuilder;
class TframeCxdbgrid;
class TframeecSQL;
class PgQuery;

// "Advanced query builder": a visual query builder over the given connection, kept in step
// with the SQL editor frame below it; the statement runs into the data grid, is exported,
// saved to or opened from a file, and copied or pasted through the clipboard.
class Tfrmaq : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Advanced query builder");

    Tfrmaq(QWidget *Owner, int indbVersion, const QString &indbOption, const QString &inRegPath,
           const QString &indbType, QObject *inSession);
    ~Tfrmaq() override;

    bool EditorChanged = false;
    bool IsRun = false;

    QToolBar *TBToolbarColumns;
    TacQueryBuilder *acQueryBuilder;
    QTabWidget *pacoaqb;
    TframeecSQL *fraSQL;
    TframeCxdbgrid *cxGrid;
    qv::PgQuery *PgQuery;   // the grid's query, on the given connection
    QAction *actnew, *actOpen, *actSave, *actTreeSQL, *actFilter, *actExecute, *actCopyToClipboard,
        *actPasteToClipboard, *actExport, *actReload, *actLoadAllschemas, *actExpMetadataToXML;
    QAction *tbiTree;
    QMenu *tbiSyntaxProvider;
    QAction *tbiProviderPostgreSQL, *tbiProvider92, *tbiProvider89;

    QString filePath;
    bool Fdeny = false;
    int FCaseSens = 0;
    QString FRegPath, FdbType, FdbOption;
    int FdbVersion = 0;
    QObject *FSession = nullptr;

    // Handlers.
    void actnewExecute();
    void actOpenExecute();
    void actSaveExecute();
    void actTreeSQLExecute(bool on);
    void actFilterExecute();
    // Runs the text into the Data page; an edited record there is asked about first.
    void actExecuteExecute();
    void actCopyToClipboardExecute();
    void actPasteToClipboardExecute();
    void actExportExecute();
    void actReloadExecute();
    void actLoadAllschemasExecute(bool on);
    void actExpMetadataToXMLExecute();
    void tbiProviderPostgreSQLClick(QAction *item);
    void acQueryBuilderSQLError(const QString &message, int position);
    void acSQLBuilderPlainTextSQLUpdated(const QString &sql);
    // The editor's text as typed, given to the builder once typing pauses.
    void fraSQLTextChanged();
    // Chooses the syntax provider by name ("PostgreSQL", "ANSI 92", "ANSI 89").
    void ChooseSyntaxProvider(const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void buildLayout();
    void wireConnection();
    void applyOptions();
    void FormCreate();
    void handEditorTextToBuilder();
    void setEditorText(const QString &text);
    QString editorText() const;
    void executeQuery(const QString &text);

    QTimer *m_typingTimer;
    bool m_settingEditor = false;
};

} // namespace qv
