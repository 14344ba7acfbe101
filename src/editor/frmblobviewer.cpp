/*
 * Shows one field of a grid's focused record in a tabbed dialog: as editor text, a decoded
 * picture, an HTML page that loads nothing, and a hexadecimal dump. GetBlob reads the field's
 * bytes, writes them to a scratch file, and fills each page on its own, so one failing page does
 * not blank the others. Prior and Next move the grid's focus and read again. Load and Clear write
 * back through writeField, which edits, sets and posts the record, cancelling if that fails.
 * Unload only copies the bytes to a file. InstallBlobViewer makes the grid open a new modal viewer
 * for each request.
 */
#include "frmblobviewer.h"

#include "fraecsql.h"

#include "common/guard.h"
#include "grid/blobpicture.h"
#include "grid/fracxdbgrid.h"
#include "grid/griddatamodel.h"
#include "grid/gridsql.h"
#include "grid/hexview.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {
namespace {

// The page gets a margin-free vertical layout, so the one widget later added to it fills the tab.
QWidget *newPage(const char *name, QTabWidget *pages, const QString &caption)
{
    auto *page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    pages->addTab(page, caption);
    return page;
}

} // namespace

// Pairs of caption and pattern separated by '|', converted to Qt's filter form by qtFileFilter
// when a file prompt is shown.
const QString TformBlobViewer::kFileFilter = QStringLiteral(
    "JPG File (*.jpg)|*.jpg|Bitmap File (*.bmp)|*.bmp|GIF File (*.gif)|*.gif|Word Document (*.doc)|*.doc|Excel "
    "Document (*.xls)|*.xls|SQL files (*.sql)|*.sql|Html Files (*.html)|*.html|XML files (*.xml)|*.xml|Plain text "
    "files (*.txt)|*.txt|All files|*.*");

// ---------------------------------------------------------------- the safe HTML page

TSafeTextBrowser::TSafeTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // Clicked links are neither followed inside the page nor handed to the system.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    showBlank();
}

QVariant TSafeTextBrowser::loadResource(int, const QUrl &)
{
    // Every resource request gets an empty result, whatever its type or URL.
    return QVariant();   // no images, style sheets or pages: nothing from the network or from files
}

void TSafeTextBrowser::showBlank()
{
    m_location = QStringLiteral("about:blank");
    clear();
}

void TSafeTextBrowser::showContent(const QString &location, const QByteArray &content)
{
    m_location = location;
    // Only the first kMaxHtmlBytes bytes are laid out. The location is just recorded for
    // location().
    setHtml(QString::fromUtf8(content.left(TformBlobViewer::kMaxHtmlBytes)));
}

// ---------------------------------------------------------------- the viewer

TformBlobViewer::TformBlobViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formBlobViewer"));
    setWindowTitle(QStringLiteral("Blob Viewer"));
    resize(800, 520);   // a whole hexadecimal row fits

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tabText = newPage("tabText", PageControl1, QStringLiteral("Text"));
    tabImg = newPage("tabImg", PageControl1, QStringLiteral("Image"));
    tabHTML = newPage("tabHTML", PageControl1, QStringLiteral("HTML"));
    tabHex = newPage("tabHex", PageControl1, QStringLiteral("Hexadecimal"));

    fraSQL = new TframeecSQL(tabText);
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    tabText->layout()->addWidget(fraSQL);
    tmspic = new QLabel(tabImg);
    tmspic->setObjectName(QStringLiteral("tmspic"));
    tmspic->setAlignment(Qt::AlignCenter);
    tabImg->layout()->addWidget(tmspic);
    webViewer = new TSafeTextBrowser(tabHTML);
    webViewer->setObjectName(QStringLiteral("webViewer"));
    tabHTML->layout()->addWidget(webViewer);
    MPHexEditorEx = new THexView(tabHex);
    tabHex->layout()->addWidget(MPHexEditorEx);

    const struct {
        QPushButton **button;
        const char *name, *caption;
    } buttons[] = {
        {&btnPrior, "btnPrior", "&Prior"}, {&btnNext, "btnNext", "&Next"},   {&btnLoad, "btnLoad", "&Load"},
        {&btnSave, "btnSave", "&Unload"},  {&btnClear, "btnClear", "Clear"}, {&btnClose, "btnClose", "&Close"},
    };
    auto *row = new QHBoxLayout;
    for (const auto &b : buttons) {
        *b.button = new QPushButton(QString::fromLatin1(b.caption), this);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        (*b.button)->setAutoDefault(false);
        row->addWidget(*b.button);
    }
    btnSave->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(row);

    connect(btnPrior, &QPushButton::clicked, this, [this] { guarded([&] { btnPriorClick(); }); });
    connect(btnNext, &QPushButton::clicked, this, [this] { guarded([&] { btnNextClick(); }); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { guarded([&] { btnLoadClick(); }); });
    connect(btnSave, &QPushButton::clicked, this, [this] { guarded([&] { btnSaveClick(); }); });
    connect(btnClear, &QPushButton::clicked, this, [this] { guarded([&] { btnClearClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

QString TformBlobViewer::ScratchFileName() { return programFolder() + QStringLiteral("/myfile"); }

// -1 when no grid is attached. fieldBytes and the write paths treat that as no record.
int TformBlobViewer::record() const { return DTable ? DTable->focusedRecord() : -1; }

QByteArray TformBlobViewer::fieldBytes(bool *isNull) const
{
    const int row = record();
    GridValue value;
    // No grid, no focused record, or a column outside the model all leave the value empty, which
    // reads as NULL.
    if (row >= 0 && DTable && DColumn >= 0 && DColumn < DTable->model()->columnCount())
        value = DTable->model()->value(row, DColumn);
    if (isNull)
        *isNull = !value.has_value();
    if (!value)
        return QByteArray();
    // Large-object fields hold text that ByteaFromText turns into bytes. Other fields are taken as
    // their UTF-8 text.
    return DTable->model()->isBlobField(DColumn) ? ByteaFromText(*value) : value->toUtf8();
}

// The label's text is a note only while no picture is shown.
QString TformBlobViewer::imageNote() const { return tmspic->pixmap().isNull() ? tmspic->text() : QString(); }

void TformBlobViewer::showImage(const QByteArray &bytes)
{
    // Cleared first, so a picture that fails to decode does not leave the previous record's image
    // behind.
    tmspic->clear();
    QString note;
    const QImage image = DecodeBlobPicture(bytes, &note);
    if (image.isNull())
        tmspic->setText(note);
    else
        tmspic->setPixmap(QPixmap::fromImage(image));
}

void TformBlobViewer::GetBlob()
{
    bool isNull = true;
    const QByteArray bytes = fieldBytes(&isNull);
    const QString scratch = ScratchFileName();
    // Each page is filled on its own: a page that fails shows nothing rather than the
    // previous record's data, and the other pages still show this record.
    const auto fill = [](auto &&page) {
        try {
            page();
        } catch (const std::exception &e) {
            showMessage(QString::fromUtf8(e.what()));
        }
    };
    // The text page loads the scratch file only if this call wrote it. Otherwise it stays empty
    // rather than showing an older file.
    bool scratchWritten = false;
    fill([&] {
        writeFileAtomically(scratch, bytes, true);
        scratchWritten = true;
    });
    fill([&] { showImage(bytes); });
    fill([&] {
        fraSQL->SynecSQL->clear();
        if (!isNull && scratchWritten)
            fraSQL->loadFromFile(scratch);
    });
    fill([&] { MPHexEditorEx->setData(bytes); });
    fill([&] {
        if (isNull)
            webViewer->showBlank();
        else
            webViewer->showContent(scratch, bytes);
    });
}

void TformBlobViewer::btnPriorClick()
{
    const int row = record();
    // On the first record, or with no record, focus stays where it is, but the pages are still
    // refreshed.
    if (row > 0)
        DTable->focusRecord(row - 1, DColumn);
    GetBlob();
}

void TformBlobViewer::btnNextClick()
{
    const int row = record();
    TGridDataModel *model = DTable ? DTable->model() : nullptr;
    if (!model || row < 0)
        return GetBlob();
    // On the last loaded row, the next batch is fetched so Next can cross into rows not yet
    // loaded. At the real end, focus stays and the pages are refreshed.
    if (row + 1 >= model->rowCount() && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    if (row + 1 < model->rowCount())
        DTable->focusRecord(row + 1, DColumn);
    GetBlob();
}

void TformBlobViewer::writeField(const std::optional<QByteArray> &bytes)
{
    TGridDataModel *model = DTable ? DTable->model() : nullptr;
    const int row = record();
    if (!model || row < 0)
        throw EGridError(QStringLiteral("There is no record to change"));
    // No bytes means NULL. Bytes for a large-object field are encoded by ByteaToText; bytes for
    // other fields are decoded as UTF-8.
    const GridValue value = bytes ? GridValue(model->isBlobField(DColumn) ? ByteaToText(*bytes)
                                                                          : QString::fromUtf8(*bytes))
                                  : GridValue();
    try {
        // An edit is started only from browsing, so a record already being edited is reused.
        if (model->state() == TGridDataModel::State::Browse)
            model->edit(row);
        model->setFieldValue(row, DColumn, value);
        model->post();
    } catch (...) {
        // Any failure cancels the pending edit and rethrows the original error. The cancel is
        // guarded, so a second failure does not replace the first.
        guarded([&] { model->cancel(); });
        throw;
    }
}

void TformBlobViewer::btnLoadClick()
{
    const QString path = prompts().openFileName(QStringLiteral("Open"), QString(), qtFileFilter(kFileFilter));
    if (path.isEmpty())
        return;
    try {
        // Read and write errors alike end in a message. GetBlob still runs, so the pages show what
        // the record holds now.
        writeField(readWholeFile(path));
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
    }
    GetBlob();
}

void TformBlobViewer::btnSaveClick()
{
    QString path = prompts().saveFileName(QStringLiteral("Save As"), QString(), qtFileFilter(kFileFilter));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jpeg");
    try {
        writeFileAtomically(path, fieldBytes(), false);   // reading the field only: no edit, no post
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
    }
}

void TformBlobViewer::btnClearClick()
{
    bool isNull = true;
    fieldBytes(&isNull);
    // Clearing a field that is already NULL writes nothing and only refreshes the pages.
    if (!isNull) {
        try {
            writeField(std::nullopt);
        } catch (const std::exception &e) {
            showMessage(QString::fromUtf8(e.what()));
        }
    }
    GetBlob();
}

void InstallBlobViewer()
{
    TframeCxdbgrid::SetBlobViewerHook([](TframeCxdbgrid &frame, int column) {
        TformBlobViewer viewer(&frame);
        viewer.DTable = &frame;
        viewer.DColumn = column;
        viewer.DFileName = frame.model()->fieldName(column);
        bool isNull = true;
        viewer.fieldBytes(&isNull);
        // Pages are filled only for a non-null field. A NULL field opens on the pages' initial
        // empty state.
        if (!isNull)
            viewer.GetBlob();
        prompts().execDialog(viewer);
    });
}

} // namespace qv
