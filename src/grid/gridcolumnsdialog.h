#pragma once
#include <QDialog>
#include <QStringList>
#include <QVector>

class QCheckBox;

namespace qv {

// "Customization": one check box per column of the grid; the ticked ones are shown.
class TfrmColumnsCustomization : public QDialog {
    Q_OBJECT
public:
    TfrmColumnsCustomization(const QStringList &names, const QVector<bool> &shown, QWidget *parent = nullptr);
    QVector<bool> shownColumns() const;

private:
    QVector<QCheckBox *> m_boxes;
};

} // namespace qv
