#include "acquerybuilder.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "platform/db/pgquote.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <pg_query.h>

namespace qv {

namespace {

constexpr int kSourceRole = Qt::UserRole + 1;
constexpr int kSchemaRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 3;

QString columnRef(const TacQuery &q, int source, const QString &column)
{
    return quoteIdent(q.sources[source].qualifier()) + QLatin1Char('.') + quoteIdent(column);
}

QString fromItem(const TacQuerySource &s)
{
    QString text = qualified(s.schema, s.name);
    if (!s.alias.isEmpty())
        text += QLatin1Char(' ') + quoteIdent(s.alias);
    return text;
}

QStringList linkConditions(const TacQuery &q, const TacQueryLink &link)
{
    QStringList out;
    for (int i = 0; i < link.leftColumns.size(); ++i)
        out << columnRef(q, link.left, link.leftColumns[i]) + QStringLiteral(" = ")
                   + columnRef(q, link.right, link.rightColumns.value(i));
    return out;
}

// ---- reading a statement's parse tree -------------------------------------------------------

QString sval(const QJsonValue &node) { return node.toObject().value("String").toObject().value("sval").toString(); }

struct Reader {
    TacMetadataContainer &meta;
    TacQuery &q;

    [[noreturn]] static void cannot(const QString &why) { throw EAqbCannotFollow(why); }

    void onlyKeys(const QJsonObject &o, const QStringList &allowed, const QString &what)
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!allowed.contains(it.key()))
                cannot(QStringLiteral("%1 holds %2").arg(what, it.key()));
    }

    int addRange(const QJsonObject &rv)
    {
        onlyKeys(rv, {"schemaname", "relname", "inh", "relpersistence", "alias", "location"}, QStringLiteral("the FROM item"));
        const QString schema = rv.value("schemaname").toString();
        const QString name = rv.value("relname").toString();
        TacMetadataObject *object = nullptr;
        if (!schema.isEmpty()) {
            object = meta.findRelation(schema, name);
        } else {
            object = meta.findRelation(QStringLiteral("public"), name);
            if (!object) {
                const auto found = meta.findRelations(name);
                if (found.size() == 1)
                    object = found.first();
            }
        }
        if (!object)
            cannot(QStringLiteral("%1 is not a table or view the builder lists").arg(schema.isEmpty() ? name : schema + "." + name));
        const QJsonObject alias = rv.value("alias").toObject();
        if (alias.contains("colnames"))
            cannot(QStringLiteral("the FROM item renames columns"));
        TacQuerySource source{object->schema, object->name, alias.value("aliasname").toString(), object->oid,
                              meta.columnsOf(*object)};
        q.sources << source;
        return int(q.sources.size() - 1);
    }

    // (source, column) of a column reference.
    std::pair<int, QString> column(const QJsonObject &ref)
    {
        const QJsonArray fields = ref.value("fields").toArray();
        QStringList parts;
        for (const QJsonValue &f : fields) {
            if (!f.toObject().contains("String"))
                cannot(QStringLiteral("a column reference the builder cannot show"));
            parts << sval(f);
        }
        if (parts.isEmpty() || parts.size() > 3)
            cannot(QStringLiteral("a column reference the builder cannot show"));
        const QString col = parts.last();
        QVector<int> hits;
        for (int i = 0; i < q.sources.size(); ++i) {
            const TacQuerySource &s = q.sources[i];
            bool nameOk = parts.size() == 1 || s.qualifier() == parts[parts.size() - 2];
            if (parts.size() == 3)
                nameOk = nameOk && s.alias.isEmpty() && s.schema == parts[0];
            if (nameOk && s.columns.contains(col))
                hits << i;
        }
        if (hits.size() != 1)
            cannot(QStringLiteral("the column %1 is %2").arg(parts.join('.'), hits.isEmpty() ? "not found" : "ambiguous"));
        return {hits.first(), col};
    }

    // Equalities between columns of two sources, joined by AND, become links.
    void conditions(const QJsonValue &node)
    {
        const QJsonObject o = node.toObject();
        if (o.contains("BoolExpr")) {
            const QJsonObject b = o.value("BoolExpr").toObject();
            if (b.value("boolop").toString() != QLatin1String("AND_EXPR"))
                cannot(QStringLiteral("a condition other than links joined by AND"));
            for (const QJsonValue &arg : b.value("args").toArray())
                conditions(arg);
            return;
        }
        const QJsonObject e = o.value("A_Expr").toObject();
        const QJsonArray op = e.value("name").toArray();
        if (e.value("kind").toString() != QLatin1String("AEXPR_OP") || op.size() != 1 || sval(op[0]) != QLatin1String("=")
            || !e.value("lexpr").toObject().contains("ColumnRef") || !e.value("rexpr").toObject().contains("ColumnRef"))
            cannot(QStringLiteral("a condition other than links between columns"));
        auto [l, lc] = column(e.value("lexpr").toObject().value("ColumnRef").toObject());
        auto [r, rc] = column(e.value("rexpr").toObject().value("ColumnRef").toObject());
        if (l == r)
            cannot(QStringLiteral("a condition within one object"));
        if (l > r) {
            std::swap(l, r);
            std::swap(lc, rc);
        }
        for (TacQueryLink &link : q.links)
            if (link.left == l && link.right == r) {
                link.leftColumns << lc;
                link.rightColumns << rc;
                return;
            }
        q.links << TacQueryLink{l, r, {lc}, {rc}};
    }

    void fromNode(const QJsonValue &node)
    {
        const QJsonObject o = node.toObject();
        if (o.contains("RangeVar")) {
            addRange(o.value("RangeVar").toObject());
        } else if (o.contains("JoinExpr")) {
            const QJsonObject j = o.value("JoinExpr").toObject();
            onlyKeys(j, {"jointype", "larg", "rarg", "quals"}, QStringLiteral("the join"));
            if (j.value("jointype").toString() != QLatin1String("JOIN_INNER"))
                cannot(QStringLiteral("a join other than an inner join"));
            fromNode(j.value("larg"));
            fromNode(j.value("rarg"));
            if (j.contains("quals"))
                conditions(j.value("quals"));
        } else {
            cannot(QStringLiteral("a FROM item other than a table or view"));
        }
    }

    void select(const QJsonObject &s)
    {
        onlyKeys(s, {"targetList", "fromClause", "whereClause", "limitOption", "op"}, QStringLiteral("the statement"));
        if (s.value("op").toString() != QLatin1String("SETOP_NONE"))
            cannot(QStringLiteral("a set operation"));
        for (const QJsonValue &item : s.value("fromClause").toArray())
            fromNode(item);
        if (s.contains("whereClause"))
            conditions(s.value("whereClause"));
        const QJsonArray targets = s.value("targetList").toArray();
        for (const QJsonValue &t : targets) {
            const QJsonObject rt = t.toObject().value("ResTarget").toObject();
            if (rt.contains("name"))
                cannot(QStringLiteral("a column alias"));
            const QJsonObject ref = rt.value("val").toObject().value("ColumnRef").toObject();
            const QJsonArray fields = ref.value("fields").toArray();
            if (fields.size() == 1 && fields[0].toObject().contains("A_Star")) {
                if (targets.size() != 1)
                    cannot(QStringLiteral("\"*\" beside other columns"));
                continue;
            }
            if (ref.isEmpty())
                cannot(QStringLiteral("an expression in the column list"));
            auto [source, col] = column(ref);
            q.fields << TacQueryField{source, col};
        }
    }
};

int utf8OffsetToChar(const QString &text, int byteOffset)
{
    return int(QString::fromUtf8(text.toUtf8().left(byteOffset)).size());
}

} // namespace

// ---- the query ---------------------------------------------------------------------------------

bool TacQuery::isTicked(int source, const QString &column) const
{
    for (const TacQueryField &f : fields)
        if (f.source == source && f.column == column)
            return true;
    return false;
}

QString TacQuery::toSql(const TacSyntaxProvider &provider) const
{
    if (sources.isEmpty())
        return QString();
    QStringList columns;
    for (const TacQueryField &f : fields)
        columns << columnRef(*this, f.source, f.column);
    QString sql = QStringLiteral("SELECT ") + (columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", ")));
    if (provider.joinsInWhere()) {
        QStringList from, where;
        for (const TacQuerySource &s : sources)
            from << fromItem(s);
        for (const TacQueryLink &link : links)
            where << linkConditions(*this, link);
        sql += QStringLiteral(" FROM ") + from.join(QStringLiteral(", "));
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        return sql;
    }
    sql += QStringLiteral(" FROM ") + fromItem(sources.first());
    for (int k = 1; k < sources.size(); ++k) {
        QStringList on;
        for (const TacQueryLink &link : links)
            if (std::max(link.left, link.right) == k)
                on << linkConditions(*this, link);
        sql += on.isEmpty() ? QStringLiteral(" CROSS JOIN ") + fromItem(sources[k])
                            : QStringLiteral(" INNER JOIN ") + fromItem(sources[k]) + QStringLiteral(" ON ")
                                  + on.join(QStringLiteral(" AND "));
    }
    return sql;
}

// ---- the builder -------------------------------------------------------------------------------

TacQueryBuilder::TacQueryBuilder(QWidget *parent) : QWidget(parent), m_provider(std::make_unique<TacSQL89SyntaxProvider>())
{
    setObjectName(QStringLiteral("acQueryBuilder"));
    tvMetadata = new QTreeWidget;
    tvMetadata->setObjectName(QStringLiteral("tvMetadata"));
    tvMetadata->setHeaderHidden(true);
    tvDesign = new QTreeWidget;
    tvDesign->setObjectName(QStringLiteral("tvDesign"));
    tvDesign->setHeaderHidden(true);
    tvDesign->setContextMenuPolicy(Qt::CustomContextMenu);
    lbLinks = new QListWidget;
    lbLinks->setObjectName(QStringLiteral("lbLinks"));
    lbLinks->setMaximumHeight(90);
    tvQueryStructure = new QTreeWidget;
    tvQueryStructure->setObjectName(QStringLiteral("tvQueryStructure"));
    tvQueryStructure->setHeaderHidden(true);
    tvQueryStructure->setFixedWidth(160);
    tvQueryStructure->hide();
    lblFollow = new QLabel;
    lblFollow->setObjectName(QStringLiteral("lblFollow"));
    lblFollow->setWordWrap(true);
    lblFollow->hide();

    auto *designPane = new QWidget;
    auto *designLayout = new QVBoxLayout(designPane);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->addWidget(lblFollow);
    designLayout->addWidget(tvDesign, 1);
    designLayout->addWidget(lbLinks);
    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(tvQueryStructure);
    split->addWidget(designPane);
    split->addWidget(tvMetadata);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(tvMetadata, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { guarded([&] { metadataActivated(item); }); });
    connect(tvDesign, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item, int column) { guarded([&] { designItemChanged(item, column); }); });
    connect(tvDesign, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *item = tvDesign->itemAt(pos);
        if (!item)
            return;
        const int source = item->data(0, kSourceRole).toInt();
        QMenu menu;
        QAction *remove = menu.addAction(QStringLiteral("Remove object"));
        if (menu.exec(tvDesign->viewport()->mapToGlobal(pos)) == remove)
            guarded([&] { removeObject(source); });
    });
    applyAppearance();
}

TacQueryBuilder::~TacQueryBuilder() = default;

void TacQueryBuilder::setSyntaxProvider(std::unique_ptr<TacSyntaxProvider> provider)
{
    // the query stays; the next change in the builder writes it in the new dialect
    m_provider = std::move(provider);
}

void TacQueryBuilder::RefreshMetadata()
{
    guarded([&] { m_metadata.refresh(); });
    showMetadata();
}

QString TacQueryBuilder::SQL() const { return m_query.toSql(*m_provider); }

void TacQueryBuilder::parseInto(const QString &sql, TacQuery &query, bool reportSyntax)
{
    const QByteArray utf8 = sql.toUtf8();
    PgQueryParseResult result = pg_query_parse(utf8.constData());
    if (result.error) {
        const QString message = QString::fromUtf8(result.error->message);
        const int position = utf8OffsetToChar(sql, std::max(0, result.error->cursorpos - 1));
        pg_query_free_parse_result(result);
        if (reportSyntax)
            emit SQLError(message, position);
        throw EAqbCannotFollow(message);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(result.parse_tree));
    pg_query_free_parse_result(result);
    const QJsonArray stmts = doc.object().value("stmts").toArray();
    if (stmts.isEmpty())
        return;   // nothing but blanks or comments: an empty query
    if (stmts.size() != 1)
        throw EAqbCannotFollow(QStringLiteral("the text holds more than one statement"));
    const QJsonObject stmt = stmts[0].toObject().value("stmt").toObject();
    if (!stmt.contains("SelectStmt"))
        throw EAqbCannotFollow(QStringLiteral("the statement is not a SELECT"));
    const QJsonObject select = stmt.value("SelectStmt").toObject();
    if (select.contains("intoClause") && dynamic_cast<TacPGSQLSyntaxProvider *>(m_provider.get())
        && static_cast<TacPGSQLSyntaxProvider *>(m_provider.get())->DenyIntoClause) {
        if (reportSyntax)
            emit SQLError(QStringLiteral("The INTO clause is not allowed"), 0);
        throw EAqbCannotFollow(QStringLiteral("The INTO clause is not allowed"));
    }
    if (!m_metadata.loaded())
        throw EAqbCannotFollow(QStringLiteral("the builder has no metadata"));
    Reader{m_metadata, query}.select(select);
}

void TacQueryBuilder::setSQL(const QString &sql)
{
    TacQuery parsed;
    try {
        parseInto(sql, parsed, true);
    } catch (const EAqbCannotFollow &e) {
        m_reason = QString::fromStdString(e.what());
        lblFollow->setText(QStringLiteral("The builder cannot follow this statement: ") + m_reason);
        lblFollow->show();
        throw;
    }
    m_query = parsed;
    queryChanged(false);
}

bool TacQueryBuilder::followSQL(const QString &sql)
{
    TacQuery parsed;
    try {
        parseInto(sql, parsed, false);
    } catch (const EAqbCannotFollow &e) {
        m_reason = QString::fromStdString(e.what());
        lblFollow->setText(QStringLiteral("The builder cannot follow this statement: ") + m_reason);
        lblFollow->show();
        return false;
    }
    m_query = parsed;
    queryChanged(false);
    return true;
}

void TacQueryBuilder::queryChanged(bool fromBuilder)
{
    m_reason.clear();
    lblFollow->clear();
    lblFollow->hide();
    if (!m_tickingInDesign)
        showDesign();
    showStructure();
    if (fromBuilder)
        emit SQLUpdated(SQL());
}

void TacQueryBuilder::clearQuery()
{
    m_query = TacQuery();
    queryChanged(false);
}

int TacQueryBuilder::addObject(const QString &schema, const QString &name)
{
    TacMetadataObject *object = m_metadata.findRelation(schema, name);
    if (!object)
        throw std::runtime_error(QStringLiteral("%1.%2 is not a table or view the builder lists").arg(schema, name).toStdString());
    TacQuerySource source{object->schema, object->name, QString(), object->oid, m_metadata.columnsOf(*object)};
    // a second object with a name already used gets an alias of its own
    auto used = [&](const QString &qualifier) {
        for (const TacQuerySource &s : m_query.sources)
            if (s.qualifier() == qualifier)
                return true;
        return false;
    };
    for (int n = 1; used(source.qualifier()); ++n)
        source.alias = object->name + QLatin1Char('_') + QString::number(n);
    m_query.sources << source;
    const int added = int(m_query.sources.size() - 1);
    for (const TacForeignKey &key : m_metadata.foreignKeys()) {
        for (int other = 0; other < added; ++other) {
            const QString otherOid = m_query.sources[other].oid;
            if (key.childOid == source.oid && key.parentOid == otherOid)
                m_query.links << TacQueryLink{other, added, key.parentColumns, key.childColumns};
            else if (key.parentOid == source.oid && key.childOid == otherOid)
                m_query.links << TacQueryLink{other, added, key.childColumns, key.parentColumns};
            else
                continue;
            break;   // one link per pair of sources
        }
    }
    queryChanged(true);
    return added;
}

void TacQueryBuilder::removeObject(int source)
{
    if (source < 0 || source >= m_query.sources.size())
        return;
    m_query.sources.remove(source);
    auto shift = [source](int &i) { if (i > source) --i; };
    QVector<TacQueryField> fields;
    for (TacQueryField f : m_query.fields)
        if (f.source != source) {
            shift(f.source);
            fields << f;
        }
    m_query.fields = fields;
    QVector<TacQueryLink> links;
    for (TacQueryLink l : m_query.links)
        if (l.left != source && l.right != source) {
            shift(l.left);
            shift(l.right);
            links << l;
        }
    m_query.links = links;
    queryChanged(true);
}

void TacQueryBuilder::setFieldTicked(int source, const QString &column, bool on)
{
    if (on == m_query.isTicked(source, column))
        return;
    if (on) {
        m_query.fields << TacQueryField{source, column};
    } else {
        for (int i = 0; i < m_query.fields.size(); ++i)
            if (m_query.fields[i].source == source && m_query.fields[i].column == column) {
                m_query.fields.remove(i);
                break;
            }
    }
    queryChanged(true);
}

// ---- views -------------------------------------------------------------------------------------

void TacQueryBuilder::showMetadata()
{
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
            if (objects.isEmpty())
                continue;
            auto *folder = new QTreeWidgetItem(schemaItem, {caption});
            for (const TacMetadataObject *object : objects) {
                auto *item = new QTreeWidgetItem(folder, {object->name});
                if (kind != AqbObjectKind::Procedure) {
                    item->setData(0, kSchemaRole, object->schema);
                    item->setData(0, kNameRole, object->name);
                }
            }
        }
        schemaItem->setExpanded(DefaultExpandLevel > 1);
    }
    root->setExpanded(true);
}

void TacQueryBuilder::metadataActivated(QTreeWidgetItem *item)
{
    if (item && item->data(0, kNameRole).isValid())
        addObject(item->data(0, kSchemaRole).toString(), item->data(0, kNameRole).toString());
}

void TacQueryBuilder::showDesign()
{
    m_filling = true;
    tvDesign->clear();
    for (int i = 0; i < m_query.sources.size(); ++i) {
        const TacQuerySource &s = m_query.sources[i];
        QString caption = s.schema + QLatin1Char('.') + s.name;
        if (!s.alias.isEmpty())
            caption += QStringLiteral(" (") + s.alias + QLatin1Char(')');
        auto *top = new QTreeWidgetItem(tvDesign, {caption});
        top->setData(0, kSourceRole, i);
        for (const QString &column : s.columns) {
            auto *item = new QTreeWidgetItem(top, {column});
            item->setData(0, kSourceRole, i);
            item->setData(0, kNameRole, column);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, m_query.isTicked(i, column) ? Qt::Checked : Qt::Unchecked);
        }
        top->setExpanded(true);
    }
    lbLinks->clear();
    for (const TacQueryLink &link : m_query.links)
        lbLinks->addItem(linkConditions(m_query, link).join(QStringLiteral(" AND ")));
    m_filling = false;
}

void TacQueryBuilder::designItemChanged(QTreeWidgetItem *item, int column)
{
    if (m_filling || column != 0 || !item->data(0, kNameRole).isValid())
        return;
    // the tree already shows the tick: it is not rebuilt under the item that changed
    m_tickingInDesign = true;
    try {
        setFieldTicked(item->data(0, kSourceRole).toInt(), item->data(0, kNameRole).toString(),
                       item->checkState(0) == Qt::Checked);
    } catch (...) {
        m_tickingInDesign = false;
        throw;
    }
    m_tickingInDesign = false;
}

void TacQueryBuilder::showStructure()
{
    tvQueryStructure->clear();
    auto *unions = new QTreeWidgetItem(tvQueryStructure, {QStringLiteral("UNIONS")});
    auto *queryNode = new QTreeWidgetItem(unions, {QStringLiteral("Query")});
    if (ShowFields) {
        auto *fields = new QTreeWidgetItem(queryNode, {QStringLiteral("FIELDS")});
        for (const TacQueryField &f : m_query.fields)
            new QTreeWidgetItem(fields, {columnRef(m_query, f.source, f.column)});
        fields->setExpanded(ExpandFieldsNodes);
    }
    if (ShowFrom) {
        auto *from = new QTreeWidgetItem(queryNode, {QStringLiteral("FROM")});
        for (const TacQuerySource &s : m_query.sources)
            new QTreeWidgetItem(from, {fromItem(s)});
        from->setExpanded(ExpandFromNodes);
    }
    queryNode->setExpanded(ExpandQueryNodes);
    unions->setExpanded(ExpandUnionsNodes);
}

void TacQueryBuilder::setQueryStructureVisible(bool on) { tvQueryStructure->setVisible(on); }

bool TacQueryBuilder::queryStructureVisible() const { return !tvQueryStructure->isHidden(); }

void TacQueryBuilder::applyAppearance()
{
    switch (BorderStyle) {
    case TacBorderStyle::qbbs3D: tvDesign->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case TacBorderStyle::qbbsFlat: tvDesign->setFrameStyle(QFrame::Box | QFrame::Plain); break;
    case TacBorderStyle::qbbsUltraFlat: tvDesign->setFrameStyle(QFrame::StyledPanel | QFrame::Plain); break;
    case TacBorderStyle::qbbsNone: tvDesign->setFrameStyle(QFrame::NoFrame); break;
    }
    const QColor background = BkImageDarkness == TacBkImageDarkness::bgidWhite   ? QColor(Qt::white)
                              : BkImageDarkness == TacBkImageDarkness::bgidLight ? QColor(Qt::lightGray)
                                                                                  : QColor(Qt::darkGray);
    QPalette palette = tvDesign->palette();
    palette.setColor(QPalette::Base, background);
    tvDesign->setPalette(palette);
}

} // namespace qv
