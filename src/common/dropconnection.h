#pragma once

namespace qv {

// Asked when the user cancels again a statement whose first cancel the server has not acted on
// (gone quiet, or the request never reached it), in a window that cannot be left while it runs:
// whether to drop the connection to the database. No, the default, keeps waiting.
bool askToDropUnansweringConnection();

} // namespace qv
