#pragma once
#include "editor/lexerrules.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace qv {

// A catalog boolean read as text: ticked unless it reads false ("f" or "false", any case), so
// an empty (NULL) value ticks the box too.
bool CatalogFlag(const QString &text);

class PgQuery;
class TframeDependencies;
class TframeecSQL;

// Opens a catalog statement on the main connection with its `:name` parameters bound (an
// empty value is NULL); a failure throws PgError, for the window's handler to show.
std::unique_ptr<PgQuery> OpenCatalogQuery(const QString &sql, const QList<QPair<QString, QString>> &params,
                                          bool oidAsInt = false);

// Both grids of a dependencies frame get the font charset of the main connection's editor
// charset.
void ApplyDependencyCharset(TframeDependencies *frame);
// Loads the frame for the object when either of its grids has no rows.
void LoadDependenciesWhileEmpty(TframeDependencies *frame, const QString &schema, const QString &name,
                                const QString &oid);

// A read-only DDL memo named fraSQL with the light popup menu.
TframeecSQL *NewSourceFrame(QWidget *parent, lexer::RuleSetId ruleSet);
// A dependencies frame named fraRef.
TframeDependencies *NewDependenciesFrame(QWidget *parent);
// The "&Source" page (named tabSource) holding a read-only PL/pgSQL memo, added to `pages`.
TframeecSQL *AddSourcePage(QTabWidget *pages);

// The shape of the modal property windows (index, sequence, tablespace, user): a "&General"
// page with a "General information" group of read-only fields and check boxes, a "&Source"
// page with read-only DDL and, when asked for, a "&Dependencies" page; a "&Close" button.
// Everything is filled once, when the window is first shown (FormShow).
class TformObjectDialog : public QDialog {
    Q_OBJECT
public:
    // `pageControlName`: the page control's object name; `heading`: the group's heading.
    TformObjectDialog(QWidget *parent, const QString &pageControlName, const QString &heading, bool withDependencies);

    QString DObjName() const { return m_objName; }
    void setDObjName(const QString &name) { m_objName = name; }
    QString DSchema() const { return m_schema; }
    void setDSchema(const QString &schema) { m_schema = schema; }

    QTabWidget *pageControl() const { return m_pages; }
    QWidget *tabGeneral = nullptr;
    QLabel *cxlaHeading = nullptr;
    TframeecSQL *fraSQL = nullptr;
    TframeDependencies *fraRef = nullptr;   // nullptr without a dependencies page
    QPushButton *btnCancel = nullptr;

    // Fills the window (once; showing it calls this).
    void FormShow();
    void btnCancelClick();

    // The memo's text.
    QString sourceText() const;

protected:
    void showEvent(QShowEvent *event) override;

    // The window's own load, run guarded by FormShow.
    virtual void load() = 0;

    QLineEdit *addField(const QString &caption, const QString &objectName);
    QCheckBox *addCheck(const QString &caption, const QString &objectName);
    // Clears the memo and sets its text.
    void setSourceText(const QString &text);
    void applyDependencyCharset() { ApplyDependencyCharset(fraRef); }
    // The dependencies page's handler: loads the frame while either grid is empty.
    void loadDependencies(const QString &oid);

private:
    QTabWidget *m_pages;
    QGridLayout *m_fields;
    int m_checkRow = 0;
    bool m_loaded = false;
    QString m_objName, m_schema;
};

} // namespace qv
