#pragma once
#include "frmrelation.h"

class QTabWidget;

namespace qv {

class PgConnection;

// The property window of one table: its rows, columns, DDL, indexes, dependencies, check
// constraints, rules and triggers. Every page but the data page is read-only; each is
// filled when first looked at.
class TformTable : public TformRelation {
    Q_OBJECT
public:
    enum Page { pgData, pgColumns, pgSource, pgIndexes, pgDependencies, pgConstraints, pgRules, pgTriggers };

    // `InSQL` is the data page's statement; `inDObjectType` and `inDatabase` are not used:
    // every statement runs on the main connection. `Iniod` is the table's oid (empty: found
    // by its names).
    TformTable(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
               const QString &inDObject, PgConnection *inDatabase, const QString &Iniod = QString());
    ~TformTable() override;

    QTabWidget *cxpacoTable;
    TframeCxdbgrid *fraData;
    TframeCxGrid *fraColumns;
    TframeecSQL *fraSQL;
    TframeCxGrid *fraIndex;
    TframeDependencies *fraRef;
    TframeCxGrid *fraConstrains;
    TframeCxGrid *fraRules;
    TframeCxGrid *fraTriggers;

    void FormCreate();
    void cxpacoTableChange();

private:
    void createPages();
    void openData(const QString &InSQL) override;
    void createGridColumns() override;
};

} // namespace qv
