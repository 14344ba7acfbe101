/*
 * Edits an auto-replace list, whose items are "word=replacement" strings, as a two-column table
 * together with its enabled and ignore-case flags. The constructor splits each item at its first
 * '=' into a row, and items() joins the rows back into strings. Nothing reaches the list until
 * applyTo is called, which writes the rows and both flags into it.
 */
#include "dlgautoreplace.h"

#include "editorshared.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qv {

TAutoReplaceDialog::TAutoReplaceDialog(const TSyntAutoReplace &list, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AutoReplaceDialog"));
    setWindowTitle(QStringLiteral("Auto replace"));
    grdItems = new QTableWidget(0, 2, this);
    grdItems->setObjectName(QStringLiteral("grdItems"));
    grdItems->setHorizontalHeaderLabels({QStringLiteral("Replace"), QStringLiteral("With")});
    grdItems->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grdItems->verticalHeader()->hide();
    // Items without '=', or that start with it, are skipped. The split is at the first '=', so
    // "a=b=c" shows a and b=c, with both sides trimmed.
    for (const QString &item : list.Items) {
        const int eq = int(item.indexOf(QLatin1Char('=')));
        if (eq <= 0)
            continue;
        const int row = grdItems->rowCount();
        grdItems->insertRow(row);
        grdItems->setItem(row, 0, new QTableWidgetItem(item.left(eq).trimmed()));
        grdItems->setItem(row, 1, new QTableWidgetItem(item.mid(eq + 1).trimmed()));
    }
    cbEnabled = new QCheckBox(QStringLiteral("&Enabled"), this);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    cbEnabled->setChecked(list.Enabled);
    cbIgnoreCase = new QCheckBox(QStringLiteral("&Ignore case"), this);
    cbIgnoreCase->setObjectName(QStringLiteral("cbIgnoreCase"));
    cbIgnoreCase->setChecked(list.IgnoreCase);
    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("&Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    // A new row holds no cell items yet, which is why items() checks each cell for null.
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        const int row = grdItems->rowCount();
        grdItems->insertRow(row);
        grdItems->setCurrentCell(row, 0);
        grdItems->editItem(grdItems->item(row, 0));
    });
    // Removes the current row, and does nothing when there is no current row.
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        if (grdItems->currentRow() >= 0)
            grdItems->removeRow(grdItems->currentRow());
    });

    auto *side = new QHBoxLayout;
    side->addWidget(cbEnabled);
    side->addWidget(cbIgnoreCase);
    side->addStretch(1);
    side->addWidget(btnAdd);
    side->addWidget(btnDelete);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdItems, 1);
    layout->addLayout(side);
    layout->addWidget(buttons);
    resize(420, 360);
}

// Rows with an empty word, or a word containing '=', are dropped, because the joined string is
// split at its first '='. An empty replacement is kept; for example, the word teh with nothing
// beside it gives "teh=".
QStringList TAutoReplaceDialog::items() const
{
    QStringList out;
    for (int row = 0; row < grdItems->rowCount(); ++row) {
        const QString word = grdItems->item(row, 0) ? grdItems->item(row, 0)->text().trimmed() : QString();
        const QString replacement = grdItems->item(row, 1) ? grdItems->item(row, 1)->text().trimmed() : QString();
        if (!word.isEmpty() && !word.contains(QLatin1Char('=')))
            out << word + QLatin1Char('=') + replacement;
    }
    return out;
}

// Replaces the whole item list, so deleted rows disappear from it.
void TAutoReplaceDialog::applyTo(TSyntAutoReplace &list) const
{
    list.Items = items();
    list.Enabled = cbEnabled->isChecked();
    list.IgnoreCase = cbIgnoreCase->isChecked();
}

} // namespace qv
