/*
 * Checks run in a fixed order before a busy main connection is released. An idle or draining
 * connection passes untouched. An uncancelled statement raises PgError before any prompt. Only
 * after a cancel does the Yes/No prompt run, and Yes closes the connection.
 */
#include "dropconnection.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/ui/prompts.h"

namespace qv {

bool askToDropUnansweringConnection()
{
    return prompts().messageBox(QMessageBox::Question, QStringLiteral("Quenvale for PostgreSQL"),
                                QStringLiteral("The server has not stopped the statement.\n"
                                               "Drop the connection to the database? Any open transaction is rolled back; the statement "
                                               "may still complete if the server goes on."),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool dropBusyConnectionIfAsked(PgConnection &connection)
{
    // A connection that is only draining a closed result counts as free, so no prompt and no
    // close.
    if (!connection.isBusy() || connection.isDraining())
        return true;
    if (!connection.cancelAsked())
        throw PgError(connection.busyMessage());
    if (!askToDropUnansweringConnection())
        return false;
    connection.close();
    return true;
}

} // namespace qv
