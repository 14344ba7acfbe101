#pragma once
#include <QDateTime>
#include <QFrame>
#include <QString>
#include <QStyledItemDelegate>

class QPlainTextEdit;
class QPushButton;

namespace qv {

class TframeCxdbgrid;

// The editors of the grid's cells. Each remembers the value it was opened with and writes
// nothing when the user leaves it unchanged, so opening and leaving a cell never changes a
// record.

// A one-line text editor: the default for every cell.
class TGridTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    // Escape drops the cell's edit, and the record's Edit state when nothing else changed.
    bool eventFilter(QObject *editor, QEvent *event) override;
};

// The button of a BLOB cell, which opens the BLOB viewer.
class TGridBlobDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `card`: on the card view a field is a row, not a column
    explicit TGridBlobDelegate(TframeCxdbgrid *frame, bool card = false);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *, const QModelIndex &) const override {}
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}

private:
    TframeCxdbgrid *m_frame;
    bool m_card;
};

// The memo editor: a text area over the cell in which Return starts a new line; Ctrl+Enter or
// its OK button finishes the edit, Escape drops it.
class TGridMemoEditor : public QFrame {
    Q_OBJECT
public:
    explicit TGridMemoEditor(QWidget *parent = nullptr);
    QPlainTextEdit *text() const { return m_text; }
    QPushButton *okButton() const { return m_ok; }
signals:
    void accepted();
    void focusLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *m_text;
    QPushButton *m_ok;
};

// Escape is handled as in the one-line editor (TGridTextDelegate::eventFilter).
class TGridMemoDelegate : public TGridTextDelegate {
    Q_OBJECT
public:
    using TGridTextDelegate::TGridTextDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// A timestamp as the server writes it (ISO style): the wall-clock part to the second, and the
// fraction (".123456") and zone ("+05:30") texts that follow it.
struct ServerTimestamp {
    QDateTime value;   // kept as UTC: a wall-clock value, never moved by local DST rules
    QString fraction;
    QString zone;
};
// False for what a calendar cannot show: infinity, -infinity, BC dates, years before 100 or
// after 9999, other date styles.
bool ParseServerTimestamp(const QString &text, ServerTimestamp *out);
QString FormatServerTimestamp(const QDateTime &value, const QString &fraction, const QString &zone);

// timestamp and timestamptz cells: a calendar editor (or, without the calendar option, the
// text editor). A value the calendar cannot show opens the text editor; a changed value keeps
// the old fraction of a second and zone.
class TGridDateTimeDelegate : public TGridTextDelegate {
    Q_OBJECT
public:
    TGridDateTimeDelegate(bool calendar, QObject *parent);
    bool calendar() const { return m_calendar; }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_calendar;
};

} // namespace qv
