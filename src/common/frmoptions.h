#pragma once
#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qv {

// The modal "Options" dialog: edits the values of the options key and of the query-builder
// key. Every value of its pages is read when it is created (a stored "Skin Type" or "Ident
// Case Sensitive" that is no number throws EConvertError from the constructor); OK writes them
// all, Cancel writes nothing. The toolbar skin chosen applies at once and stays after Cancel.
class TforOptions : public QDialog {
    Q_OBJECT
public:
    explicit TforOptions(QWidget *parent = nullptr);

    // The index of the first item equal to `text` (case-sensitive); a text that is no item is
    // appended and the new index returned.
    static int SelectComboText(QComboBox *combo, const QString &text);

    QTreeWidget *tvOptions = nullptr;
    QWidget *paTree = nullptr, *paAlign = nullptr, *Panel1 = nullptr;
    QStackedWidget *pcOptions = nullptr;
    QPushButton *butOK = nullptr, *butCancel = nullptr;

    // page General
    QLineEdit *edPort = nullptr, *spRowSize = nullptr;
    QComboBox *coboSkinStyle = nullptr;
    QLineEdit *rxdiedProject = nullptr, *rxdiedBackUp = nullptr, *edProjects = nullptr, *edBackups = nullptr;
    // page Options
    QLineEdit *eRightEdge = nullptr, *eLineSpacing = nullptr, *eTabWidth = nullptr;
    QPushButton *btnFont = nullptr;
    QLabel *labFont = nullptr, *lblSieze = nullptr;
    // page Query Builder
    QComboBox *coboSyntax = nullptr, *cbLinkPainter = nullptr, *cbAddObjectWindow = nullptr,
              *cbBkDarkness = nullptr, *cbBorderStyle = nullptr, *coboCaseSens = nullptr;

private slots:
    void tvOptionsChange(QTreeWidgetItem *node);
    void coboSkinStyleChange(int index);
    void btnFontClick();
    void butOKClick();

private:
    struct BoolBinding {
        QCheckBox *box;
        const void *option;   // an opt::BoolOption
    };
    struct TextBinding {
        QLineEdit *edit;
        const void *option;   // an opt::TextOption
    };

    void FormCreate();
    QWidget *buildGeneralPage();
    QWidget *buildEditorPage();
    QWidget *buildQueryBuilderPage();
    QCheckBox *addCheck(QWidget *group, const char *name, const QString &caption, const void *option,
                        const QString &hint = QString());
    QLineEdit *addFolderEdit(const char *name, const char *mirrorName, QLineEdit *&mirror);
    void readValues();
    void writeValues();

    QList<BoolBinding> m_bools;
    QList<TextBinding> m_texts;
    QWidget *m_shownPanel = nullptr;
    QList<QWidget *> m_panels;   // the panel of each page (nullptr for the empty pages)
};

} // namespace qv
