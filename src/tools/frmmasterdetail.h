#pragma once
#include <QWidget>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;

namespace qv {

class TframeMasterDetail;

// "Master detail browser": a chain of data panels over tables of the schema "public", one
// per page; each panel after the first can show the rows of its table that belong to the
// current row of the panel before it.
class TformMasterDetail : public QWidget {
    Q_OBJECT
public:
    explicit TformMasterDetail(QWidget *parent = nullptr);

    QTabWidget *pacoMasterDetail;
    TframeMasterDetail *fraMaster, *fraDetail;
    QMenu *pomePages;
    QAction *Add, *Delete;

    // The panel of a page (nullptr when out of range).
    TframeMasterDetail *panelAt(int page) const;

    void fraMastercoboTableChange(QComboBox *sender);
    // Create relation on the current page; an edited record of its panel, or of the next
    // panel whose rows it closes, is asked about first.
    void btnOkClick();
    void AddClick();
    // Close data panel: the last page, when there are more than two; an edited record there
    // is asked about first.
    void DeleteClick();

private:
    void FormCreate();
    TframeMasterDetail *addPanel(const QString &caption);
    void wirePanel(TframeMasterDetail *panel);
    int pageOf(const TframeMasterDetail *panel) const;
    QString pageName(int page) const;   // the page's caption as shown, without its '&'
    void createRelation(TframeMasterDetail *panel);
};

} // namespace qv
