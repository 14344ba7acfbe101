#pragma once
#include "support/pgtestdb.h"

namespace qv::test {

// The catalog fixture database (tests/fixtures/catalog.sql), built once per run.
QString catalogDatabase();

// The two schemas of the fixture.
inline const QString kSchemaA = QStringLiteral("Tables");
inline const QString kSchemaB = QStringLiteral("b \"q\"; s");

} // namespace qv::test
