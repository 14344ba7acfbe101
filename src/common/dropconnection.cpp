#include "dropconnection.h"

#include "platform/ui/prompts.h"

namespace qv {

bool askToDropUnansweringConnection()
{
    return prompts().messageBox(QMessageBox::Question, QStringLiteral("Quenvale for PostgreSQL"),
                                QStringLiteral("The server has not stopped the statement.\n"
                                               "Drop the connection to the database? Any open transaction is rolled back."),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

} // namespace qv
