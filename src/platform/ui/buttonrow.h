#pragma once
#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace qv {

// A button of a dialog's bottom row: its object name and its caption.
struct RowButton {
    QString name;
    QString caption;
};

// The dialog's confirming button (the default one) and its cancelling button, made with
// `parent` and right-aligned in a new row, confirming button first.
QHBoxLayout *newOkCancelRow(QWidget *parent, const RowButton &okButton, QPushButton *&ok,
                            const RowButton &cancelButton, QPushButton *&cancel);

} // namespace qv
