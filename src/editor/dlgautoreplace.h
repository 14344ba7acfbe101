#pragma once
#include <QDialog>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace qv {

class TSyntAutoReplace;

// "&Auto replace": the auto-replace list ("word=replacement" items) with its switches. After
// OK the opener calls applyTo: the list takes the rows with a word (blank rows are dropped).
class TAutoReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAutoReplaceDialog(const TSyntAutoReplace &list, QWidget *parent = nullptr);

    // The rows as "word=replacement" items.
    QStringList items() const;
    void applyTo(TSyntAutoReplace &list) const;

    QTableWidget *grdItems;
    QCheckBox *cbEnabled, *cbIgnoreCase;
    QPushButton *btnAdd, *btnDelete;
};

} // namespace qv
