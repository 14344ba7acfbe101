#pragma once
#include "acquerymodel.h"

#include <QJsonObject>
#include <QString>

namespace qv {

class TacMetadataContainer;

// The query of a SELECT: `select` is the SelectStmt node of the parse tree of `sql`.
// Throws EAqbCannotFollow for what the builder cannot show.
TacQuery readSelect(const QString &sql, const QJsonObject &select, TacMetadataContainer &metadata);

} // namespace qv
