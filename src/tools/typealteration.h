#pragma once
#include "dbstructure.h"

#include <QString>
#include <QStringList>

namespace qv {

// How a domain or an enum type that differs between the two sides is brought to the source's
// form: in place where the server can (a column using it keeps it), or dropped and made again.
struct TTypeAlteration {
    bool inPlace = false;
    QStringList statements;    // in place: the ALTER DOMAIN or ALTER TYPE statements, in order
    QStringList addedLabels;   // an enum's labels the statements add
    QString caution;           // not in place: why, said before the script runs
};

// A domain: its default, NOT NULL and CHECK constraints change with ALTER DOMAIN; another base
// type or collation, or an unnamed check to drop, cannot be changed in place.
TTypeAlteration alterDomain(const TDBObject &source, const TDBObject &target);

// An enum: labels are added with ALTER TYPE ... ADD VALUE ... BEFORE | AFTER; a label removed
// or labels reordered cannot be changed in place. A composite type is never changed in place.
TTypeAlteration alterType(const TDBObject &source, const TDBObject &target);

} // namespace qv
