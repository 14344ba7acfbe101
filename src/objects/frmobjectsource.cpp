/*
 * Builds the frame shared by the object source windows. The constructor sets the identity, the
 * title schema.name and a page control with tabs at the bottom, holding the read-only source page
 * and, when asked, a dependencies page. Subclasses then set the editor charset with FormCreate,
 * fill the source with setSourceText and call pageChanged from their own tab-change handler.
 */
#include "frmobjectsource.h"

#include "fradependencies.h"
#include "objectdialog.h"

#include "common/guard.h"
#include "editor/fraecsql.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

TformObjectSource::TformObjectSource(const QString &pageControlName, const QString &schema, const QString &name,
                                     bool withDependencies)
{
    m_schema = schema;
    m_objName = name;
    setAttribute(Qt::WA_DeleteOnClose);   // FormClose: the window is freed
    setWindowTitle(schema + QLatin1Char('.') + name);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(pageControlName);
    m_pages->setTabPosition(QTabWidget::South);

    fraSQL = AddSourcePage(m_pages);

    if (withDependencies) {
        fraRef = NewDependenciesFrame(m_pages);
        m_pages->addTab(fraRef, QStringLiteral("&Dependencies"));
    }

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_pages, 1);
    resize(800, 600);
}

void TformObjectSource::FormCreate() { fraSQL->InitEditorCharset(); }

QString TformObjectSource::sourceText() const { return fraSQL->SynecSQL->text(); }

void TformObjectSource::setSourceText(const QString &text)
{
    fraSQL->SynecSQL->clear();
    fraSQL->SynecSQL->setText(text);
}

void TformObjectSource::pageChanged()
{
    // fraRef is null when the window has no dependencies page, so this test lets any subclass call
    // pageChanged; loading happens only while that page is current.
    if (fraRef && m_pages->currentWidget() == fraRef)
        LoadDependenciesWhileEmpty(fraRef, m_schema, m_objName, m_oid);
}

} // namespace qv
