/*
 * Builds a dialog's confirm and cancel buttons, gives each its object name and caption, and
 * returns a row that right-aligns them with confirm first and default.
 */
#include "platform/ui/buttonrow.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace qv {

QHBoxLayout *newOkCancelRow(QWidget *parent, const RowButton &okButton, QPushButton *&ok,
                            const RowButton &cancelButton, QPushButton *&cancel)
{
    ok = new QPushButton(okButton.caption, parent);
    ok->setObjectName(okButton.name);
    ok->setDefault(true);
    cancel = new QPushButton(cancelButton.caption, parent);
    cancel->setObjectName(cancelButton.name);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace qv
