#pragma once
#include <QFrame>
#include <QIcon>
#include <QStringList>
#include <QVector>

class QTreeView;

namespace qv {

// One row of a completion list: the text it inserts and what it shows (image, kind or type, name).
struct CompletionItem {
    QString insertText;
    int image = -1;
    QString kind;
    QString name;
};

// The completion list of the editor frame: two columns with images, filtered by the typed prefix
// (without regard to case), optionally with multiple selection. It never takes the focus: the
// frame forwards the navigation keys to it while it is shown.
class CompletionPopup : public QFrame {
    Q_OBJECT
public:
    explicit CompletionPopup(QWidget *parent = nullptr);

    void setItems(const QVector<CompletionItem> &items);
    const QVector<CompletionItem> &items() const { return m_items; }
    void setMultiSelect(bool on);
    // Shows the rows whose insert text or name begins with `prefix`; false when none does.
    bool filter(const QString &prefix);
    QStringList visibleInsertTexts() const;
    // Selects visible rows by their position (tests and Shift+arrows).
    void selectRows(const QList<int> &rows);
    // The insert texts of the selected rows in list order (the current row when none is
    // selected, the first row when there is no current one).
    QStringList chosenTexts() const;
    // Handles a navigation key; true when it was used (Return/Enter/Tab emit `accepted`).
    // With `returnNeedsMove` a Return or Enter before the user moved the highlight closes the
    // list and is not used, so the editor gets its line break; until then no row is drawn as
    // chosen, and the first move chooses the first row.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    void setReturnNeedsMove(bool on) { m_returnNeedsMove = on; }
    // The user moved the highlight (keys, mouse) since the rows were last filtered.
    bool highlightMoved() const { return m_moved; }
    // The row whose insert text is `text` (without regard to case) is among the shown ones.
    bool showsExactly(const QString &text) const;
    QTreeView *list() const { return m_list; }

signals:
    void accepted(const QStringList &texts);
    void cancelled();

private:
    class Model;
    QTreeView *m_list;
    Model *m_model;
    QVector<CompletionItem> m_items;
    bool m_returnNeedsMove = false;
    bool m_moved = false;
};

// The 23 images of the editor frame (kinds 0-5 and 21-22 in the completion lists, 8-17 bookmarks).
QPixmap editorImage(int index);

} // namespace qv
