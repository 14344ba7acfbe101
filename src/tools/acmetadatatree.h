#pragma once
#include <QTreeWidget>

namespace qv {

// The builder's metadata tree: database, schemas, then "Tables", "Views" and "Procedures".
// Tables and views carry their schema and name and can be dragged onto the design pane.
class TacMetadataTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kSchemaRole = Qt::UserRole + 2;
    static constexpr int kNameRole = Qt::UserRole + 3;
    explicit TacMetadataTree(QWidget *parent = nullptr);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
};

} // namespace qv
