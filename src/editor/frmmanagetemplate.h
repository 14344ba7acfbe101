#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qv {

class TframeecSQL;

// Writes a template: "New Template" into the chosen category as name + ".sql", or "Edit
// Template " + name back into its own file. A new name that exists already is replaced only
// after the user agreed; names that would leave the templates folder are refused.
class TformManageTemplates : public QDialog {
    Q_OBJECT
public:
    explicit TformManageTemplates(QWidget *parent = nullptr);

    bool EditTmp = false;
    QStringList Categories;
    QString TemplatePath;
    int TemplateCategoryIndex = 0;
    QString TemplateName;
    QString TemplateFileName;
    bool DOK = false;

    // Fills the controls from the properties (the form's show handler); called before showing.
    void FormShow();
    // The file the text goes to for the current name and category.
    QString TargetFileName() const;

    QLineEdit *edTmpName = nullptr;
    QComboBox *coboTmpCategory = nullptr;
    TframeecSQL *fraSQL = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

private slots:
    void btnOkClick();

private:
    bool m_shown = false;
};

} // namespace qv
