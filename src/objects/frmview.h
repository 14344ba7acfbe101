#pragma once
#include "frmrelation.h"

class QTabWidget;

namespace qv {

class PgConnection;

// The property window of one view: its rows, columns, DDL, dependencies and rules; every
// page but the data page is read-only and filled when first looked at.
class TformView : public TformRelation {
    Q_OBJECT
public:
    enum Page { pgData, pgColumns, pgSource, pgDependencies, pgRules };

    // `InSQL` is the data page's statement; a failure to open it throws (no window).
    // `inDObjectType` and `inDatabase` are not used: every statement runs on the main connection.
    // `Iniod` is the view's oid (empty: found by its names).
    TformView(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
              const QString &inDObject, PgConnection *inDatabase, const QString &Iniod = QString());
    ~TformView() override;

    QTabWidget *cxpacoView;
    TframeCxdbgrid *fradata;
    TframeCxGrid *fraColumns;
    TframeecSQL *fraSQL;
    TframeDependencies *fraRef;
    TframeCxGrid *fraRules;

    void FormCreate();
    void cxpacoViewChange();

private:
    void createPages();
    void openData(const QString &InSQL) override;
    void createGridColumns() override;
};

} // namespace qv
