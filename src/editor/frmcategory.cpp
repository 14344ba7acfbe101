/*
 * Asks for a template category name and creates a folder of that name under TemplatePath. An empty
 * name does nothing. A name that fails the template-name check, or whose folder would lie outside
 * TemplatePath, gets an error dialog. DOK is set and the dialog accepted only after the folder has
 * been created.
 */
#include "frmcategory.h"
#include "platform/ui/buttonrow.h"

#include "dlgnew.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <sys/stat.h>

namespace qv {

TformNewCategory::TformNewCategory(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formNewCategory"));
    setWindowTitle(QStringLiteral("New Template Category"));
    setFont(QFont(QStringLiteral("Tahoma")));
    auto *group = new QGroupBox(QStringLiteral("Category"), this);
    edCategory = new QLineEdit(group);
    edCategory->setObjectName(QStringLiteral("edCategory"));
    auto *row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QStringLiteral("Name"), group));
    row->addWidget(edCategory);
    QHBoxLayout *buttons = newOkCancelRow(this, {QStringLiteral("btnOk"), QStringLiteral("Ok")}, btnOk,
                                          {QStringLiteral("btnCancel"), QStringLiteral("Cancel")}, btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TformNewCategory::btnOkClick()
{
    const QString name = edCategory->text();
    if (name.isEmpty())
        return;
    // Checking that the joined path stays inside TemplatePath keeps names containing path steps
    // from creating folders elsewhere.
    const QString folder = TemplatePath + QLatin1Char('/') + name;
    if (!IsValidTemplateName(name) || !IsInsideFolder(TemplatePath, folder)) {
        ShowErrorDialog(InvalidTemplateNameMessage(name));
        return;
    }
    // mkdir creates one level with owner-only permissions. An existing folder or a missing parent
    // makes it fail, and the errno number is reported with the name.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        ShowErrorDialog(QStringLiteral("Category ") + name + QStringLiteral(" failed with error : ") +
                        QString::number(errno));
        return;
    }
    DOK = true;
    accept();
}

} // namespace qv
