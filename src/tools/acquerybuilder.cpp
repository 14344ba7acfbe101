/*
 * Builds the builder widget and keeps one query model in step with the design scene, the columns
 * grid, the structure tree and the SQL text. Edits from the diagram, grid or add-object window go
 * through changeQuery. It first emits changeRequested so pending typed text is handed over, asks
 * before replacing a statement the diagram cannot show, applies the edit to a copy, then resyncs
 * the views and emits SQLUpdated. Text enters through setSQL or followSQL, which parse it against
 * the metadata and adopt the result. m_reason holds why the last text could not be followed and is
 * cleared by every query change.
 */
#include "acquerybuilder.h"

#include "acaddobjectwindow.h"
#include "accolumnsgrid.h"
#include "acdesignscene.h"
#include "acdesignview.h"
#include "acmetadatatree.h"
#include "acquerystructure.h"
#include "actablebox.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "platform/ui/prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

// The builder starts with the SQL 89 provider. The structure tree and the follow label start
// hidden, and the closing queryChanged(false) syncs the empty views without emitting SQLUpdated.
TacQueryBuilder::TacQueryBuilder(QWidget *parent) : QWidget(parent), m_provider(std::make_unique<TacSQL89SyntaxProvider>())
{
    setObjectName(QStringLiteral("acQueryBuilder"));
    // All three fonts begin as the widget's own font, so applyAppearance below has real values to
    // apply.
    GridFont = TableFont = TreeFont = font();
    tvMetadata = new TacMetadataTree;
    scDesign = new TacDesignScene(this);
    gvDesign = new TacDesignView(scDesign, this);
    grColumns = new TacColumnsGrid(this);
    tvQueryStructure = new TacQueryStructure(this);
    tvQueryStructure->hide();
    lblFollow = new QLabel;
    lblFollow->setObjectName(QStringLiteral("lblFollow"));
    lblFollow->setWordWrap(true);
    lblFollow->hide();

    auto *designPane = new QWidget;
    auto *designLayout = new QVBoxLayout(designPane);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(2);
    designLayout->addWidget(lblFollow);
    designLayout->addWidget(gvDesign, 1);
    auto *centre = new QSplitter(Qt::Vertical);
    centre->setObjectName(QStringLiteral("spDesign"));
    centre->addWidget(designPane);
    centre->addWidget(grColumns);
    centre->setStretchFactor(0, 3);
    centre->setStretchFactor(1, 1);
    // These are the initial pixel heights of the design pane and the grid. The 3:1 stretch factors
    // govern how later resizing is shared.
    centre->setSizes({300, 140});
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(tvMetadata);
    split->addWidget(centre);
    split->addWidget(tvQueryStructure);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 800, 160});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Double-clicks are run inside guarded, the same wrapper RefreshMetadata puts around its
    // refresh. An exception from addObject, such as an unlisted object, therefore does not leave
    // the slot unhandled.
    connect(tvMetadata, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { guarded([&] { metadataActivated(item); }); });
    applyAppearance();
    queryChanged(false);
}

TacQueryBuilder::~TacQueryBuilder() = default;

void TacQueryBuilder::setSyntaxProvider(std::unique_ptr<TacSyntaxProvider> provider)
{
    // the query stays; the next change in the builder writes it in the new dialect, and a
    // query the new dialect cannot write says so at once
    m_provider = std::move(provider);
    // While m_reason is set, the label already explains the unfollowed text, so the dialect check
    // is skipped and that message is kept.
    if (!m_reason.isEmpty())
        return;   // the builder is showing why it cannot follow the text
    try {
        // SQL() is called only to test whether the new dialect can write the query. Its result is
        // discarded, and on success any earlier "cannot be written" message is cleared.
        SQL();
        showMessage(QString());
    } catch (const EAqbCannotWrite &e) {
        showMessage(QStringLiteral("The query cannot be written: ") + QString::fromUtf8(e.what()));
    }
}

void TacQueryBuilder::RefreshMetadata()
{
    // showMetadata runs even when the refresh failed. It then shows whatever the container holds,
    // which is nothing unless it is loaded.
    guarded([&] { m_metadata.refresh(); });
    showMetadata();
}

// A query with no sources gives an empty string, because toSql returns early.
QString TacQueryBuilder::SQL() const { return m_query.toSql(*m_provider); }

TacQuery TacQueryBuilder::parse(const QString &sql, bool reportSyntax)
{
    // Only a PostgreSQL provider can ask for INTO clauses to be denied. With any other provider
    // the reader gets false.
    const auto *pg = dynamic_cast<const TacPGSQLSyntaxProvider *>(m_provider.get());
    try {
        return readQuerySql(sql, m_metadata, pg && pg->DenyIntoClause);
    } catch (const EAqbSyntaxError &e) {
        // SQLError is emitted only on request, and the syntax error is rethrown either way. Other
        // exceptions, including EAqbCannotFollow, are not caught here.
        if (reportSyntax)
            emit SQLError(QString::fromUtf8(e.what()), e.position);
        throw;
    }
}

void TacQueryBuilder::showMessage(const QString &text)
{
    lblFollow->setText(text);
    // An empty text hides the label, so showMessage(QString()) is how a message is cleared.
    lblFollow->setVisible(!text.isEmpty());
}

// Boxes are matched on schema, name and alias together. With two copies of a table, one unaliased
// and one aliased t_1, each copy keeps its own position and size. A source with no match keeps the
// geometry the reader gave it.
void TacQueryBuilder::adopt(TacQuery parsed)
{
    // boxes of objects that stay keep their place
    for (TacQuerySource &s : parsed.sources)
        for (const TacQuerySource &old : std::as_const(m_query.sources))
            if (old.schema == s.schema && old.name == s.name && old.alias == s.alias) {
                s.pos = old.pos;
                s.size = old.size;
                break;
            }
    m_query = parsed;
    // changeQuery compares this counter before and after emitting changeRequested, to detect typed
    // text that was adopted in between.
    ++m_adoptions;
    // false means the query came from the text, so it is not written back into the editor, where
    // it would overwrite what is being typed.
    queryChanged(false);
}

// On EAqbCannotFollow, m_query stays as it was and m_reason is set, so later builder changes ask
// before replacing the text. A syntax error propagates and leaves m_reason untouched.
void TacQueryBuilder::setSQL(const QString &sql)
{
    TacQuery parsed;
    try {
        parsed = parse(sql, true);
    } catch (const EAqbCannotFollow &e) {
        m_reason = QString::fromUtf8(e.what());
        showMessage(QStringLiteral("The builder cannot follow this statement: ") + m_reason);
        throw;
    }
    adopt(parsed);
}

// Syntax errors are not reported as SQLError and still throw to the caller. Only the cannot-follow
// case becomes a false return.
bool TacQueryBuilder::followSQL(const QString &sql)
{
    TacQuery parsed;
    try {
        parsed = parse(sql, false);
    } catch (const EAqbCannotFollow &e) {
        m_reason = QString::fromUtf8(e.what());
        showMessage(QStringLiteral("The builder cannot follow this statement: ") + m_reason);
        return false;
    }
    adopt(parsed);
    return true;
}

void TacQueryBuilder::queryChanged(bool fromBuilder)
{
    // Any query change, from either side, means the diagram shows the query again, so the
    // cannot-follow reason and its label go.
    m_reason.clear();
    showMessage(QString());
    scDesign->sync();
    grColumns->sync();
    tvQueryStructure->sync();
    // Changes that came from the text stop here: the views are synced, but the editor is not
    // rewritten.
    if (!fromBuilder)
        return;
    QString sql;
    try {
        sql = SQL();
    } catch (const EAqbCannotWrite &e) {
        // the editor keeps its text until the query can be written again
        showMessage(QStringLiteral("The query cannot be written: ") + QString::fromUtf8(e.what()));
        return;
    }
    emit SQLUpdated(sql);
}

// Returns true without asking when no unfollowed statement is in the text. The dialog defaults to
// No, so dismissing it keeps the typed statement.
bool TacQueryBuilder::mayReplaceTypedText()
{
    if (m_reason.isEmpty())
        return true;   // the text is the diagram's query
    const bool replace =
        prompts().messageBox(QMessageBox::Question, QStringLiteral("Confirm"),
                             QStringLiteral("The SQL text holds a statement the diagram does not show (") + m_reason +
                                 QStringLiteral(").\nReplace it with the diagram's query? (Undo in the SQL text brings it back.)"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    // On No, the clicked widget may already show its own new state, such as a ticked box, so the
    // views are redrawn from the unchanged query.
    if (!replace)
        resyncLater();
    return replace;
}

void TacQueryBuilder::resyncLater()
{
    // The zero timer delays the sync until the current click handler has finished, instead of
    // rebuilding the box or cell under it.
    QTimer::singleShot(0, this, [this] {   // the box or cell that was clicked shows the query as it is
        scDesign->sync();
        grColumns->sync();
    });
}

void TacQueryBuilder::changeQuery(const std::function<void(TacQuery &)> &edit)
{
    // Slots connected to changeRequested may call followSQL before emit returns, which adopts the
    // text and increments m_adoptions.
    const int adoptions = m_adoptions;
    emit changeRequested();
    if (m_adoptions != adoptions) {
        // the diagram now shows the text typed a moment ago; the click was made on the diagram
        // as it was before, so it is not applied to this one
        resyncLater();
        return;
    }
    // This is captured before asking, because a successful change clears m_reason through
    // queryChanged.
    const bool replacingTypedText = !m_reason.isEmpty();
    if (!mayReplaceTypedText())
        return;
    // The edit works on a copy. If edit throws, m_query is untouched, no signal is sent and the
    // exception reaches the caller.
    TacQuery changed = m_query;
    edit(changed);   // a failing edit leaves the query as it was
    m_query = changed;
    queryChanged(true);
    // This is emitted after SQLUpdated, so listeners learn that the typed text was deliberately
    // replaced.
    if (replacingTypedText)
        emit typedTextReplaced();
}

void TacQueryBuilder::clearQuery()
{
    // No SQLUpdated is emitted, so the editor's text is left as it is.
    m_query = TacQuery();
    queryChanged(false);
}

int TacQueryBuilder::addObject(const QString &schema, const QString &name, const QPointF &at)
{
    // The object must be one the container lists. Otherwise a runtime_error is thrown before any
    // change is requested or any prompt is shown.
    TacMetadataObject *object = m_metadata.findRelation(schema, name);
    if (!object)
        throw std::runtime_error((schema + QLatin1Char('.') + name + QStringLiteral(" is not a table or view the builder lists")).toStdString());
    // Columns are read once, outside the edit, which runs only after changeRequested and the
    // replace prompt.
    const QStringList columns = m_metadata.columnsOf(*object);
    int added = -1;
    changeQuery([&](TacQuery &q) {
        // a second copy of an object is there for a join of its own: its keys make no links
        const bool copy = std::any_of(q.sources.begin(), q.sources.end(), [&](const TacQuerySource &s) { return s.oid == object->oid; });
        added = q.addSource(object->schema, object->name, object->oid, columns);
        q.sources[added].pos = at;
        // A foreign key between the new object and an earlier source becomes a link. For example,
        // adding orders (child, customer_id) after customers (parent, id) calls addLink(customers,
        // "id", orders, "customer_id").
        for (const TacForeignKey &key : copy ? QVector<TacForeignKey>() : m_metadata.foreignKeys()) {
            for (int other = 0; other < added; ++other) {
                const QString otherOid = q.sources[other].oid;
                const bool child = key.childOid == object->oid && key.parentOid == otherOid;
                const bool parent = key.parentOid == object->oid && key.childOid == otherOid;
                if (!child && !parent)
                    continue;
                // other is always below added, so any existing link for the pair has exactly left
                // == other and right == added. A second key between the same two objects therefore
                // adds nothing.
                if (std::any_of(q.links.begin(), q.links.end(), [&](const TacQueryLink &l) { return l.left == other && l.right == added; }))
                    continue;   // one link per pair of objects
                const QStringList &mine = child ? key.childColumns : key.parentColumns;
                const QStringList &theirs = child ? key.parentColumns : key.childColumns;
                // Each column pair of a composite key is added to the same link, because addLink
                // appends pairs to an existing link between the same two sources.
                for (int p = 0; p < mine.size(); ++p)
                    q.addLink(other, theirs[p], added, mine.value(p));
            }
        }
    });
    // This stays -1 when the user declined to replace typed text, or when the click was dropped
    // because text had just been adopted.
    return added;
}

void TacQueryBuilder::removeObject(int source)
{
    changeQuery([&](TacQuery &q) { q.removeSource(source); });
}

void TacQueryBuilder::setFieldTicked(int source, const QString &column, bool on)
{
    // Skipping an unchanged tick avoids the replace prompt and a rewrite of the SQL.
    if (on == m_query.isTicked(source, column))
        return;
    changeQuery([&](TacQuery &q) { q.setTicked(source, column, on); });
}

int TacQueryBuilder::addLink(int a, const QString &ac, int b, const QString &bc)
{
    int link = -1;
    // This stays -1 if the change was not applied.
    changeQuery([&](TacQuery &q) { link = q.addLink(a, ac, b, bc); });
    return link;
}

void TacQueryBuilder::setJoinKind(int link, TacJoinKind kind)
{
    // The kind is refused before changeQuery, so no prompt or text rewrite happens for a join the
    // provider cannot write. Otherwise toSql would throw EAqbCannotWrite later.
    if (kind != TacJoinKind::Inner && m_provider->joinsInWhere())
        throw std::runtime_error((QStringLiteral("The ") + m_provider->name()
                                  + QStringLiteral(" provider writes inner joins only; choose ANSI 92 or PostgreSQL for an outer join"))
                                     .toStdString());
    changeQuery([&](TacQuery &q) { q.setJoinKind(link, kind); });
}

void TacQueryBuilder::removeLink(int link, int pair)
{
    // Removes one column pair. The link itself goes only when its last pair goes.
    changeQuery([&](TacQuery &q) { q.removeLinkPair(link, pair); });
}

void TacQueryBuilder::setSourceGeometry(int source, const QPointF &pos, const QSizeF &size)
{
    // Out-of-range indices are ignored. Geometry bypasses queryChanged and leaves m_reason alone,
    // so moving a box never rewrites the text or prompts.
    if (source >= 0 && source < m_query.sources.size()) {
        m_query.sources[source].pos = pos;
        m_query.sources[source].size = size;
    }
}

void TacQueryBuilder::showAddObjectWindow()
{
    // The window lives on the stack and execDialog runs it modally, so the method returns only
    // when it is closed.
    TacAddObjectWindow window(this, this);
    prompts().execDialog(window);
}

// ---- views -------------------------------------------------------------------------------------

void TacQueryBuilder::showMetadata()
{
    // The tree is cleared first, so a container that is not loaded leaves an empty tree.
    tvMetadata->clear();
    if (!m_metadata.loaded())
        return;
    auto *root = new QTreeWidgetItem(tvMetadata, {m_metadata.databaseName()});
    const std::pair<AqbObjectKind, QString> folders[] = {{AqbObjectKind::Table, QStringLiteral("Tables")},
                                                         {AqbObjectKind::View, QStringLiteral("Views")},
                                                         {AqbObjectKind::Procedure, QStringLiteral("Procedures")}};
    for (const QString &schema : m_metadata.schemas()) {
        auto *schemaItem = new QTreeWidgetItem(root, {schema});
        for (const auto &[kind, caption] : folders) {
            const auto objects = m_metadata.objectsOf(schema, kind);
            // Folders with no objects of their kind are not shown.
            if (objects.isEmpty())
                continue;
            auto *folder = new QTreeWidgetItem(schemaItem, {caption});
            for (const TacMetadataObject *object : objects) {
                auto *item = new QTreeWidgetItem(folder, {object->name});
                // Procedures get no schema or name role, so mimeData refuses to drag them and
                // metadataActivated ignores them.
                if (kind != AqbObjectKind::Procedure) {
                    item->setData(0, TacMetadataTree::kSchemaRole, object->schema);
                    item->setData(0, TacMetadataTree::kNameRole, object->name);
                }
            }
        }
        // Schemas open only when DefaultExpandLevel is above 1, while the database root is always
        // opened.
        schemaItem->setExpanded(DefaultExpandLevel > 1);
    }
    root->setExpanded(true);
}

void TacQueryBuilder::metadataActivated(QTreeWidgetItem *item)
{
    // Items without a name role are ignored. The object is added at the default point, since no
    // position is passed.
    if (item && item->data(0, TacMetadataTree::kNameRole).isValid())
        addObject(item->data(0, TacMetadataTree::kSchemaRole).toString(), item->data(0, TacMetadataTree::kNameRole).toString());
}

void TacQueryBuilder::setQueryStructureVisible(bool on) { tvQueryStructure->setVisible(on); }

// isHidden reports the explicit setting even while the builder itself is not on screen, which
// isVisible would not.
bool TacQueryBuilder::queryStructureVisible() const { return !tvQueryStructure->isHidden(); }

void TacQueryBuilder::applyAppearance()
{
    // The ultra-flat and none styles leave the current line width as it is.
    switch (BorderStyle) {
    case TacBorderStyle::qbbs3D: gvDesign->setFrameStyle(QFrame::Panel | QFrame::Sunken); gvDesign->setLineWidth(2); break;
    case TacBorderStyle::qbbsFlat: gvDesign->setFrameStyle(QFrame::Box | QFrame::Plain); gvDesign->setLineWidth(1); break;
    case TacBorderStyle::qbbsUltraFlat: gvDesign->setFrameStyle(QFrame::StyledPanel | QFrame::Plain); break;
    case TacBorderStyle::qbbsNone: gvDesign->setFrameStyle(QFrame::NoFrame); break;
    }
    grColumns->setFont(GridFont);
    tvMetadata->setFont(TreeFont);
    tvQueryStructure->setFont(TreeFont);
    // FontCharset is only stored as a dynamic property on each widget; nothing in this file reads
    // it back.
    for (QWidget *widget : {static_cast<QWidget *>(grColumns), static_cast<QWidget *>(tvMetadata),
                            static_cast<QWidget *>(tvQueryStructure), static_cast<QWidget *>(gvDesign)})
        widget->setProperty("fontCharset", FontCharset);
    // the boxes take their width from the option only when first placed; links and fonts now
    scDesign->sync();
    // Invalidating the background layer throws away the scene's cached background, so it is drawn
    // again with the current settings.
    scDesign->invalidate(QRectF(), QGraphicsScene::BackgroundLayer);
    scDesign->update();
}

} // namespace qv
