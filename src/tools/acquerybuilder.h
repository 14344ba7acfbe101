#pragma once
#include "acmetadata.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>
#include <stdexcept>

class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

// The SQL dialects the builder writes: ANSI 89 joins in WHERE, ANSI 92 and PostgreSQL with
// INNER JOIN ... ON.
class TacSyntaxProvider {
public:
    virtual ~TacSyntaxProvider() = default;
    virtual QString name() const = 0;
    virtual bool joinsInWhere() const { return false; }
};
class TacPGSQLSyntaxProvider : public TacSyntaxProvider {
public:
    enum IdentCaseSens { icsNonSensitive, icsSensitiveUpperCase, icsSensitiveLowerCase };
    QString name() const override { return QStringLiteral("PostgreSQL"); }
    bool DenyIntoClause = false;
    IdentCaseSens IdentCaseSensitivity = icsNonSensitive;
};
class TacSQL92SyntaxProvider : public TacSyntaxProvider {
public:
    QString name() const override { return QStringLiteral("ANSI 92"); }
    bool UseInformationSchema = true;
};
class TacSQL89SyntaxProvider : public TacSyntaxProvider {
public:
    QString name() const override { return QStringLiteral("ANSI 89"); }
    bool joinsInWhere() const override { return true; }
};

// A statement the builder reads but cannot show (it keeps the text as it is).
class EAqbCannotFollow : public std::runtime_error {
public:
    explicit EAqbCannotFollow(const QString &why) : std::runtime_error(why.toStdString()) {}
};

// An object added to the query, its columns and which of them are ticked.
struct TacQuerySource {
    QString schema, name, alias, oid;
    QStringList columns;
    QString qualifier() const { return alias.isEmpty() ? name : alias; }
};
struct TacQueryField {
    int source = 0;
    QString column;
};
// A link between two sources: columns of `left` equal to columns of `right`.
struct TacQueryLink {
    int left = 0, right = 0;
    QStringList leftColumns, rightColumns;
};

// The query the builder holds and the SQL text written from it or read into it.
struct TacQuery {
    QVector<TacQuerySource> sources;
    QVector<TacQueryField> fields;   // ticked columns in their order; none = "*"
    QVector<TacQueryLink> links;
    QString toSql(const TacSyntaxProvider &provider) const;
    bool isTicked(int source, const QString &column) const;
};

// Appearance settings of the builder (they change how it looks, not what it writes).
enum class TacLinkPainter { Access, MSSQL, Simple };
enum class TacListStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum class TacBkImageDarkness { bgidWhite, bgidLight, bgidDark };
enum class TacBorderStyle { qbbs3D, qbbsFlat, qbbsUltraFlat, qbbsNone };

// A compact visual query builder: the metadata tree (schemas, then "Tables", "Views" and
// "Procedures"), the design pane where each added table or view shows its columns with
// check boxes, the links made from foreign keys, and the query-structure tree. It writes a
// one-line SELECT (the plain-text generator) and reads back a plain SELECT of listed objects.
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

    // The query as SQL (plain-text generator).
    QString SQL() const;
    // Reads a statement: a syntax error emits SQLError and throws; a statement the builder
    // cannot show leaves the query as it was, shows why and throws EAqbCannotFollow.
    void setSQL(const QString &sql);
    // As setSQL, but only shows why it cannot follow (for text as it is being typed).
    bool followSQL(const QString &sql);
    QString cannotFollowReason() const { return m_reason; }

    const TacQuery &query() const { return m_query; }
    // Adds a listed table or view; links it to the sources already there by their foreign
    // keys. Returns its index. Throws when the object is not listed.
    int addObject(const QString &schema, const QString &name);
    void removeObject(int source);
    void setFieldTicked(int source, const QString &column, bool on);
    void clearQuery();

    // Appearance and tree options.
    TacLinkPainter LinkPainter = TacLinkPainter::Access;
    TacListStyle AddObjectListStyle = TacListStyle::vsIcon;
    TacBkImageDarkness BkImageDarkness = TacBkImageDarkness::bgidWhite;
    TacBorderStyle BorderStyle = TacBorderStyle::qbbsUltraFlat;
    int DefaultTableWidth = 120;
    bool ShowFields = true, ShowFrom = true;
    bool ExpandFieldsNodes = true, ExpandFromNodes = true, ExpandQueryNodes = true, ExpandUnionsNodes = true;
    int DefaultExpandLevel = 1;
    void setShowSystemObjects(bool on) { m_metadata.setShowSystemObjects(on); }
    bool showSystemObjects() const { return m_metadata.showSystemObjects(); }
    void setQueryStructureVisible(bool on);
    bool queryStructureVisible() const;
    // Shows the appearance settings (border, background) on the design pane.
    void applyAppearance();

    QTreeWidget *tvMetadata;
    QTreeWidget *tvDesign;
    QListWidget *lbLinks;
    QTreeWidget *tvQueryStructure;
    QLabel *lblFollow;

signals:
    // The plain-text generator: the query changed in the builder.
    void SQLUpdated(const QString &sql);
    // A statement handed to the builder has a syntax error at a character offset.
    void SQLError(const QString &message, int position);

private:
    void parseInto(const QString &sql, TacQuery &query, bool reportSyntax);
    void queryChanged(bool fromBuilder);
    void showMetadata();
    void showDesign();
    void showStructure();
    void designItemChanged(QTreeWidgetItem *item, int column);
    void metadataActivated(QTreeWidgetItem *item);

    TacMetadataContainer m_metadata;
    std::unique_ptr<TacSyntaxProvider> m_provider;
    TacQuery m_query;
    QString m_reason;
    bool m_filling = false;
    bool m_tickingInDesign = false;
};

} // namespace qv
