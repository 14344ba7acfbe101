#pragma once
#include "objectidentity.h"
#include <QFrame>
#include <QString>

class QLabel;
class QSplitter;

namespace qv {

class TframeCxGrid;

// The kind word shown for a dependency row's kind code (exact comparison; "Unknown" for
// any code without a word).
QString DependencyKindWord(const QString &kindCode);

// The objects that depend on one object (upper grid, "Depend on :") and the objects it
// depends on (lower grid, "On depend :"), read from pg_depend by the object's oid.
class TframeDependencies : public QFrame, public TObjectIdentity {
    Q_OBJECT
public:
    explicit TframeDependencies(QWidget *parent = nullptr);

    QFrame *paneREFERENCED_BY;
    QFrame *paneCaptionTop;
    QLabel *cxlaNameTop;
    TframeCxGrid *fraRefUp;
    QSplitter *cxObjectNav;
    QFrame *paneDEPENDS_ON;
    QFrame *paneCaptionBottom;
    QLabel *cxlaNameBottom;
    TframeCxGrid *fraRefDown;

    // Recreates the four columns of both grids and fills them for DSchema, DObjName and Doid.
    void loadref();

    // The two statements; the oid is appended to each.
    static QString dependentsStatement();   // upper grid
    static QString dependenciesStatement(); // lower grid

private:
    void fillGrid(TframeCxGrid *grid, const QString &statement);
};

} // namespace qv
