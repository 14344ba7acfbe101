#include "pgdumper.h"

#include <QBuffer>
#include <stdexcept>

namespace qv {

PgDumper::PgDumper(PgConnection &connection) : m_connection(connection) {}

QString PgDumper::Backup()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Backup(buffer);
    return QString::fromUtf8(bytes);
}

void PgDumper::Backup(QIODevice &)
{
    (void)m_connection;
    throw std::runtime_error("The dumper is not built yet");
}

} // namespace qv
