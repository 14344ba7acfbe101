#pragma once
#include <QGraphicsView>

namespace qv {

class TacQueryBuilder;

// The mime type of an object dragged from the builder's metadata tree: "schema\nname".
inline constexpr char kAqbObjectMime[] = "application/x-quenvale-aqb-object";

// The design pane: shows the design scene and takes objects dropped from the metadata tree.
class TacDesignView : public QGraphicsView {
    Q_OBJECT
public:
    TacDesignView(QGraphicsScene *scene, TacQueryBuilder *builder);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TacQueryBuilder *m_builder;
};

} // namespace qv
