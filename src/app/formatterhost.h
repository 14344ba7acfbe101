#pragma once
#include "editor/editorformatter.h"

#include <QString>

namespace qv {

class TPLSQLFormatter;

// The main window's one formatter component, lent to every editor frame: the frame hands it
// the text and, when it exists, the options file "formatter/conf-formatter.xml".
class FormatterHost : public EditorFormatter {
public:
    // Creates the component with the main window's starting values
    // (FormatOptions::mainWindowDefaults) and installs it for the editors.
    explicit FormatterHost(TPLSQLFormatter *component);
    ~FormatterHost() override;

    QString format(const QString &source, const QString &optionsFile, int &errorLine) override;
    QString refusalReason() const override;

private:
    TPLSQLFormatter *m_component;
};

} // namespace qv
