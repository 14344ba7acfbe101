/*
 * Builds the layer's exception types: PgError keeps the server's separate fields and composes
 * what() from the message plus DETAIL and HINT lines, and the others carry fixed or
 * index-formatted texts.
 */
#include "pgerror.h"

namespace qv {

PgError::PgError(const QString &message_, const QString &sqlState_, const QString &detail_, const QString &hint_)
    : std::runtime_error(compose(message_, detail_, hint_)), sqlState(sqlState_), message(message_), detail(detail_),
      hint(hint_)
{
}

std::string PgError::compose(const QString &message, const QString &detail, const QString &hint)
{
    QString text = message;
    // An empty detail or hint adds no line, so a bare message stays one line.
    if (!detail.isEmpty())
        text += QStringLiteral("\nDETAIL: ") + detail;
    if (!hint.isEmpty())
        text += QStringLiteral("\nHINT: ") + hint;
    return text.toStdString();
}

QString PgError::text() const { return QString::fromUtf8(what()); }

IndexError::IndexError(int index)
    : std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString())
{
}

OperationAborted::OperationAborted() : std::runtime_error("Operation aborted") {}

} // namespace qv
