#include "griddelegates.h"

#include "common/guard.h"
#include "platform/ui/prompts.h"
#include "fracxdbgrid.h"
#include "griddatamodel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QMessageBox>
#include <QVBoxLayout>

namespace qv {

namespace {
const char *const kInitial = "qvInitialValue";
const char *const kFraction = "qvFraction";
const char *const kZone = "qvZone";
const char *const kCell = "qvCell";
const char *const kLoading = "qvLoading";
const QString kTimestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The user began to change the editor's value: the record goes into Edit state.
void beginEdit(const QPersistentModelIndex &index)
{
    if (index.isValid())
        const_cast<QAbstractItemModel *>(index.model())->setData(index, QVariant(), TGridDataModel::BeginEditRole);
}

// The cell whose editor gets Escape (invalid for any other event).
QPersistentModelIndex escapedCell(QObject *editor, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return {};
    return editor->property(kCell).value<QPersistentModelIndex>();
}

// Escape dropped the cell's edit: so is the record's Edit state when nothing else changed.
void dropUnchangedEdit(const QPersistentModelIndex &cell)
{
    if (cell.isValid())
        const_cast<QAbstractItemModel *>(cell.model())->setData(cell, QVariant(), TGridDataModel::DropUnchangedEditRole);
}

// A value longer than this is not put into a cell editor: laying out megabytes of text
// would hold the window for minutes and take gigabytes.
constexpr qint64 kMaxCellEditBytes = 256 * 1024;
// A line longer than this is shown unwrapped: wrapping a long run without blanks takes time
// that grows with the square of its length (a hundred thousand characters: seconds).
constexpr qsizetype kMaxWrappedLine = 10000;

QString byteSizeText(qint64 bytes)
{
    if (bytes >= 1000000)
        return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

// Whether the cell's value is too long for a cell editor; then the user is told why (after
// the view has given up opening the editor).
bool refusedAsTooLong(const QModelIndex &index)
{
    const qint64 length = index.data(TGridDataModel::ValueLengthRole).toLongLong();
    if (length <= kMaxCellEditBytes)
        return false;
    const QString message = QStringLiteral("This value is ") + byteSizeText(length) +
                            QStringLiteral(" long: too long to edit in a grid cell (the limit is ") +
                            byteSizeText(kMaxCellEditBytes) +
                            QStringLiteral("). The grid shows its beginning only. Copy it, or change it with an "
                                           "SQL statement.");
    QTimer::singleShot(0, [message] {
        prompts().messageBox(QMessageBox::Information, QStringLiteral("Edit"), message, QMessageBox::Ok, QMessageBox::Ok);
    });
    return true;
}

bool hasLongLine(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (end - start > kMaxWrappedLine)
            return true;
        start = end + 1;
    }
    return false;
}

// The cell's value as the editor starts from: a null QString for NULL.
QString editText(const QModelIndex &index)
{
    const QVariant v = index.data(Qt::EditRole);
    return v.isNull() ? QString() : v.toString();
}
} // namespace

// --- text ----------------------------------------------------------------------------------

QWidget *TGridTextDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (index.data(TGridDataModel::BlobFieldRole).toBool())
        return nullptr;   // a BLOB changes through the viewer's button only
    if (refusedAsTooLong(index))
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("textEditor"));
    editor->setFrame(false);
    editor->setToolTip(QStringLiteral("Return finishes the edit, Escape cancels"));
    const QPersistentModelIndex cell(index);
    editor->setProperty(kCell, QVariant::fromValue(cell));
    connect(editor, &QLineEdit::textEdited, editor, [cell] { beginEdit(cell); }, Qt::SingleShotConnection);
    return editor;
}

bool TGridTextDelegate::eventFilter(QObject *editor, QEvent *event)
{
    const QPersistentModelIndex cell = escapedCell(editor, event);
    const bool handled = QStyledItemDelegate::eventFilter(editor, event);
    dropUnchangedEdit(cell);
    return handled;
}

void TGridTextDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QString text = editText(index);
    edit->setText(text);
    edit->setProperty(kInitial, text);
}

void TGridTextDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // unchanged text writes nothing: a NULL cell stays NULL, a value keeps its exact text
    if (edit->text() == edit->property(kInitial).toString())
        return;
    model->setData(index, edit->text(), Qt::EditRole);
}

// --- BLOB button ---------------------------------------------------------------------------

TGridBlobDelegate::TGridBlobDelegate(TframeCxdbgrid *frame, bool card)
    : QStyledItemDelegate(frame), m_frame(frame), m_card(card)
{
}

QWidget *TGridBlobDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QStringLiteral("btnBlob"));
    const int column = m_card ? index.row() : index.column();
    QPointer<TframeCxdbgrid> frame = m_frame;
    QObject::connect(button, &QPushButton::clicked, button, [frame, column] {
        if (frame)
            guarded([&] { frame->ShowBlobViewer(column); });
    });
    return button;
}

// --- memo ----------------------------------------------------------------------------------

TGridMemoEditor::TGridMemoEditor(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("memoEditor"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("memoText"));
    m_text->setToolTip(QStringLiteral("Return or OK finishes the edit, Shift+Return starts a new line, Escape cancels"));
    layout->addWidget(m_text, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnMemoOk"));
    m_ok->setAutoDefault(false);
    row->addWidget(m_ok);
    layout->addLayout(row);
    setFocusProxy(m_text);   // a key that opened the editor goes to the text
    m_text->installEventFilter(this);
    m_ok->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &TGridMemoEditor::accepted);
}

bool TGridMemoEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched == m_text) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // a cell is mostly one line (a key, a name): Return finishes it as in every other
            // cell; a line break is asked for with Shift
            if (key->modifiers() & Qt::ShiftModifier)
                m_text->insertPlainText(QStringLiteral("\n"));
            else
                emit accepted();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // looked at once the focus has settled: the view may be closing this editor itself, and
        // the focus may have gone to the editor's own button or a context menu
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWidget *now = QApplication::focusWidget();
                if (isVisible() && !QApplication::activePopupWidget() && now != m_text && now != m_ok && now != this)
                    emit focusLeft();
            },
            Qt::QueuedConnection);
    }
    return QFrame::eventFilter(watched, event);
}

QWidget *TGridMemoDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (refusedAsTooLong(index))
        return nullptr;
    auto *editor = new TGridMemoEditor(parent);
    const QPersistentModelIndex cell(index);
    editor->setProperty(kCell, QVariant::fromValue(cell));
    // setPlainText sets the flag while it loads the text: only a change after loading counts
    connect(editor->text()->document(), &QTextDocument::modificationChanged, editor, [editor, cell](bool modified) {
        if (modified && !editor->property(kLoading).toBool())
            beginEdit(cell);
    });
    auto *self = const_cast<TGridMemoDelegate *>(this);
    QPointer<TGridMemoEditor> guard = editor;
    connect(editor, &TGridMemoEditor::accepted, self, [self, guard] {
        if (!guard)
            return;
        emit self->commitData(guard);
        emit self->closeEditor(guard, QAbstractItemDelegate::SubmitModelCache);
    });
    connect(editor, &TGridMemoEditor::focusLeft, self, [self, guard] {
        // only while the view still has this editor open (it closes editors itself when the
        // user moves to another cell)
        QWidget *viewport = guard ? guard->parentWidget() : nullptr;
        auto *view = qobject_cast<QAbstractItemView *>(viewport ? viewport->parentWidget() : nullptr);
        if (!view || view->indexWidget(view->currentIndex()) != guard)
            return;
        emit self->commitData(guard);
        emit self->closeEditor(guard, QAbstractItemDelegate::NoHint);
    });
    return editor;
}

void TGridMemoDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *memo = static_cast<TGridMemoEditor *>(editor);
    const QString text = editText(index);
    memo->setProperty(kLoading, true);
    memo->text()->setLineWrapMode(hasLongLine(text) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    memo->text()->setPlainText(text);
    memo->setProperty(kLoading, false);
    memo->text()->selectAll();   // typing replaces the value, as in a one-line cell
    memo->setProperty(kInitial, text);
}

void TGridMemoDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *memo = static_cast<TGridMemoEditor *>(editor);
    const QString text = memo->text()->toPlainText();
    if (text == memo->property(kInitial).toString())
        return;
    model->setData(index, text, Qt::EditRole);
}

void TGridMemoDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // an area larger than the cell, kept inside the view
    QRect r = option.rect;
    r.setHeight(qMax(r.height() * 5, 140));
    r.setWidth(qMax(r.width(), 260));
    if (const QWidget *area = editor->parentWidget()) {
        const QRect bounds = area->rect();
        if (r.right() > bounds.right())
            r.moveRight(qMax(bounds.left() + r.width() - 1, bounds.right()));
        if (r.bottom() > bounds.bottom())
            r.moveBottom(qMax(bounds.top() + r.height() - 1, bounds.bottom()));
        r.moveLeft(qMax(r.left(), bounds.left()));
        r.moveTop(qMax(r.top(), bounds.top()));
    }
    editor->setGeometry(r);
}

// --- date and time -------------------------------------------------------------------------

bool ParseServerTimestamp(const QString &text, ServerTimestamp *out)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})(\.\d+)?([+-]\d{2}(?::\d{2}){0,2})?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid() || date.year() < 100)
        return false;
    if (out) {
        out->value = QDateTime(date, time, Qt::UTC);
        out->fraction = m.captured(7);
        out->zone = m.captured(8);
    }
    return true;
}

QString FormatServerTimestamp(const QDateTime &value, const QString &fraction, const QString &zone)
{
    return value.toString(kTimestampFormat) + fraction + zone;
}

TGridDateTimeDelegate::TGridDateTimeDelegate(bool calendar, QObject *parent)
    : TGridTextDelegate(parent), m_calendar(calendar)
{
}

QWidget *TGridDateTimeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    const QString text = editText(index);
    if (!m_calendar || (!text.isNull() && !ParseServerTimestamp(text, nullptr)))
        return TGridTextDelegate::createEditor(parent, option, index);
    auto *editor = new QDateTimeEdit(parent);
    editor->setObjectName(QStringLiteral("dateTimeEditor"));
    editor->setCalendarPopup(true);
    editor->setTimeSpec(Qt::UTC);
    editor->setMinimumDate(QDate(100, 1, 1));
    editor->setDisplayFormat(kTimestampFormat);
    const QPersistentModelIndex cell(index);
    editor->setProperty(kCell, QVariant::fromValue(cell));
    connect(editor, &QDateTimeEdit::dateTimeChanged, editor, [editor, cell] {
        if (editor->property(kInitial).isValid() && editor->dateTime() != editor->property(kInitial).toDateTime())
            beginEdit(cell);
    });
    return editor;
}

void TGridDateTimeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateTimeEdit *>(editor);
    if (!edit) {
        TGridTextDelegate::setEditorData(editor, index);
        return;
    }
    ServerTimestamp ts;
    if (!ParseServerTimestamp(editText(index), &ts)) {
        // NULL: the calendar starts at the current time, which is written only if changed
        const QDateTime now = QDateTime::currentDateTime();
        ts.value = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
    }
    edit->setDateTime(ts.value);
    edit->setProperty(kInitial, edit->dateTime());
    edit->setProperty(kFraction, ts.fraction);
    edit->setProperty(kZone, ts.zone);
}

void TGridDateTimeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QDateTimeEdit *>(editor);
    if (!edit) {
        TGridTextDelegate::setModelData(editor, model, index);
        return;
    }
    const QDateTime initial = edit->property(kInitial).toDateTime();
    if (edit->dateTime() == initial)
        return;
    // The value is shown in the session's time zone. Its old offset still holds within the same
    // hour (and there tells the two readings of a repeated hour apart); another date or hour
    // may lie across a daylight-saving change, so there the server applies the session's zone.
    const bool sameHour = edit->dateTime().date() == initial.date() && edit->dateTime().time().hour() == initial.time().hour();
    model->setData(index,
                   FormatServerTimestamp(edit->dateTime(), edit->property(kFraction).toString(),
                                         sameHour ? edit->property(kZone).toString() : QString()),
                   Qt::EditRole);
}

void TGridDateTimeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &index) const
{
    TGridTextDelegate::updateEditorGeometry(editor, option, index);
    // the calendar editor shows the whole date and time even in a narrow column
    if (qobject_cast<QDateTimeEdit *>(editor)) {
        QRect r = editor->geometry();
        r.setWidth(qMax(r.width(), editor->sizeHint().width()));
        editor->setGeometry(r);
    }
}

} // namespace qv
