#pragma once
#include <QString>
#include <functional>

namespace qv {

class PgConnection;

// Copies rows with COPY: `copyOut` (COPY ... TO STDOUT) on the source, `copyIn` (COPY ... FROM
// STDIN) on the target, both in the same format. A thread of its own reads the source into
// chunks of about 64 KB while the calling thread writes them to the target, so that neither
// server waits for the other; at most a few chunks wait between them, however slow the target.
//
// `cancelled`, when given, is asked between chunks: once it says yes the target's COPY is ended
// with an error (its transaction rolls back) and the source's is cancelled.
// Returns the target's row count. Throws PgError (the target's error, or the source's when the
// source failed first); both connections are usable afterwards unless one of them was lost.
qint64 CopyRowsBetween(PgConnection &source, const QString &copyOut, PgConnection &target, const QString &copyIn,
                       const std::function<bool()> &cancelled = {});

} // namespace qv
