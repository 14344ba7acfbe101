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
// with an error (its transaction rolls back) and the source's connection dropped at once (no
// cancel request, which a server may take so late that it stops a later statement).
// Returns the target's row count. Throws PgError (the target's error, or the source's when the
// source failed first). A source whose rows were stopped before their end is opened again
// (unless `cancelled` says yes: then it is left closed), so both connections are usable
// afterwards unless one of them was lost or the source cannot be reached again.
qint64 CopyRowsBetween(PgConnection &source, const QString &copyOut, PgConnection &target, const QString &copyIn,
                       const std::function<bool()> &cancelled = {});

// The same in parts, for a target whose COPY ... FROM STDIN is a statement of a script sent in
// one round trip (the source reads while the target runs what comes before it):
// StartCopyOut sends the source's COPY ... TO STDOUT and returns at once. Throws PgError.
void StartCopyOut(PgConnection &source, const QString &copyOut);
// Once the target's COPY waits for its rows: moves them as CopyRowsBetween does and reads the
// COPY's own result only (what follows it in the script is the caller's); `cancelled` is also
// asked after the last rows, and a yes ends the COPY with an error, so that nothing after it in
// the script runs. Returns the target's row count. Throws PgError.
qint64 RelayStartedCopy(PgConnection &source, PgConnection &target, const std::function<bool()> &cancelled = {});
// Ends a COPY that StartCopyOut began whose rows will not be taken (the target's script failed
// before its COPY): the source's connection is dropped, never waited for, and opened again
// unless `cancelled` says yes (one that cannot be reached stays closed). Does not throw.
void AbandonCopyOut(PgConnection &source, const std::function<bool()> &cancelled = {});

} // namespace qv
