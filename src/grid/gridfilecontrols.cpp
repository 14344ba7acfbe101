#include "gridfilecontrols.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

void addFileRow(QWidget *dialog, QFormLayout *form, QLineEdit *&edFileName, QPushButton *&btnBrowse)
{
    auto *fileRow = new QHBoxLayout;
    edFileName = new QLineEdit(dialog);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    btnBrowse = new QPushButton(QStringLiteral("..."), dialog);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("File"), fileRow);
}

void addCsvControls(QWidget *dialog, QFormLayout *form, QLineEdit *&edDelimiter, QLineEdit *&edQuote,
                    QCheckBox *&chkHeader)
{
    edDelimiter = new QLineEdit(QStringLiteral(","), dialog);
    edDelimiter->setObjectName(QStringLiteral("edDelimiter"));
    edDelimiter->setMaxLength(1);
    edQuote = new QLineEdit(QStringLiteral("\""), dialog);
    edQuote->setObjectName(QStringLiteral("edQuote"));
    edQuote->setMaxLength(1);
    chkHeader = new QCheckBox(QStringLiteral("Field names in the first line"), dialog);
    chkHeader->setObjectName(QStringLiteral("chkHeader"));
    chkHeader->setChecked(true);
    form->addRow(QStringLiteral("Delimiter"), edDelimiter);
    form->addRow(QStringLiteral("Quote"), edQuote);
    form->addRow(chkHeader);
}

} // namespace qv
