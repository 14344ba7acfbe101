/*
 * Declares the metadata filter dialog, whose widgets are public members created by the
 * constructor. The builder it edits is handed in through setQueryBuilder and is not owned by the
 * dialog.
 */
#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qv {

class TacQueryBuilder;

// "AQB filter": edits the builder's metadata filter in place (Cancel does not undo changes).
class TformAQBFilter : public QDialog {
    Q_OBJECT
public:
    explicit TformAQBFilter(QWidget *owner = nullptr);
    void setQueryBuilder(TacQueryBuilder *builder) { FQueryBuilder = builder; }

    QListWidget *lbFilterItems;
    QToolButton *sbAddFilterItem, *sbRemoveFilterItem;
    QLineEdit *edFilterSchemaName, *edFilterObjectName;
    QCheckBox *cbFilterTables, *cbFilterViews, *cbFilterProcedures;
    QRadioButton *rbFilterInclude, *rbFilterExclude;
    QPushButton *cxbtnOk, *cxbtncancel;

    void FormShow();
    void sbAddFilterItemClick();
    void sbRemoveFilterItemClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Null until setQueryBuilder is called; while it is null, FormShow leaves the list empty and
    // both button handlers return at once.
    TacQueryBuilder *FQueryBuilder = nullptr;
};

} // namespace qv
