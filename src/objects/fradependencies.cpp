/*
 * Shows, for one catalog object, which objects depend on it and which objects it depends on, in
 * two grids stacked in a vertical splitter, each under a grey caption bar. dependencyStatement
 * builds one pg_depend query that left-joins every catalog a related oid can belong to and picks a
 * kind code, owner, name and schema with case and coalesce. loadref sets both captions to the
 * object's schema and name, rebuilds the four columns of each grid, and runs the two statements
 * through fillGrid, which opens each with the object's oid and writes schema, kind word, owner and
 * reference per row. DependencyKindWord turns the kind code into the word shown.
 */
#include "fradependencies.h"

#include "catalog/querytier.h"
#include "catalog/sqllines.h"
#include "fracxgrid.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>
#include <array>

namespace qv {

namespace {

const QString kCaptionTop = QStringLiteral("Depend on :");
const QString kCaptionBottom = QStringLiteral("On depend :");

struct Column {
    const char *caption;
    int width;
};
// Caption and width of the four columns, in grid order; fillGrid writes them in this order.
constexpr std::array<Column, 4> kColumns{{{"Schema", 80}, {"Type", 80}, {"Owner", 300}, {"Reference", 300}}};

// One statement of the pair: the dependents of the object (the related object is
// dep.objid) or what it depends on (dep.refobjid); the joins look the related object up in
// each catalog. A rule and a trigger show the schema of their table.
QString dependencyStatement(bool dependents)
{
    // Selects which side of the pg_depend row is looked up: the dependent side for the upper grid,
    // the referenced side for the lower.
    const QString related = dependents ? QStringLiteral("dep.objid") : QStringLiteral("dep.refobjid");
    const QString classColumn = dependents ? QStringLiteral("dep.classid") : QStringLiteral("dep.refclassid");
    // The kind and name fallbacks for rows no join matched: for dependents the relkind and name of
    // the pg_class row at dep.classid, otherwise an empty kind, which DependencyKindWord shows as
    // Unknown.
    const QString otherKind = dependents ? QStringLiteral("coalesce(oth.relkind::text, '')") : QStringLiteral("''");
    const QString otherName = dependents ? QStringLiteral(", oth.relname") : QString();
    const QString otherSchema = dependents ? QStringLiteral(", oths.nspname") : QString();
    // Result columns by index: 0 deptype, 1 class id, 2 relkind, 3 kind, 4 owner, 5 reference, 6
    // schema. A partitioned table (relkind p) is reported as r, and a constraint as C plus its
    // contype, for example Cf for a foreign key.
    QString sql = QStringLiteral(
        "select distinct dep.deptype, %2, cl.relkind,\n"
        "  case when cl.relkind is not null then (case when cl.relkind = 'p' then 'r' else cl.relkind::text end)\n"
        "       when tg.oid is not null then 'T'\n"
        "       when ty.oid is not null then (case when ty.typtype = 'd' then 'd' else 'y' end)\n"
        "       when ns.oid is not null then 'n'\n"
        "       when pr.oid is not null then 'p'\n"
        "       when la.oid is not null then 'l'\n"
        "       when rw.oid is not null then 'R'\n"
        "       when co.oid is not null then 'C' || co.contype::text\n"
        "       else %3 end as kind,\n"
        "  coalesce(coc.relname, clrw.relname)::text as owner,\n"
        "  coalesce(cl.relname, co.conname, pr.proname, tg.tgname, ty.typname, la.lanname, rw.rulename, ns.nspname%4)::text as reference,\n"
        "  coalesce(nsc.nspname, nso.nspname, nsp.nspname, nst.nspname, nsrw.nspname, nstg.nspname%5)::text as schema\n"
        "from pg_depend dep\n"
        "  left join pg_class cl on %1 = cl.oid\n"
        "  left join pg_namespace nsc on cl.relnamespace = nsc.oid\n"
        "  left join pg_proc pr on %1 = pr.oid\n"
        "  left join pg_namespace nsp on pr.pronamespace = nsp.oid\n"
        "  left join pg_trigger tg on %1 = tg.oid\n"
        "  left join pg_class cltg on cltg.oid = tg.tgrelid\n"
        "  left join pg_namespace nstg on cltg.relnamespace = nstg.oid\n"
        "  left join pg_type ty on %1 = ty.oid\n"
        "  left join pg_namespace nst on ty.typnamespace = nst.oid\n"
        "  left join pg_constraint co on %1 = co.oid\n"
        "  left join pg_class coc on co.conrelid = coc.oid\n"
        "  left join pg_namespace nso on co.connamespace = nso.oid\n"
        "  left join pg_rewrite rw on %1 = rw.oid\n"
        "  left join pg_class clrw on clrw.oid = rw.ev_class\n"
        "  left join pg_namespace nsrw on clrw.relnamespace = nsrw.oid\n"
        "  left join pg_language la on %1 = la.oid\n"
        "  left join pg_namespace ns on %1 = ns.oid\n")
                      .arg(related, classColumn, otherKind, otherName, otherSchema);
    // The oth joins exist only in the dependents statement, because only it names them in its
    // fallbacks.
    if (dependents)
        sql += QStringLiteral("  left join pg_class oth on oth.oid = dep.classid\n"
                              "  left join pg_namespace oths on oth.relnamespace = oths.oid\n");
    // The statement ends with an open equality, so it is valid only once the oid has been
    // appended.
    sql += dependents ? QStringLiteral("where dep.refobjid =") : QStringLiteral("where dep.objid =");
    return sql;
}

QFrame *captionBar(QWidget *parent, const QString &name, QLabel *&label, const QString &labelName,
                   const QString &caption, int height)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(name);
    bar->setFixedHeight(height);
    bar->setAutoFillBackground(true);
    // The selector names the bar by object name, so the grey background does not spread to the
    // label inside, which is itself a QFrame.
    bar->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: grey; }").arg(name));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 0, 6, 0);
    // The new label is returned through the reference so the caller can change its text later.
    label = new QLabel(caption, bar);
    label->setObjectName(labelName);
    label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    layout->addWidget(label);
    return bar;
}

QFrame *half(QWidget *parent, const QString &name, QFrame *bar, TframeCxGrid *&grid, const QString &gridName)
{
    auto *pane = new QFrame(parent);
    pane->setObjectName(name);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The caption bar was made with another parent and is moved into this pane above the grid.
    bar->setParent(pane);
    layout->addWidget(bar);
    grid = new TframeCxGrid(pane);
    grid->setObjectName(gridName);
    layout->addWidget(grid);
    return pane;
}

} // namespace

QString DependencyKindWord(const QString &kindCode)
{
    // Codes are matched exactly and case-sensitively: S is Sequence and s is Special; codes such
    // as T, d, l, R or Cu have no entry and give Unknown.
    static const std::array<std::pair<const char *, const char *>, 12> words{{
        {"r", "Table"},
        {"Cf", "Foreing Key"},
        {"Cp", "Primary Key"},
        {"y", "Type"},
        {"i", "Index"},
        {"S", "Sequence"},
        {"v", "View"},
        {"c", "Composite"},
        {"s", "Special"},
        {"t", "TOAST Table"},
        {"n", "Schema"},
        {"p", "Function"},
    }};
    for (const auto &[code, word] : words)
        if (kindCode == QLatin1String(code))
            return QString::fromLatin1(word);
    return QStringLiteral("Unknown");
}

TframeDependencies::TframeDependencies(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TframeDependencies"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    cxObjectNav = new QSplitter(Qt::Vertical, this);
    cxObjectNav->setObjectName(QStringLiteral("cxObjectNav"));
    cxObjectNav->setChildrenCollapsible(false);
    layout->addWidget(cxObjectNav);

    // Each caption bar is made first and handed to half, which places it at the top of its pane;
    // the labels are kept for loadref.
    paneCaptionTop = captionBar(this, QStringLiteral("paneCaptionTop"), cxlaNameTop, QStringLiteral("cxlaNameTop"),
                                kCaptionTop, 30);
    paneREFERENCED_BY = half(cxObjectNav, QStringLiteral("paneREFERENCED_BY"), paneCaptionTop, fraRefUp,
                             QStringLiteral("fraRefUp"));
    paneCaptionBottom = captionBar(this, QStringLiteral("paneCaptionBottom"), cxlaNameBottom,
                                   QStringLiteral("cxlaNameBottom"), kCaptionBottom, 32);
    paneDEPENDS_ON = half(cxObjectNav, QStringLiteral("paneDEPENDS_ON"), paneCaptionBottom, fraRefDown,
                          QStringLiteral("fraRefDown"));
    cxObjectNav->addWidget(paneREFERENCED_BY);
    cxObjectNav->addWidget(paneDEPENDS_ON);
    // On resize only the upper pane takes the extra space; the two panes start at equal height.
    cxObjectNav->setStretchFactor(0, 1);
    cxObjectNav->setSizes({276, 276});
}

QString TframeDependencies::dependentsStatement() { return dependencyStatement(true); }
QString TframeDependencies::dependenciesStatement() { return dependencyStatement(false); }

void TframeDependencies::loadref()
{
    // For schema public and name t the captions become "Depend on : public.t" and "On depend :
    // public.t".
    const QString suffix = QLatin1Char(' ') + m_schema + QLatin1Char('.') + m_objName;
    cxlaNameTop->setText(kCaptionTop + suffix);
    cxlaNameBottom->setText(kCaptionBottom + suffix);
    // The columns are cleared and re-added on every load, so both grids always start empty with
    // the four columns of kColumns.
    for (TframeCxGrid *grid : {fraRefUp, fraRefDown}) {
        grid->cxGridTable->ClearColumns();
        grid->cxGridTable->setRecordCount(0);
        for (const Column &column : kColumns)
            grid->cxGridTable->AddColumn(QString::fromLatin1(column.caption), column.width);
    }
    fillGrid(fraRefUp, dependentsStatement());
    fillGrid(fraRefDown, dependenciesStatement());
}

void TframeDependencies::fillGrid(TframeCxGrid *grid, const QString &statement)
{
    // The oid completes the statement's trailing equality. If the query does not open, the grid
    // keeps its empty columns.
    auto query = OpenQueryJoin(statement, m_oid, true);
    if (!query->isOpen())
        return;
    TcxGridTableView *view = grid->cxGridTable;
    view->setRecordCount(static_cast<int>(query->recordCount()));
    int record = 0;
    for (query->first(); !query->eof(); query->next(), ++record) {
        view->BeginUpdate();
        // Result column 6 (schema) goes to grid column 0, the kind code in column 3 becomes its
        // word, then owner (4) and reference (5).
        view->setValue(record, 0, query->fieldText(6));
        view->setValue(record, 1, DependencyKindWord(query->fieldText(3)));
        view->setValue(record, 2, query->fieldText(4));
        view->setValue(record, 3, query->fieldText(5));
        view->EndUpdate();
    }
}

} // namespace qv
