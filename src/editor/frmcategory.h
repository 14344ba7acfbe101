#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qv {

// "New Template Category": creates a folder under the templates folder.
class TformNewCategory : public QDialog {
    Q_OBJECT
public:
    explicit TformNewCategory(QWidget *parent = nullptr);

    QString TemplatePath;
    bool DOK = false;

    QLineEdit *edCategory = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

private slots:
    void btnOkClick();
};

} // namespace qv
