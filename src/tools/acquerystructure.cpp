/*
 * Rebuilds a small tree of the builder's query from scratch on each sync: an UNIONS root holding
 * one Query node, under which optional FIELDS and FROM nodes list the shown rows and the sources
 * with their joins. The builder's Show flags decide which nodes exist and its Expand flags which
 * start open, so sync has to run again after the query or those flags change.
 */
#include "acquerystructure.h"

#include "acquerybuilder.h"

#include <QTreeWidgetItemIterator>

namespace qv {

TacQueryStructure::TacQueryStructure(TacQueryBuilder *builder) : m_builder(builder)
{
    setObjectName(QStringLiteral("tvQueryStructure"));
    setHeaderHidden(true);
    setFixedWidth(160);
}

void TacQueryStructure::sync()
{
    const TacQuery &q = m_builder->query();
    clear();
    auto *unions = new QTreeWidgetItem(this, {QStringLiteral("UNIONS")});
    auto *queryNode = new QTreeWidgetItem(unions, {QStringLiteral("Query")});
    if (m_builder->ShowFields) {
        auto *fields = new QTreeWidgetItem(queryNode, {QStringLiteral("FIELDS")});
        // Hidden rows and expression rows with no text are skipped; an alias follows fieldSql's
        // text after AS.
        for (const TacQueryField &f : q.fields)
            if (f.output && (!f.isExpression() || !f.expression.isEmpty()))
                new QTreeWidgetItem(fields, {f.alias.isEmpty() ? q.fieldSql(f) : q.fieldSql(f) + QStringLiteral(" AS ") + f.alias});
        fields->setExpanded(m_builder->ExpandFieldsNodes);
    }
    if (m_builder->ShowFrom) {
        auto *from = new QTreeWidgetItem(queryNode, {QStringLiteral("FROM")});
        for (int s = 0; s < q.sources.size(); ++s) {
            auto *source = new QTreeWidgetItem(from, {q.fromItem(s)});
            // A join is listed under its right source, since a link keeps left before right in
            // FROM; a Left link from source 0 to 2 puts "LEFT OUTER JOIN" plus source 0's
            // qualifier under source 2.
            for (const TacQueryLink &link : q.links)
                if (link.right == s)
                    new QTreeWidgetItem(source, {joinKindSql(link.kind) + QStringLiteral(" ") + q.sources[link.left].qualifier()});
            source->setExpanded(true);
        }
        from->setExpanded(m_builder->ExpandFromNodes);
    }
    // the tree is narrow: every node shows its whole text as a tip
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setToolTip(0, (*it)->text(0));
    queryNode->setExpanded(m_builder->ExpandQueryNodes);
    unions->setExpanded(m_builder->ExpandUnionsNodes);
}

} // namespace qv
