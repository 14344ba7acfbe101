#pragma once

namespace qv {

class PgConnection;

// Asked when the user cancels again a statement whose first cancel the server has not acted on
// (gone quiet, or the request never reached it), in a window that cannot be left while it runs:
// whether to drop the connection to the database. No, the default, keeps waiting.
bool askToDropUnansweringConnection();

// Disconnect and the program's end need the main connection free of statements. Busy with one
// whose cancel was asked (or only waiting to learn that cancel's fate), the user is asked as above
// and yes drops the connection at once, its statement not waited for; busy with one nobody
// cancelled, a PgError naming its window refuses. Not busy, or only ending the rest of a closed
// result, the connection is left as it is. False when it stays busy (the user said no).
bool dropBusyConnectionIfAsked(PgConnection &connection);

} // namespace qv
