#pragma once
#include "objectdialog.h"

namespace qv {

// The modal property window of one index: name, table, tablespace, access method, primary
// and unique flags, the server's index definition and the index's dependencies.
class TformIndex : public TformObjectDialog {
    Q_OBJECT
public:
    explicit TformIndex(QWidget *Owner = nullptr);

    QString Doid() const { return m_oid; }
    void setDoid(const QString &oid) { m_oid = oid; }

    QTabWidget *cxpacoIndex;
    QLineEdit *cxteedname, *cxteedTable, *cxteedTablespace, *cxteedType;
    QCheckBox *cxchkPrimary, *cxchkUnique;

    void cxpacoIndexChange();

    // The index statement (parameters :schema and :name).
    static QString indexStatement();

protected:
    void load() override;

private:
    QString m_oid;
};

} // namespace qv
