#pragma once
#include "objectdialog.h"

#include <optional>

namespace qv {

// The modal property window of one sequence: its settings, whether it is temporary and
// cycles, the value nextval would return, its DDL and its dependencies.
class TformSequences : public TformObjectDialog {
    Q_OBJECT
public:
    explicit TformSequences(QWidget *Owner = nullptr);

    QString Doid() const { return m_oid; }
    void setDoid(const QString &oid) { m_oid = oid; }

    QTabWidget *cxpacoSequence;
    QLineEdit *cxteedname, *cxteedschema, *cxteednextvalue, *cxteedincrement, *cxteedminvalue, *cxteedmaxvalue,
        *cxteedcache;
    QCheckBox *cxchkTemporary, *cxchkCycle;

    void cxpacoSequenceChange();

    // The value the next nextval returns after `lastValue` (with `isCalled` as the sequence
    // holds it); nothing when the sequence is exhausted.
    static std::optional<qint64> NextValue(qint64 lastValue, bool isCalled, qint64 increment, qint64 minValue,
                                           qint64 maxValue, bool cycle);

protected:
    void load() override;

private:
    QString nextValueText(qint64 increment, qint64 minValue, qint64 maxValue, bool cycle);

    QString m_oid;
};

} // namespace qv
