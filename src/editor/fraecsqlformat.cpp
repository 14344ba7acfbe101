// The frame's Format and Unformat: the formatter called on the selection or the whole text,
// its refusal shown on the error line, and the text put back while it is as Format left it.
#include "fraecsql.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "editorformatter.h"
#include "platform/store/programfolder.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFileInfo>

namespace qv {

using SB = QsciScintillaBase;

void TframeecSQL::Format()
{
    EditorFormatter *formatter = editorFormatter();
    if (!formatter) {
        ShowErrorDialog(QStringLiteral("The formatter is not available."));
        return;
    }
    const bool selection = SynecSQL->hasSelectedText();
    const int selStart = toChar(int(SynecSQL->SendScintilla(SB::SCI_GETSELECTIONSTART)));
    const int selEnd = toChar(int(SynecSQL->SendScintilla(SB::SCI_GETSELECTIONEND)));
    const QString whole = SynecSQL->text();
    const QString source = selection ? whole.mid(selStart, selEnd - selStart) : whole;
    if (source.trimmed().isEmpty())
        return;
    QString options;
    guarded([&] {
        const QString path = programFolder() + QStringLiteral("/formatter/conf-formatter.xml");
        if (QFileInfo::exists(path))
            options = path;
    });
    int errorLine = -1;
    QString formatted;
    try {
        formatted = formatter->format(source, options, errorLine);
    } catch (const std::exception &) {
        return;   // other failures of Format end it without a message
    }
    m_errorLine = errorLine;
    if (errorLine != -1) {
        // the text stays as it is; the error line is selected (counted within the formatted part)
        const int firstLine = selection ? int(SynecSQL->SendScintilla(SB::SCI_LINEFROMPOSITION, toByte(selStart))) : 0;
        const int line = firstLine + errorLine - 1;
        const long from = SynecSQL->SendScintilla(SB::SCI_POSITIONFROMLINE, line);
        const long to = SynecSQL->SendScintilla(SB::SCI_GETLINEENDPOSITION, line);
        SynecSQL->SendScintilla(SB::SCI_SETSEL, from, to);
        SynecSQL->viewport()->update();
        const QString reason = formatter->refusalReason();
        setFormatMessage(QStringLiteral("Not formatted: ") + (reason.isEmpty() ? QStringLiteral("syntax error") : reason)
                         + QStringLiteral(" at line ") + QString::number(line + 1));
        return;
    }
    setFormatMessage(QString());
    m_hasFormatted = false;
    SynecSQL->beginUndoAction();
    if (selection)
        replaceRange(selStart, selEnd, formatted);
    else
        replaceRange(0, int(whole.size()), formatted);
    SynecSQL->endUndoAction();
    m_textBeforeFormat = whole;
    m_textAfterFormat = SynecSQL->text();
    m_formattedBytes = long(SynecSQL->SendScintilla(SB::SCI_GETLENGTH));
    m_hasFormatted = true;
    formattedTextChanged();
}

// Unformat puts back the text of this editor's last Format only while the editor still holds
// exactly what that Format produced; a refusal's message lasts until the next edit.
void TframeecSQL::formattedTextChanged()
{
    if (!m_formatMessage.isEmpty())
        setFormatMessage(QString());
    const bool unchanged = m_hasFormatted && long(SynecSQL->SendScintilla(SB::SCI_GETLENGTH)) == m_formattedBytes &&
                           SynecSQL->text() == m_textAfterFormat;
    if (actunformatt)
        actunformatt->setEnabled(unchanged);
}

void TframeecSQL::setFormatMessage(const QString &message)
{
    m_formatMessage = message;
    emit formatMessageChanged(message);
}

void TframeecSQL::Unformat()
{
    if (!m_hasFormatted || SynecSQL->text() != m_textAfterFormat)
        return;   // this editor formatted nothing, or its text changed since
    SynecSQL->beginUndoAction();
    replaceRange(0, int(SynecSQL->text().size()), m_textBeforeFormat);
    SynecSQL->endUndoAction();
}

} // namespace qv
