/*
 * Shows one sequence in a modal dialog. load looks up the oid when none was given and reads the
 * settings row for the schema and name. It fills the fields, check boxes and DDL page. If the user
 * may SELECT the sequence, it also reads last_value and is_called and works out the next value
 * with NextValue. Each tab change loads the dependencies for the oid in m_oid.
 */
#include "frmsequences.h"

#include "catalog/catalogaccess.h"
#include "catalog/querytier.h"
#include "catalog/sqllines.h"
#include "common/guard.h"
#include "editor/fraecsql.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

namespace qv {

namespace {

// The settings from pg_sequences; the current value is read from the sequence itself, and
// only when the user may read it (a refused read would fail an open transaction).
const QString kSequenceSql = sqlLines(
    {"SELECT s.increment_by, s.max_value, s.min_value, s.cache_size, s.cycle,",
     "       c.relpersistence = 't' AS temporary,",
     "       pg_catalog.has_sequence_privilege(c.oid, 'SELECT') AS readable",
     "FROM pg_catalog.pg_sequences s",
     "     JOIN pg_catalog.pg_namespace n ON n.nspname = s.schemaname",
     "     JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = s.sequencename",
     "WHERE s.schemaname = :schema AND s.sequencename = :name"});

} // namespace

TformSequences::TformSequences(QWidget *Owner)
    : TformObjectDialog(Owner, QStringLiteral("cxpacoSequence"), QStringLiteral("Sequence"), true)
{
    setObjectName(QStringLiteral("formSequences"));
    cxpacoSequence = pageControl();
    cxteedname = addField(QStringLiteral("Name"), QStringLiteral("cxteedname"));
    cxteedschema = addField(QStringLiteral("Schema"), QStringLiteral("cxteedschema"));
    cxteednextvalue = addField(QStringLiteral("Next value"), QStringLiteral("cxteednextvalue"));
    cxteedincrement = addField(QStringLiteral("Increment"), QStringLiteral("cxteedincrement"));
    cxteedminvalue = addField(QStringLiteral("Min value"), QStringLiteral("cxteedminvalue"));
    cxteedmaxvalue = addField(QStringLiteral("Max value"), QStringLiteral("cxteedmaxvalue"));
    cxteedcache = addField(QStringLiteral("Cache"), QStringLiteral("cxteedcache"));
    cxchkTemporary = addCheck(QStringLiteral("Temporary"), QStringLiteral("cxchkTemporary"));
    cxchkCycle = addCheck(QStringLiteral("Cycle"), QStringLiteral("cxchkCycle"));
    connect(cxpacoSequence, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoSequenceChange(); }); });
}

std::optional<qint64> TformSequences::NextValue(qint64 lastValue, bool isCalled, qint64 increment, qint64 minValue,
                                                qint64 maxValue, bool cycle)
{
    // A sequence not yet called hands out last_value itself.
    if (!isCalled)
        return lastValue;
    qint64 next = 0;
    // The builtin reports int64 overflow instead of wrapping, and an overflowing sum counts as
    // past the bound. Example: last 10, increment 5, max 12 gives 15 > 12, so the result is
    // minValue when cycling and nothing otherwise.
    const bool overflow = __builtin_add_overflow(lastValue, increment, &next);
    if (increment > 0 && (overflow || next > maxValue))
        return cycle ? std::optional<qint64>(minValue) : std::nullopt;
    // Descending: last 3, increment -2, min 2 gives 1 < 2, so the result is maxValue when cycling
    // and nothing otherwise.
    if (increment < 0 && (overflow || next < minValue))
        return cycle ? std::optional<qint64>(maxValue) : std::nullopt;
    return next;
}

QString TformSequences::nextValueText(qint64 increment, qint64 minValue, qint64 maxValue, bool cycle)
{
    // Reads the sequence relation itself. No row, or an exhausted sequence, leaves the next value
    // field empty.
    auto query = OpenCatalogQuery(QStringLiteral("SELECT last_value, is_called FROM ") + qualified(DSchema(), DObjName()), {});
    if (query->eof())
        return QString();
    const auto next = NextValue(query->fieldText(0).toLongLong(), query->fieldText(1) == u"t", increment, minValue,
                                maxValue, cycle);
    return next ? QString::number(*next) : QString();
}

void TformSequences::load()
{
    if (m_oid.isEmpty())
        m_oid = GetRelationOid(DObjName().toLower(), DSchema().toLower(), QStringLiteral("s"));
    applyDependencyCharset();
    // Columns: 0 increment, 1 max, 2 min, 3 cache, 4 cycle, 5 temporary, 6 readable. With no row,
    // load returns here, so the fields and source page stay as built.
    auto query = OpenCatalogQuery(kSequenceSql, {{QStringLiteral("schema"), DSchema()}, {QStringLiteral("name"), DObjName()}});
    if (query->eof())
        return;
    cxteedname->setText(DObjName());
    cxteedschema->setText(DSchema());
    cxteedincrement->setText(query->fieldText(0));
    cxteedmaxvalue->setText(query->fieldText(1));
    cxteedminvalue->setText(query->fieldText(2));
    cxteedcache->setText(query->fieldText(3));
    if (CatalogFlag(query->fieldText(4)))
        cxchkCycle->setChecked(true);
    if (CatalogFlag(query->fieldText(5)))
        cxchkTemporary->setChecked(true);
    // Min is field 2 and max is field 1, in that argument order. Without SELECT rights (field 6
    // not "t"), the next value field stays empty.
    if (query->fieldText(6) == u"t")
        cxteednextvalue->setText(nextValueText(query->fieldText(0).toLongLong(), query->fieldText(2).toLongLong(),
                                               query->fieldText(1).toLongLong(), query->fieldText(4) == u"t"));
    fraSQL->InitEditorCharset();
    setSourceText(DumpObjectScript(DObjName(), DSchema(), QStringLiteral("sequence")));
}

void TformSequences::cxpacoSequenceChange() { loadDependencies(m_oid); }

} // namespace qv
