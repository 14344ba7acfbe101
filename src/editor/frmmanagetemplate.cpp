/*
 * Builds the dialog that writes one SQL template, either as a new file under the templates folder
 * or back into a file that already exists. The caller fills EditTmp, Categories, TemplatePath and
 * the template fields, then calls FormShow once before showing. FormShow copies those values into
 * the controls; in edit mode it locks the name and category and loads the file into the editor
 * frame. On Ok, btnOkClick validates the input, gets the path from TargetFileName and refuses any
 * path outside TemplatePath. It asks before replacing an existing file, saves the editor text, and
 * sets DOK before accepting.
 */
#include "frmmanagetemplate.h"

#include "dlgnew.h"
#include "fraecsql.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "platform/ui/buttonrow.h"
#include "platform/ui/prompts.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

TformManageTemplates::TformManageTemplates(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formManageTemplates"));
    setFont(QFont(QStringLiteral("Tahoma")));
    resize(560, 420);

    auto *templateGroup = new QGroupBox(QStringLiteral("Template"), this);
    edTmpName = new QLineEdit(templateGroup);
    edTmpName->setObjectName(QStringLiteral("edTmpName"));
    coboTmpCategory = new QComboBox(templateGroup);
    coboTmpCategory->setObjectName(QStringLiteral("coboTmpCategory"));
    coboTmpCategory->setEditable(false);
    auto *grid = new QGridLayout(templateGroup);
    grid->addWidget(new QLabel(QStringLiteral("Name"), templateGroup), 0, 0);
    grid->addWidget(edTmpName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Category"), templateGroup), 1, 0);
    grid->addWidget(coboTmpCategory, 1, 1);

    auto *sourceGroup = new QGroupBox(QStringLiteral("Template source"), this);
    fraSQL = new TframeecSQL(sourceGroup);
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    auto *sourceLayout = new QVBoxLayout(sourceGroup);
    sourceLayout->addWidget(fraSQL);

    QHBoxLayout *buttons = newOkCancelRow(this, {QStringLiteral("btnOk"), QStringLiteral("Ok")}, btnOk,
                                          {QStringLiteral("btnCancel"), QStringLiteral("Cancel")}, btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(templateGroup);
    layout->addWidget(sourceGroup, 1);
    layout->addLayout(buttons);

    // accept() is reached only after saveToFile returns, so if the save throws, the dialog stays
    // open.
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    guarded([&] {   // FormCreate
        fraSQL->InitAutoComplet();
        fraSQL->InitEditorCharset();
    });
}

void TformManageTemplates::FormShow()
{
    // m_shown turns repeated calls into no-ops, so Categories is added to the combo only once; a
    // second pass would list every category twice.
    if (m_shown)
        return;
    m_shown = true;
    coboTmpCategory->addItems(Categories);
    if (EditTmp) {
        setWindowTitle(QStringLiteral("Edit Template ") + TemplateName);
        edTmpName->setText(TemplateName);
        edTmpName->setEnabled(false);
        coboTmpCategory->setCurrentIndex(TemplateCategoryIndex);
        coboTmpCategory->setEnabled(false);
        fraSQL->loadFromFile(TemplateFileName);
    } else {
        setWindowTitle(QStringLiteral("New Template"));
        if (coboTmpCategory->count() > 0)
            coboTmpCategory->setCurrentIndex(0);
    }
}

QString TformManageTemplates::TargetFileName() const
{
    if (EditTmp)
        return TemplateFileName;   // back into its own file, whatever its extension
    // Example: with TemplatePath "/t", category "Reports" and name "q1", the result is
    // "/t/Reports/q1.sql"; with "General" or an empty category it is "/t/q1.sql", because those
    // add no subfolder.
    const QString category = coboTmpCategory->currentText();
    QString folder = TemplatePath + QLatin1Char('/');
    if (category != QLatin1String("General") && !category.isEmpty())
        folder += category + QLatin1Char('/');
    return folder + edTmpName->text() + QStringLiteral(".sql");
}

void TformManageTemplates::btnOkClick()
{
    const QString name = edTmpName->text();
    const QString category = coboTmpCategory->currentText();
    if (!EditTmp) {
        if (!IsValidTemplateName(name)) {
            ShowErrorDialog(InvalidTemplateNameMessage(name));
            return;
        }
        // "General" and the empty category are not validated because TargetFileName adds no folder
        // for them.
        if (!category.isEmpty() && category != QLatin1String("General") && !IsValidTemplateName(category)) {
            ShowErrorDialog(InvalidTemplateNameMessage(category));
            return;
        }
    }
    const QString target = TargetFileName();
    // This check also runs in edit mode, so a TemplateFileName outside TemplatePath is refused
    // even though the name was never typed; the error is reported with the name message.
    if (!IsInsideFolder(TemplatePath, target)) {
        ShowErrorDialog(InvalidTemplateNameMessage(name));
        return;
    }
    // Only new templates ask before replacing; in edit mode the file is the template's own and is
    // overwritten without a question.
    if (!EditTmp && QFileInfo::exists(target) &&
        !confirmYesNo(QStringLiteral("Confirm"), QStringLiteral("The template ") + name +
                                                     QStringLiteral(" already exists. Do you want to replace it ?")))
        return;
    fraSQL->saveToFile(target);   // throws FileError: shown, and the dialog stays open
    DOK = true;
    accept();
}

} // namespace qv
