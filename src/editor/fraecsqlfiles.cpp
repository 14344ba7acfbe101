// The frame's files: the line breaks, encoding and charset a script is saved and loaded in,
// Save, and the styled copies (an HTML file, RTF on the clipboard).
#include "fraecsql.h"

#include "common/charsets.h"
#include "common/frmerrormanagerex.h"
#include "common/iformppal.h"
#include "common/registry.h"
#include "editorexport.h"
#include "platform/store/atomicfile.h"
#include "platform/ui/prompts.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>

namespace qv {

using SB = QsciScintillaBase;

namespace {

QString mainOrOption(const QString &mainValue, const char *option, const char *def)
{
    if (!mainValue.isEmpty())
        return mainValue;
    return ReadUserString(QString::fromLatin1(option), QString::fromLatin1(def), kOptionsKey);
}

} // namespace

void TframeecSQL::InitEditorCharset()
{
    ApplyEditorFormat();
    ApplyEditorEncoding();
    ApplyEditorCharset();
}

void TframeecSQL::ApplyEditorFormat()
{
    const int index = GetLineBreakIndex(mainOrOption(formppal ? formppal->edFormat : QString(), "Editor Format", "Default"));
    if (index != m_codec.lineBreak) {
        m_codec.lineBreak = index;
        SynecSQL->setEolMode(index == 1 ? QsciScintilla::EolWindows : index == 3 ? QsciScintilla::EolMac
                                                                                   : QsciScintilla::EolUnix);
    }
}

void TframeecSQL::ApplyEditorEncoding()
{
    m_codec.encoding = GetEncodingIndex(mainOrOption(formppal ? formppal->edEncoding : QString(), "Editor Encoding", "ANSI"));
}

void TframeecSQL::ApplyEditorCharset()
{
    m_codec.charset = GetCharsetByName(mainOrOption(formppal ? formppal->edCharset : QString(), "Editor Charset", "Default"));
}

QByteArray TframeecSQL::encodeText(const QString &text) const { return m_codec.encode(text); }

void TframeecSQL::saveToFile(const QString &path)
{
    writeFileAtomically(path, encodeText(SynecSQL->text()), false);
}

void TframeecSQL::loadFromFile(const QString &path)
{
    // refused before it is read: a file this large would take the memory of several copies
    if (const qint64 size = QFileInfo(path).size(); size > kMaxFileBytes) {
        auto megabytes = [](qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); };
        throw FileError(QStringLiteral("The file \"%1\" is too large to open: %2 MB, the limit is %3 MB.")
                            .arg(path, megabytes(size), megabytes(kMaxFileBytes))
                            .toStdString());
    }
    SynecSQL->setText(m_codec.decode(readWholeFile(path)));
}

void TframeecSQL::Save()
{
    QString path = prompts().saveFileName(QStringLiteral("Save"), QString(),
                                          QStringLiteral("Quenvale SQL files (*.sql);;Plain text files (*.txt)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sql");
    saveToFile(path);
}

void TframeecSQL::ExportToHtml()
{
    QString path = prompts().saveFileName(QStringLiteral("Export to HTML"), QString(),
                                          QStringLiteral("HTML files (*.htm *.html);;All files (*.*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".HTML");
    writeFileAtomically(path, styledHtml(*SyntAnalyzer).toUtf8(), false);
}

void TframeecSQL::CopyAsRtf()
{
    SyntAnalyzer->ensureAnalyzed();
    const lexer::Analysis &a = SyntAnalyzer->analysis();
    int selFrom = 0, selTo = int(a.text.size());
    if (SynecSQL->hasSelectedText()) {
        selFrom = toChar(int(SynecSQL->SendScintilla(SB::SCI_GETSELECTIONSTART)));
        selTo = toChar(int(SynecSQL->SendScintilla(SB::SCI_GETSELECTIONEND)));
    }
    const QString rtf = styledRtf(*SyntAnalyzer, selFrom, selTo);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("text/rtf"), rtf.toLatin1());
    mime->setText(a.text.mid(selFrom, selTo - selFrom));
    QApplication::clipboard()->setMimeData(mime);
}

} // namespace qv
