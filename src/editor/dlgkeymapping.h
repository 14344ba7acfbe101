#pragma once
#include <QDialog>
#include <QVector>

class QKeySequenceEdit;
class QPushButton;
class QTableWidget;
class QsciScintilla;

namespace qv {

// "&Key mapping": the editor's key table (QScintilla's commands with their key and
// alternate key). A key is set by choosing a command and typing the key; a key that another
// command has is taken from it. After OK the opener calls applyKeys: the target memo and
// every other memo given take the table.
class TKeyMappingDialog : public QDialog {
    Q_OBJECT
public:
    TKeyMappingDialog(QsciScintilla &target, QVector<QsciScintilla *> others, QWidget *parent = nullptr);

    // Sets the key (0 = none) of the command in `row`; false when QScintilla cannot use it.
    bool setKey(int row, int key, bool alternate = false);
    int keyOf(int row, bool alternate = false) const;
    int rowOf(const QString &description) const;
    void applyKeys();

    QTableWidget *lvwCommands;
    QKeySequenceEdit *edKey;
    QPushButton *btnAssign, *btnAssignAlternate, *btnClear;

private:
    struct Entry {
        QString description;
        int key = 0, alternate = 0;
    };
    void showRow(int row);
    void assignTyped(bool alternate);
    QsciScintilla &m_target;
    QVector<QsciScintilla *> m_others;
    QVector<Entry> m_entries;
};

} // namespace qv
