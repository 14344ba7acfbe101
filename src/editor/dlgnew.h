#pragma once
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QTabBar;
class QToolButton;

namespace qv {

enum TNewType { ntPlain, ntHigh, ntTemplate };

// The templates folder: "TemplateDir" under "Software\Tovrel\syn\Main" when it names an
// existing folder, else "templates" under the program folder.
QString TemplatesRoot();

// A template or category name that may become a file or folder name inside the templates
// folder: not empty after trimming, not "." or "..", no "/", "\", NUL or control characters,
// not starting with a dot (it would be hidden from the listing).
bool IsValidTemplateName(const QString &name);
// The message shown for a refused name.
QString InvalidTemplateNameMessage(const QString &name);
// `path` lies inside `root` (after resolving "." and ".." parts).
bool IsInsideFolder(const QString &root, const QString &path);

// The text after the first `marker` in the first line that contains it, up to that line's first
// "|" (a "|" before the marker gives empty text); empty when no line has the marker. Reads the
// file unless `lines` are given; throws FileError when the file cannot be read.
QString ReadTemplateDescription(const QString &fileName, const QString &marker = QStringLiteral("Description: "),
                                const QStringList *lines = nullptr);

// The modal "Templates" dialog: one tab per category of the templates folder, the templates
// of the chosen tab, the selected template's description, and the choice of inserting it in
// the current editor or a new one. Templates and categories are added, edited and deleted here.
class TNewDialog : public QDialog {
    Q_OBJECT
public:
    explicit TNewDialog(QWidget *parent = nullptr);

    TNewType NewType = ntTemplate;

    // The selected template's file (empty when none is selected).
    QString GetTemplateFile() const;
    // "Insert in a new editor" is chosen.
    bool InsertInNewEditor() const;
    // The templates folder of the last loading.
    QString TemplateRoot() const { return m_root; }
    // The category captions in tab order.
    QStringList Categories() const;

    void LoadTemplates();

    QTabBar *tabTemplates = nullptr;
    QListWidget *lvwTemplates = nullptr;
    QLabel *lblDescription = nullptr;
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr;
    QRadioButton *radiCurEditor = nullptr, *radiNedEditor = nullptr;
    QToolButton *sppAddCategory = nullptr, *sppAddTemplate = nullptr, *sppDeleteTemplate = nullptr,
                *sppEditTemplate = nullptr;
    QComboBox *cboLinebreak = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

public slots:
    void done(int result) override;

private slots:
    void tabTemplatesChange(int index);
    void lvwTemplatesSelectItem();
    void btnOkClick();
    void btnCancelClick();
    void sppAddTemplateClick();
    void sppEditTemplateClick();
    void sppDeleteTemplateClick();
    void sppAddCategoryClick();

private:
    void ScanTemplateRoot();
    void ListFolder(const QString &folder);
    QListWidgetItem *selectedItem() const;

    QString m_root;
};

} // namespace qv
