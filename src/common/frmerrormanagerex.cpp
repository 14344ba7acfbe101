#include "frmerrormanagerex.h"

#include "platform/ui/prompts.h"

namespace qv {

// Placeholder until the dialog itself lands: the message still reaches the user.
void ShowErrorDialog(const QString &message)
{
    prompts().messageBox(QMessageBox::Critical, QStringLiteral("Error Manager"), message, QMessageBox::Ok,
                         QMessageBox::Ok);
}

} // namespace qv
