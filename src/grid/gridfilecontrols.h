#pragma once

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qv {

// The controls the grid's export dialog and import wizard share, made as children of `dialog`
// and added to its form.

// The "File" row: the file name box and its "..." button.
void addFileRow(QWidget *dialog, QFormLayout *form, QLineEdit *&edFileName, QPushButton *&btnBrowse);

// The CSV layout: a one-character delimiter (","), quote ("\"") and "Field names in the first line" (checked).
void addCsvControls(QWidget *dialog, QFormLayout *form, QLineEdit *&edDelimiter, QLineEdit *&edQuote,
                    QCheckBox *&chkHeader);

} // namespace qv
