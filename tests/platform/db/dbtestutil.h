#pragma once
#include "support/pgtestdb.h"

#include <memory>

namespace qv::test {

// The database of this test executable, created fresh (as the superuser, owned by the
// application role) on first use.
QString ownDatabase();

// A connection to this executable's own database.
std::unique_ptr<PgConnection> connectOwn(bool superUser = false);

} // namespace qv::test
