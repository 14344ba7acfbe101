#pragma once
#include <QString>

namespace qv {

// The object a window or frame shows: its schema, name and oid (as text).
class TObjectIdentity {
public:
    QString DSchema() const { return m_schema; }
    void setDSchema(const QString &schema) { m_schema = schema; }
    QString DObjName() const { return m_objName; }
    void setDObjName(const QString &name) { m_objName = name; }
    QString Doid() const { return m_oid; }
    void setDoid(const QString &oid) { m_oid = oid; }

protected:
    QString m_schema, m_objName, m_oid;
};

} // namespace qv
