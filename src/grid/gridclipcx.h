#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

class QAbstractItemView;
class QModelIndex;

namespace qv {

class TGridDataModel;

// A failure of the grid clipboard ("Grid not ready", "Grid must support multiline selection").
class ERKSGridClipbrd : public std::runtime_error {
public:
    explicit ERKSGridClipbrd(const QString &message) : std::runtime_error(message.toStdString()) {}
};

enum tGridClipbrdStatus { gcsInactive, gcsCutting, gcsCopying, gcsPasting, gcsDeleting, gcsSelectingAll };

// The grid model behind a view (through any proxies) and the model row of a view index.
TGridDataModel *GridSourceModel(const QAbstractItemView *view);
int GridSourceRow(const QModelIndex &viewIndex);

// Copies the selected records of a grid view to the clipboard as text (see dbclipimport.h
// for the form), cuts them (copy, then delete after confirmation), deletes or selects them.
class TRKSGridClipbrdcx : public QObject {
    Q_OBJECT
public:
    explicit TRKSGridClipbrdcx(QObject *parent = nullptr);

    void setDBGrid(QAbstractItemView *view) { m_view = view; }
    // Who deletes the confirmed records (model rows, highest first) when the grid writes
    // without waiting; without one they are deleted here, one after another.
    using RowDeleter = std::function<void(const QVector<int> &rows)>;
    void setRowDeleter(RowDeleter deleter) { m_deleter = std::move(deleter); }
    // Who reads every record of the result before SelectAll selects them, when the grid reads
    // without waiting; without one they are read here, at once.
    using AllRecordsFirst = std::function<void(std::function<void()> then)>;
    void setAllRecordsFirst(AllRecordsFirst reader) { m_allRecordsFirst = std::move(reader); }
    QAbstractItemView *DBGrid() const { return m_view; }
    tGridClipbrdStatus Status() const { return m_status; }
    bool CanPaste() const { return false; }   // no clipboard format of its own
    bool IsDBGridReady() const;

    int Copy();
    int Cut();
    int Delete();
    // Selects every record; returns how many are selected now (0 while the rest is read: they
    // are selected when they have all arrived).
    int SelectAll();
    int Paste() { return 0; }

    // The text Copy puts on the clipboard, for the selected rows of the view; `uncutCells`
    // receives the cells it could not carry whole (see ClipboardText).
    QString CopyText(QStringList *uncutCells = nullptr);
    // Model rows of the view's selection (focused record included), in view order.
    QVector<int> SelectedRows() const;

private:
    TGridDataModel *checkReady() const;
    // Puts the copy on the clipboard and names the cells it could not carry whole.
    // False when some value could not be copied whole (the user was told, with afterMessage added).
    // Puts the selected records on the clipboard; when some values could not be carried whole,
    // says so under `caption` (the command the user chose), `lead` first, and returns false.
    bool copyToClipboard(const QString &caption, const QString &lead = QString());
    int deleteSelected();

    QPointer<QAbstractItemView> m_view;
    tGridClipbrdStatus m_status = gcsInactive;
    RowDeleter m_deleter;
    AllRecordsFirst m_allRecordsFirst;
};

} // namespace qv
