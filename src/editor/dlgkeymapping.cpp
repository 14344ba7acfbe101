/*
 * Edits a copy of QScintilla's command key table and writes it back to one or more memos. The
 * constructor copies each standard command of the target into m_entries as an Entry (description,
 * key, alternate key), and only those entries are edited while the dialog is open. Each table row
 * mirrors the entry with the same index through showRow. setKey takes a newly assigned key away
 * from every other slot, and applyKeys matches commands by description to write the entries to the
 * target and to every other non-null memo given.
 */
#include "dlgkeymapping.h"

#include "common/guard.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

namespace qv {
namespace {

// Key 0 means no key and shows as an empty cell; any other key shows as the platform's native text
// for it.
QString keyText(int key) { return key ? QKeySequence(key).toString(QKeySequence::NativeText) : QString(); }

} // namespace

TKeyMappingDialog::TKeyMappingDialog(QsciScintilla &target, QVector<QsciScintilla *> others, QWidget *parent)
    : QDialog(parent), m_target(target), m_others(std::move(others))
{
    setObjectName(QStringLiteral("KeyMappingDialog"));
    setWindowTitle(QStringLiteral("Key mapping"));
    // Row order follows the target's command list, but rows are later matched to commands by
    // description, not by index.
    for (QsciCommand *command : m_target.standardCommands()->commands())
        m_entries.append({command->description(), command->key(), command->alternateKey()});

    lvwCommands = new QTableWidget(int(m_entries.size()), 3, this);
    lvwCommands->setObjectName(QStringLiteral("lvwCommands"));
    lvwCommands->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Key"), QStringLiteral("Alternate key")});
    // Cells cannot be edited in place; keys change only through the assign and clear buttons.
    lvwCommands->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwCommands->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwCommands->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwCommands->verticalHeader()->hide();
    lvwCommands->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int row = 0; row < m_entries.size(); ++row)
        showRow(row);

    edKey = new QKeySequenceEdit(this);
    edKey->setObjectName(QStringLiteral("edKey"));
    btnAssign = new QPushButton(QStringLiteral("&Assign"), this);
    btnAssign->setObjectName(QStringLiteral("btnAssign"));
    btnAssignAlternate = new QPushButton(QStringLiteral("Assign a&lternate"), this);
    btnAssignAlternate->setObjectName(QStringLiteral("btnAssignAlternate"));
    btnClear = new QPushButton(QStringLiteral("C&lear keys"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    connect(btnAssign, &QPushButton::clicked, this, [this] { guarded([&] { assignTyped(false); }); });
    connect(btnAssignAlternate, &QPushButton::clicked, this, [this] { guarded([&] { assignTyped(true); }); });
    // Clear sets both slots of the current row to 0. With no current row (-1), setKey returns
    // false and nothing changes.
    connect(btnClear, &QPushButton::clicked, this, [this] {
        guarded([&] {
            const int row = lvwCommands->currentRow();
            setKey(row, 0, false);
            setKey(row, 0, true);
        });
    });

    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(edKey, 1);
    keyRow->addWidget(btnAssign);
    keyRow->addWidget(btnAssignAlternate);
    keyRow->addWidget(btnClear);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvwCommands, 1);
    layout->addLayout(keyRow);
    layout->addWidget(buttons);
    // the key columns as wide as their longest key, the commands taking the rest
    lvwCommands->resizeColumnToContents(1);
    lvwCommands->resizeColumnToContents(2);
    // The wanted width adds the command column's content width, both key columns, the scroll bar,
    // the frame on both sides and the layout margins. The cast reaches sizeHintForColumn through
    // QAbstractItemView, where it is public.
    const int wanted = static_cast<QAbstractItemView *>(lvwCommands)->sizeHintForColumn(0) + lvwCommands->columnWidth(1) + lvwCommands->columnWidth(2) +
                       lvwCommands->verticalScrollBar()->sizeHint().width() + 2 * lvwCommands->frameWidth() +
                       layout->contentsMargins().left() + layout->contentsMargins().right();
    // The dialog is at least 560 wide and 480 high.
    resize(qMax(560, wanted), 480);
}

void TKeyMappingDialog::showRow(int row)
{
    const Entry &e = m_entries.at(row);
    const QString texts[] = {e.description, keyText(e.key), keyText(e.alternate)};
    for (int column = 0; column < 3; ++column) {
        QTableWidgetItem *item = lvwCommands->item(row, column);
        // Items are created on the first call for a row and reused on later calls.
        if (!item)
            lvwCommands->setItem(row, column, item = new QTableWidgetItem);
        item->setText(texts[column]);
    }
}

// Linear search; if two rows share a description, the first one wins.
int TKeyMappingDialog::rowOf(const QString &description) const
{
    for (int row = 0; row < m_entries.size(); ++row)
        if (m_entries.at(row).description == description)
            return row;
    return -1;
}

int TKeyMappingDialog::keyOf(int row, bool alternate) const
{
    // An out-of-range row reads as 0, meaning no key.
    if (row < 0 || row >= m_entries.size())
        return 0;
    return alternate ? m_entries.at(row).alternate : m_entries.at(row).key;
}

bool TKeyMappingDialog::setKey(int row, int key, bool alternate)
{
    // Key 0 is always accepted because it clears the slot; any other key must pass
    // QsciCommand::validKey.
    if (row < 0 || row >= m_entries.size() || (key != 0 && !QsciCommand::validKey(key)))
        return false;
    // e.g. if row 2 holds Ctrl+D as its alternate and Ctrl+D is assigned to row 5, row 2's
    // alternate becomes 0 first. The same happens to row 5's other slot if it held the key.
    if (key != 0)   // one key, one command
        for (int other = 0; other < m_entries.size(); ++other) {
            Entry &e = m_entries[other];
            if (e.key == key)
                e.key = 0;
            if (e.alternate == key)
                e.alternate = 0;
            // Every row is redrawn, since any of them may have lost the key.
            showRow(other);
        }
    (alternate ? m_entries[row].alternate : m_entries[row].key) = key;
    showRow(row);
    return true;
}

void TKeyMappingDialog::assignTyped(bool alternate)
{
    const QKeySequence typed = edKey->keySequence();
    // Nothing happens without a typed key or a current row.
    if (typed.isEmpty() || lvwCommands->currentRow() < 0)
        return;
    // Only the first key of the sequence is used; toCombined merges key and modifiers into the
    // single int that QScintilla uses for a key.
    setKey(lvwCommands->currentRow(), typed[0].toCombined(), alternate);
}

void TKeyMappingDialog::applyKeys()
{
    // The target comes first. Null entries and repeats of the target are dropped.
    QVector<QsciScintilla *> memos{&m_target};
    for (QsciScintilla *memo : std::as_const(m_others))
        if (memo && memo != &m_target)
            memos.append(memo);
    for (QsciScintilla *memo : memos) {
        const QList<QsciCommand *> commands = memo->standardCommands()->commands();
        // Because every command is cleared before any is assigned, no key from the old table stays
        // on a command alongside the new assignments.
        for (QsciCommand *command : commands) {   // free every key first, then assign
            command->setKey(0);
            command->setAlternateKey(0);
        }
        for (QsciCommand *command : commands) {
            const int row = rowOf(command->description());
            // A command with no row of the same description is left with no keys, since it was
            // cleared above.
            if (row < 0)
                continue;
            command->setKey(m_entries.at(row).key);
            command->setAlternateKey(m_entries.at(row).alternate);
        }
    }
}

} // namespace qv
