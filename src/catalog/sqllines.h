#pragma once
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace qv {

// A statement given line by line: the lines joined by CR LF (the SQL monitor shows them so).
inline QString sqlLines(std::initializer_list<const char *> parts)
{
    QStringList list;
    for (const char *p : parts)
        list << QString::fromUtf8(p);
    return list.join(QStringLiteral("\r\n"));
}

} // namespace qv
