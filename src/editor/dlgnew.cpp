/*
 * Lets the user pick a template file from a folder tree, and manages that tree. TemplatesRoot
 * finds the templates folder from the TemplateDir registry value, or else uses a templates folder
 * in the program folder. The dialog shows each subfolder as a tab, with a leading "General" tab
 * for the root's own files, and lists the files of the current tab as icon items that carry their
 * absolute path. LoadTemplates rebuilds everything and restores the last used tab,
 * ScanTemplateRoot fills the tabs and items, and selecting an item shows the description read by
 * ReadTemplateDescription. The add, edit, delete and category buttons open modal helpers and
 * reload after a change, and done saves the current tab and the dialog size.
 */
#include "dlgnew.h"
#include "editortextcodec.h"

#include "frmcategory.h"
#include "frmmanagetemplate.h"
#include "umyreg.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {
namespace {

// Item data roles: the absolute file path, and an image index of 1 for an .sql file or 0
// otherwise, matching the icon chosen in ListFolder.
constexpr int kPathRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
const QString kGeneral = QStringLiteral("General");

// The entries of a folder that are not hidden, sorted by name without regard to case.
QFileInfoList visibleEntries(const QString &folder, QDir::Filters filters)
{
    // A missing folder yields an empty list rather than an error.
    QDir dir(folder);
    if (!dir.exists())
        return {};
    return dir.entryInfoList(filters | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

} // namespace

QString TemplatesRoot()
{
    // Falls back to the program folder when the key cannot be opened, or when the value is empty
    // or not an existing folder.
    TMyReg reg;
    if (reg.OpenKeyReadOnly(kSynMainKey)) {
        const QString dir = reg.ReadReg(QStringLiteral("TemplateDir"), QString());
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return QDir::cleanPath(dir);
    }
    return programFolder() + QStringLiteral("/templates");
}

bool IsValidTemplateName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Rejects blank names, "." and "..", and any name whose first character is a dot.
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String("..") ||
        name.startsWith(QLatin1Char('.')))
        return false;
    // A name containing either kind of slash or a control character is refused, e.g. "a/b", or a
    // name containing a tab.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString InvalidTemplateNameMessage(const QString &name)
{
    return QStringLiteral("The name \"%1\" cannot be used: a name must not be empty, start with a dot "
                          "or contain \"/\", \"\\\" or control characters.")
        .arg(name);
}

bool IsInsideFolder(const QString &root, const QString &path)
{
    // Both paths are made absolute and normalized, so "x/../../y" resolves above the root and
    // fails. The added slash keeps "/templates2/a" from matching root "/templates", and the root
    // itself does not count as inside.
    const QString base = QDir::cleanPath(QDir(root).absolutePath());
    const QString full = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    return full.startsWith(base + QLatin1Char('/'));
}

QString ReadTemplateDescription(const QString &fileName, const QString &marker, const QStringList *lines)
{
    QStringList fileLines;
    // Without lines, the whole file is read, decoded and split on LF. A trailing CR is dropped
    // below, so CRLF files work too.
    if (!lines) {
        fileLines = EditorTextCodec().decode(readWholeFile(fileName)).split(QLatin1Char('\n'));
        lines = &fileLines;
    }
    for (QString line : *lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int at = line.indexOf(marker);
        if (at < 0)
            continue;
        // If a '|' comes before the marker on that line, the search stops with an empty result.
        // Otherwise the text runs from just after the marker up to the next '|' or the line end;
        // e.g. marker "desc:" in "desc:Query|x" gives "Query".
        const int bar = line.indexOf(QLatin1Char('|'));
        if (bar >= 0 && bar < at)
            return QString();
        const int from = at + marker.size();
        const int to = line.indexOf(QLatin1Char('|'), from);
        return to < 0 ? line.mid(from) : line.mid(from, to - from);
    }
    // No line containing the marker gives an empty string, which lvwTemplatesSelectItem treats as
    // having no description.
    return QString();
}

TNewDialog::TNewDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewDialog"));
    setWindowTitle(QStringLiteral("Templates"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    tabTemplates = new QTabBar(this);
    tabTemplates->setObjectName(QStringLiteral("tabTemplates"));
    tabTemplates->setExpanding(false);
    lvwTemplates = new QListWidget(this);
    lvwTemplates->setObjectName(QStringLiteral("lvwTemplates"));
    lvwTemplates->setViewMode(QListView::IconMode);
    lvwTemplates->setIconSize(QSize(32, 32));
    lvwTemplates->setResizeMode(QListView::Adjust);   // auto-arranged
    lvwTemplates->setMovement(QListView::Static);
    lvwTemplates->setWordWrap(true);
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Editor options"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    radiCurEditor = new QRadioButton(QStringLiteral("Insert in the current editor"), GroupBox1);
    radiCurEditor->setObjectName(QStringLiteral("radiCurEditor"));
    radiCurEditor->setChecked(true);
    radiNedEditor = new QRadioButton(QStringLiteral("Insert in a new editor"), GroupBox1);
    radiNedEditor->setObjectName(QStringLiteral("radiNedEditor"));
    auto *editorOptions = new QVBoxLayout(GroupBox1);
    editorOptions->addWidget(radiCurEditor);
    editorOptions->addWidget(radiNedEditor);

    GroupBox2 = new QGroupBox(QStringLiteral("Template options"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *templateOptions = new QHBoxLayout(GroupBox2);
    // Each tool button is built from this table, and the loop writes each new button into its
    // dialog field through the stored pointer.
    const struct {
        QToolButton **button;
        const char *name, *hint;
        QStyle::StandardPixmap icon;
    } speedButtons[] = {
        {&sppAddCategory, "sppAddCategory", "Add category", QStyle::SP_FileDialogNewFolder},
        {&sppAddTemplate, "sppAddTemplate", "Add template", QStyle::SP_FileIcon},
        {&sppDeleteTemplate, "sppDeleteTemplate", "Delete template", QStyle::SP_TrashIcon},
        {&sppEditTemplate, "sppEditTemplate", "Edit template", QStyle::SP_FileDialogContentsView},
    };
    for (const auto &b : speedButtons) {
        *b.button = new QToolButton(GroupBox2);
        (*b.button)->setObjectName(QString::fromLatin1(b.name));
        (*b.button)->setToolTip(QString::fromLatin1(b.hint));
        (*b.button)->setIcon(style()->standardIcon(b.icon));
        (*b.button)->setAutoRaise(true);
        templateOptions->addWidget(*b.button);
    }

    cboLinebreak = new QComboBox(this);
    cboLinebreak->setObjectName(QStringLiteral("cboLinebreak"));
    // Kept hidden, yet LoadTemplates still fills it and selects the stored DefLineBreak index.
    cboLinebreak->setVisible(false);

    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(GroupBox1);
    bottom->addWidget(GroupBox2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    bottom->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(tabTemplates);
    layout->addWidget(lvwTemplates, 1);
    layout->addSpacing(6);
    layout->addWidget(lblDescription);
    layout->addSpacing(6);
    layout->addLayout(bottom);

    connect(tabTemplates, &QTabBar::currentChanged, this, [this](int i) { guarded([&] { tabTemplatesChange(i); }); });
    connect(lvwTemplates, &QListWidget::itemSelectionChanged, this, [this] { guarded([&] { lvwTemplatesSelectItem(); }); });
    // Double-click acts like OK, which accepts only when an item is selected.
    connect(lvwTemplates, &QListWidget::itemDoubleClicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { guarded([&] { btnCancelClick(); }); });
    connect(sppAddTemplate, &QToolButton::clicked, this, [this] { guarded([&] { sppAddTemplateClick(); }); });
    connect(sppEditTemplate, &QToolButton::clicked, this, [this] { guarded([&] { sppEditTemplateClick(); }); });
    connect(sppDeleteTemplate, &QToolButton::clicked, this, [this] { guarded([&] { sppDeleteTemplateClick(); }); });
    connect(sppAddCategory, &QToolButton::clicked, this, [this] { guarded([&] { sppAddCategoryClick(); }); });

    resize(sizeHint().expandedTo(QSize(350, 360)));   // never narrower than its option texts
    // Loading runs after every connection exists; tab signals are blocked inside it wherever tabs
    // change.
    guarded([&] { LoadTemplates(); });
}

QStringList TNewDialog::Categories() const
{
    QStringList names;
    for (int i = 0; i < tabTemplates->count(); ++i)
        names << tabTemplates->tabText(i);
    return names;
}

QListWidgetItem *TNewDialog::selectedItem() const
{
    const QList<QListWidgetItem *> selected = lvwTemplates->selectedItems();
    // With no selection this returns null, and callers treat that as nothing to act on.
    return selected.isEmpty() ? nullptr : selected.first();
}

QString TNewDialog::GetTemplateFile() const
{
    QListWidgetItem *item = selectedItem();
    return item ? item->data(kPathRole).toString() : QString();
}

bool TNewDialog::InsertInNewEditor() const { return radiNedEditor->isChecked(); }

void TNewDialog::LoadTemplates()
{
    WaitCursor wait;
    {
        // Tab signals are blocked while tabs are removed, so no change handler lists a folder in
        // the middle of the rebuild.
        const QSignalBlocker block(tabTemplates);
        while (tabTemplates->count() > 0)
            tabTemplates->removeTab(0);
    }
    lvwTemplates->clear();
    lblDescription->clear();
    // The current size becomes the minimum size, so a reload never shrinks the dialog.
    setMinimumSize(size());
    cboLinebreak->clear();
    cboLinebreak->addItems({QStringLiteral("No conversion"), QStringLiteral("Windows/DOS (CR+LF)"),
                            QStringLiteral("UNIX (LF)"), QStringLiteral("Mac (CR)")});

    QString lastTemplate;
    TMyReg reg;
    if (reg.OpenKeyReadOnly(kSynMainKey)) {
        resize(sizeHint().expandedTo(QSize(350, 360)));
        lastTemplate = reg.ReadReg(QStringLiteral("LastTemplate"), QString());
    }
    m_root = TemplatesRoot();
    TMyReg editorReg;
    if (editorReg.OpenKeyReadOnly(kSynEditorKey))
        cboLinebreak->setCurrentIndex(editorReg.ReadReg(QStringLiteral("DefLineBreak"), 1));

    ScanTemplateRoot();

    // The saved tab is matched by its text without regard to case. The change handler is called
    // directly because signals are blocked.
    if (!lastTemplate.isEmpty())
        for (int i = 0; i < tabTemplates->count(); ++i)
            if (tabTemplates->tabText(i).compare(lastTemplate, Qt::CaseInsensitive) == 0) {
                const QSignalBlocker block(tabTemplates);
                tabTemplates->setCurrentIndex(i);
                tabTemplatesChange(i);
                break;
            }
}

void TNewDialog::ScanTemplateRoot()
{
    const QSignalBlocker block(tabTemplates);
    lvwTemplates->setUpdatesEnabled(false);
    // Only folders make tabs here; the root's files are listed below by ListFolder. The first
    // folder found also adds "General" pointing at the root, so "General" is tab 0 whenever any
    // tabs exist.
    for (const QFileInfo &entry : visibleEntries(m_root, QDir::Files | QDir::Dirs)) {
        if (entry.isDir()) {
            if (tabTemplates->count() == 0)
                tabTemplates->setTabData(tabTemplates->addTab(kGeneral), m_root);
            tabTemplates->setTabData(tabTemplates->addTab(entry.fileName()), entry.absoluteFilePath());
        }
    }
    ListFolder(m_root);
    // With no root files, the "General" tab is removed, and the next folder becomes tab 0 and is
    // listed directly because signals are blocked. Otherwise tab 0 stays current, matching the
    // root listing already shown.
    if (lvwTemplates->count() == 0 && tabTemplates->count() > 0) {
        tabTemplates->removeTab(0);   // "General" with nothing in it
        if (tabTemplates->count() > 0) {
            tabTemplates->setCurrentIndex(0);
            tabTemplatesChange(0);
        }
    } else if (tabTemplates->count() > 0) {
        tabTemplates->setCurrentIndex(0);
    }
    lvwTemplates->setUpdatesEnabled(true);
}

void TNewDialog::ListFolder(const QString &folder)
{
    lvwTemplates->clear();
    lblDescription->clear();
    const QIcon icons[2] = {style()->standardIcon(QStyle::SP_FileIcon),
                            style()->standardIcon(QStyle::SP_FileDialogDetailedView)};
    for (const QFileInfo &file : visibleEntries(folder, QDir::Files)) {
        // e.g. "select.SQL" gets the second icon and "notes.txt" the first. completeBaseName keeps
        // inner dots, so "a.b.sql" shows as "a.b".
        const int image = file.suffix().compare(QLatin1String("sql"), Qt::CaseInsensitive) == 0 ? 1 : 0;
        auto *item = new QListWidgetItem(icons[image], file.completeBaseName(), lvwTemplates);
        item->setData(kPathRole, file.absoluteFilePath());
        item->setData(kImageRole, image);
    }
}

void TNewDialog::tabTemplatesChange(int index)
{
    if (index < 0)
        return;
    // Each tab's data holds the absolute path of its folder.
    ListFolder(tabTemplates->tabData(index).toString());
}

void TNewDialog::lvwTemplatesSelectItem()
{
    QListWidgetItem *item = selectedItem();
    if (!item) {
        lblDescription->clear();
        return;
    }
    // Falls back to the item's name when the file has no description.
    const QString description = ReadTemplateDescription(GetTemplateFile());
    lblDescription->setText(description.isEmpty() ? item->text() : description);
}

void TNewDialog::btnOkClick()
{
    if (selectedItem())
        accept();
}

void TNewDialog::btnCancelClick()
{
    // The selection is cleared so GetTemplateFile returns an empty string after a cancel.
    lvwTemplates->clearSelection();
    reject();
}

void TNewDialog::sppAddTemplateClick()
{
    TformManageTemplates editor(this);
    // A new template gets the category names and the root, and the list reloads only when the
    // editor sets DOK.
    editor.EditTmp = false;
    editor.Categories = Categories();
    editor.TemplatePath = m_root;
    editor.FormShow();
    prompts().execDialog(editor);
    if (editor.DOK)
        LoadTemplates();
}

void TNewDialog::sppEditTemplateClick()
{
    QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    // Modal, so closing this dialog can never take unsaved template text with it.
    TformManageTemplates editor(this);
    editor.EditTmp = true;
    editor.Categories = Categories();
    editor.TemplatePath = m_root;
    // The category index is the tab index, which follows the same order as Categories().
    editor.TemplateCategoryIndex = tabTemplates->currentIndex();
    editor.TemplateName = item->text();
    editor.TemplateFileName = item->data(kPathRole).toString();
    editor.FormShow();
    prompts().execDialog(editor);
    if (editor.DOK)
        lvwTemplatesSelectItem();   // the description may have changed
}

void TNewDialog::sppDeleteTemplateClick()
{
    QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    const QString path = item->data(kPathRole).toString();   // only paths the scan found
    if (prompts().messageBox(QMessageBox::Question, QStringLiteral("Confirm"),
                             QStringLiteral("Are you sure to delete the template ") + item->text() + QStringLiteral(" ?"),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return;
    QFile file(path);
    // A failed delete is reported, and the list is still reloaded afterwards.
    if (!file.remove())
        ShowErrorDialog(QStringLiteral("The template ") + item->text() + QStringLiteral(" could not be deleted: ") +
                        file.errorString());
    LoadTemplates();
}

void TNewDialog::sppAddCategoryClick()
{
    TformNewCategory category(this);
    category.TemplatePath = m_root;
    prompts().execDialog(category);
    if (category.DOK)
        LoadTemplates();
}

// Each way of closing the dialog (OK, Cancel or the window's close button) passes through here, so
// the tab and size are saved in every case.
void TNewDialog::done(int result)
{
    guarded([&] {
        TMyReg reg;
        // With no tabs, LastTemplate is not written, so its old value stays.
        if (tabTemplates->count() > 0)
            reg.WriteString(kSynMainKey, QStringLiteral("LastTemplate"), tabTemplates->tabText(tabTemplates->currentIndex()));
        reg.WriteInteger(kSynMainKey, QStringLiteral("NewWidth"), width());
        reg.WriteInteger(kSynMainKey, QStringLiteral("NewHeight"), height());
    });
    QDialog::done(result);
}

} // namespace qv
