#pragma once
#include <QTreeWidget>

namespace qv {

class TacQueryBuilder;

// The query structure tree ("Tree SQL"): "UNIONS", the query under it, and its "FIELDS" and
// "FROM" nodes, kept in step with the builder's query.
class TacQueryStructure : public QTreeWidget {
    Q_OBJECT
public:
    explicit TacQueryStructure(TacQueryBuilder *builder);
    void sync();

private:
    TacQueryBuilder *m_builder;
};

} // namespace qv
