#pragma once
#include "acappearance.h"
#include "acmetadata.h"
#include "acmetadatatree.h"
#include "acquerymodel.h"
#include "acsqlreader.h"
#include "acsyntaxprovider.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTreeWidgetItem;

namespace qv {

class TacColumnsGrid;
class TacDesignScene;
class TacDesignView;
class TacQueryStructure;

// A visual query builder: the metadata tree (schemas, then "Tables", "Views" and
// "Procedures"), the design pane where each added table or view is a box of its columns with
// check boxes and links join them, the columns grid under it, and the query structure tree.
// It holds the query (TacQuery), writes it as a one-line SELECT (the plain-text generator) in
// the chosen dialect and reads a typed SELECT back into it.
class TacQueryBuilder : public QWidget {
    Q_OBJECT
public:
    explicit TacQueryBuilder(QWidget *parent = nullptr);
    ~TacQueryBuilder() override;

    TacMetadataContainer &MetadataContainer() { return m_metadata; }
    QVector<TacMetadataFilterItem> &MetadataFilter() { return m_metadata.filter(); }
    void setConnection(PgConnection *connection) { m_metadata.setConnection(connection); }
    // Reads the metadata again and shows it (failures go to the error dialog).
    void RefreshMetadata();

    // The syntax provider (owned).
    TacSyntaxProvider *SyntaxProvider() const { return m_provider.get(); }
    void setSyntaxProvider(std::unique_ptr<TacSyntaxProvider> provider);

    // The query as SQL (plain-text generator); throws EAqbCannotWrite.
    QString SQL() const;
    // Reads a statement: a syntax error emits SQLError and throws; a statement the builder
    // cannot show leaves the query as it was, shows why and throws EAqbCannotFollow.
    void setSQL(const QString &sql);
    // As setSQL, but only shows why it cannot follow (for text as it is being typed).
    bool followSQL(const QString &sql);
    QString cannotFollowReason() const { return m_reason; }

    const TacQuery &query() const { return m_query; }
    // Query operations as the diagram, the grid and the add-object window perform them; each
    // rewrites the SQL text.
    // Adds a listed table or view (at a point of the design pane, or beside the last box); a
    // foreign key to or from an object already there becomes a link. Returns its index.
    int addObject(const QString &schema, const QString &name, const QPointF &at = QPointF());
    void removeObject(int source);
    void setFieldTicked(int source, const QString &column, bool on);
    int addLink(int a, const QString &ac, int b, const QString &bc);
    // The ANSI 89 provider has no outer join PostgreSQL accepts: an outer kind is refused there.
    void setJoinKind(int link, TacJoinKind kind);
    void removeLink(int link, int pair);
    // While the SQL text holds a statement the diagram does not show, a change asks first
    // whether to replace that text; on No the query stays as it is.
    void changeQuery(const std::function<void(TacQuery &)> &edit);
    void clearQuery();
    // Where a box stands (no rewrite of the SQL).
    void setSourceGeometry(int source, const QPointF &pos, const QSizeF &size);
    // The add-object window (modal).
    void showAddObjectWindow();

    // Appearance and tree options.
    TacLinkPainter LinkPainter = TacLinkPainter::Access;
    TacListStyle AddObjectListStyle = TacListStyle::vsIcon;
    TacBkImageDarkness BkImageDarkness = TacBkImageDarkness::bgidWhite;
    TacBorderStyle BorderStyle = TacBorderStyle::qbbsUltraFlat;
    int DefaultTableWidth = 120;
    QFont GridFont, TableFont, TreeFont;
    int FontCharset = 1;   // the charset number of those fonts, kept with their widgets
    bool ShowFields = true, ShowFrom = true;
    bool ExpandFieldsNodes = true, ExpandFromNodes = true, ExpandQueryNodes = true, ExpandUnionsNodes = true;
    int DefaultExpandLevel = 1;
    void setShowSystemObjects(bool on) { m_metadata.setShowSystemObjects(on); }
    bool showSystemObjects() const { return m_metadata.showSystemObjects(); }
    void setQueryStructureVisible(bool on);
    bool queryStructureVisible() const;
    // Shows the appearance settings (border, background, fonts, link style) at once.
    void applyAppearance();

    TacMetadataTree *tvMetadata;
    TacDesignScene *scDesign;
    TacDesignView *gvDesign;
    TacColumnsGrid *grColumns;
    TacQueryStructure *tvQueryStructure;
    QLabel *lblFollow;

signals:
    // The plain-text generator: the query changed in the builder.
    void SQLUpdated(const QString &sql);
    // A statement handed to the builder has a syntax error at a character offset.
    void SQLError(const QString &message, int position);
    // A change in the diagram or the grid is about to be made: text typed and not yet handed
    // over (followSQL) is to be handed over now, so the change never passes over it.
    void changeRequested();
    // The user chose to replace typed text the diagram did not show with the diagram's query.
    void typedTextReplaced();

private:
    TacQuery parse(const QString &sql, bool reportSyntax);
    void adopt(TacQuery parsed);
    bool mayReplaceTypedText();
    void resyncLater();
    void queryChanged(bool fromBuilder);
    void showMessage(const QString &text);
    void showMetadata();
    void metadataActivated(QTreeWidgetItem *item);

    TacMetadataContainer m_metadata;
    std::unique_ptr<TacSyntaxProvider> m_provider;
    TacQuery m_query;
    QString m_reason;
    int m_adoptions = 0;   // queries read from the SQL text so far
};

} // namespace qv
