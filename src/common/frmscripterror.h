#pragma once
#include <QString>

namespace qv {

// Modal results of the "Script error" dialog.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5 };

// Shows the "Script error" dialog and returns "&Continue" mrIgnore, "&Ignore all" mrOk,
// "&Terminate" mrAbort, closing the window mrCancel.
int ShowScriptErrorDialog(const QString &message);

} // namespace qv
