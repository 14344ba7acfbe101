/*
 * Builds a dialog with one check box per column name, each ticked from the given shown flags, plus
 * OK and Cancel buttons wired to accept and reject. shownColumns reads the boxes back in the same
 * order as the names, so index c of its result belongs to column c.
 */
#include "gridcolumnsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace qv {

TfrmColumnsCustomization::TfrmColumnsCustomization(const QStringList &names, const QVector<bool> &shown,
                                                   QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmColumnsCustomization"));
    setWindowTitle(QStringLiteral("Customization"));
    auto *layout = new QVBoxLayout(this);
    for (int c = 0; c < names.size(); ++c) {
        auto *box = new QCheckBox(names.at(c), this);
        box->setObjectName(QStringLiteral("chkColumn") + QString::number(c));
        // A missing flag counts as shown: with three names and two flags, the third box starts
        // ticked.
        box->setChecked(shown.value(c, true));
        layout->addWidget(box);
        m_boxes.append(box);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QVector<bool> TfrmColumnsCustomization::shownColumns() const
{
    QVector<bool> shown;
    for (const QCheckBox *box : m_boxes)
        shown << box->isChecked();
    return shown;
}

} // namespace qv
