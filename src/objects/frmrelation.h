#pragma once
#include "objectidentity.h"
#include <QString>
#include <QWidget>
#include <initializer_list>

class QTabWidget;

namespace qv {

class TframeCxdbgrid;
class TframeCxGrid;
class TframeDependencies;
class TframeecSQL;

// The statements of the relation pages; each binds the relation's oid as :oid.
QString RelationColumnsSQL();
QString RelationIndexesSQL();
QString RelationConstraintsSQL();   // check constraints only
QString RelationRulesSQL();
QString RelationTriggersSQL();

// Fills a grid page: the statement run with :oid bound to `oid` (NULL when empty), result
// column i into grid column i. A failing statement is reported by the query tier in a
// message box and leaves the grid without rows.
void FillRelationPage(TframeCxGrid *grid, const QString &sql, const QString &oid);

// Sets the editor charset of the main window on the grids.
void ApplyEditorCharsetTo(std::initializer_list<TframeCxGrid *> grids);

// What the table and view windows share: the relation shown (schema, name, oid) in a
// maximised window of tab pages, the first holding its rows; the other pages are read-only
// and filled when first looked at. The window is freed when closed.
class TformRelation : public QWidget, public TObjectIdentity {
    Q_OBJECT
protected:
    TformRelation(QWidget *Owner, const QString &objectName);

    // The tab widget filling the window.
    QTabWidget *createTabs(const QString &objectName);
    // The data page; its query is closed with the window.
    TframeCxdbgrid *createDataPage(QWidget *parent, const QString &objectName);
    static TframeCxGrid *newGridPage(QWidget *parent, const QString &objectName);
    struct GridColumn {
        const char *caption;
        int width;
    };
    static void addGridColumns(TframeCxGrid *grid, std::initializer_list<GridColumn> columns);
    // The grids of the columns and rules pages get their columns.
    static void addColumnsPageColumns(TframeCxGrid *grid);
    static void addRulesPageColumns(TframeCxGrid *grid);

    // Titles the window schema.name, keeps the names, opens the data page, keeps `oid` (or,
    // when empty, finds the oid of the relation of kind `relkind`, "r" or "v") and makes the
    // grid pages' columns.
    void showRelation(const QString &InSQL, const QString &schema, const QString &name, const QString &relkind,
                      const QString &oid);
    virtual void openData(const QString &InSQL) = 0;
    virtual void createGridColumns() = 0;

    // A page filled at its first visit: nothing happens when it already shows something.
    void fillGridPageOnce(TframeCxGrid *grid, const QString &sql);
    void fillSourcePageOnce(TframeecSQL *source, const QString &objectType);

    void closeEvent(QCloseEvent *event) override;   // FormClose

private:
    TframeCxdbgrid *m_dataPage = nullptr;
};

} // namespace qv
