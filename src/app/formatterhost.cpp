/*
 * Adapts the formatter component to the editors' formatter interface. It registers itself as the
 * editors' formatter while it lives and passes each request on: text, optional options file, error
 * line.
 */
#include "formatterhost.h"

#include "formatter/plsqlformatter.h"

#include <QFileInfo>

namespace qv {

FormatterHost::FormatterHost(TPLSQLFormatter *component) : m_component(component)
{
    m_component->applyMainWindowDefaults();
    setEditorFormatter(this);
}

FormatterHost::~FormatterHost()
{
    // Unregisters only while it is still the installed formatter, so a host installed later is not
    // cleared by this one.
    if (editorFormatter() == this)
        setEditorFormatter(nullptr);
}

QString FormatterHost::format(const QString &source, const QString &optionsFile, int &errorLine)
{
    m_component->setSource(source);
    if (!optionsFile.isEmpty() && QFileInfo::exists(optionsFile))
        m_component->setAttributes(optionsFile);
    const QString result = m_component->Formatted();
    errorLine = m_component->ErrorLine();
    return result;
}

QString FormatterHost::refusalReason() const { return m_component->ErrorReason(); }

} // namespace qv
