/*
 * Builds the file row and the delimited-format rows that both the grid's export dialog and its
 * import wizard put on their forms. The new widgets are handed back through the reference
 * parameters so each dialog keeps them as its own members, and every widget gets an object name by
 * which it can be found.
 */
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
    btnBrowse->setToolTip(QStringLiteral("Choose the file"));
    // a path needs the room, the button does not
    edFileName->setMinimumWidth(edFileName->fontMetrics().averageCharWidth() * 60);
    // The button is only as wide as its "..." text plus 24 pixels of padding, so the stretch
    // factor on the file box gives it all the remaining width.
    btnBrowse->setFixedWidth(btnBrowse->fontMetrics().horizontalAdvance(btnBrowse->text()) + 24);
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("File"), fileRow);
}

void addCsvControls(QWidget *dialog, QFormLayout *form, QLineEdit *&edDelimiter, QLineEdit *&edQuote,
                    QCheckBox *&chkHeader)
{
    edDelimiter = new QLineEdit(QStringLiteral(","), dialog);
    edDelimiter->setObjectName(QStringLiteral("edDelimiter"));
    // Only one character is kept because the callers read just the first character of the
    // delimiter and the quote.
    edDelimiter->setMaxLength(1);
    edQuote = new QLineEdit(QStringLiteral("\""), dialog);
    edQuote->setObjectName(QStringLiteral("edQuote"));
    edQuote->setMaxLength(1);
    chkHeader = new QCheckBox(QStringLiteral("Field names in the first line"), dialog);
    chkHeader->setObjectName(QStringLiteral("chkHeader"));
    chkHeader->setChecked(true);
    // Both one-character boxes are capped at about six average characters wide instead of taking
    // the form's full width.
    for (QLineEdit *one : {edDelimiter, edQuote})
        one->setMaximumWidth(one->fontMetrics().averageCharWidth() * 6);
    form->addRow(QStringLiteral("Delimiter"), edDelimiter);
    form->addRow(QStringLiteral("Quote"), edQuote);
    form->addRow(chkHeader);
}

} // namespace qv
