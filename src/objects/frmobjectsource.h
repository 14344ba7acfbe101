#pragma once
#include "objectidentity.h"
#include <QString>
#include <QWidget>

class QTabWidget;
class QVBoxLayout;

namespace qv {

class PgConnection;
class TframeDependencies;
class TframeecSQL;

// The shape of the MDI property windows that show an object's DDL ("&Source", read-only)
// and, for most kinds, its dependencies ("&Dependencies"), tabs at the bottom. The window
// frees itself when closed. Every statement runs on the main connection.
class TformObjectSource : public QWidget, public TObjectIdentity {
    Q_OBJECT
public:
    QTabWidget *pageControl() const { return m_pages; }
    TframeecSQL *fraSQL = nullptr;
    TframeDependencies *fraRef = nullptr;   // nullptr without a dependencies page

    QString sourceText() const;

    void FormCreate();   // the editor charset

protected:
    TformObjectSource(const QString &pageControlName, const QString &schema, const QString &name,
                      bool withDependencies);

    // Clears the memo and sets its text.
    void setSourceText(const QString &text);
    // The page change: the dependencies page is loaded while either grid is empty.
    void pageChanged();
    QVBoxLayout *mainLayout() const { return m_layout; }

private:
    QTabWidget *m_pages;
    QVBoxLayout *m_layout;
};

} // namespace qv
