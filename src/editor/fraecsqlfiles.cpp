// The frame's files: the line breaks, encoding and charset a script is saved and loaded in,
// Save, and the styled copies (an HTML file, RTF on the clipboard).
#include "fraecsql.h"

#include "common/charsets.h"
#include "common/frmerrormanagerex.h"
#include "common/iformppal.h"
#include "common/registry.h"
#include "editorexport.h"
#include "editorfilereader.h"
#include "platform/store/atomicfile.h"
#include "platform/ui/prompts.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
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

// A piece of the file is appended in parts of at most this many lines, with the window's events
// let through between them: each line added costs the editor about as much as 20 bytes of text.
constexpr qsizetype kLinesAtOnce = 1 << 17;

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

QString TframeecSQL::documentText() const
{
    const auto *bytes = reinterpret_cast<const char *>(SynecSQL->SendScintilla(SB::SCI_GETCHARACTERPOINTER));
    const auto length = qsizetype(SynecSQL->SendScintilla(SB::SCI_GETLENGTH));
    return bytes ? textOfUtf8(QByteArrayView(bytes, length)) : QString();
}

void TframeecSQL::saveToFile(const QString &path)
{
    FileEncoding target = m_fileEncoding.value_or(m_codec.defaultEncoding());
    if (target.kind == FileEncoding::Utf8 && !target.bom && m_codec.lineBreak == 0) {
        // the editor's own bytes are the file's: written as they are, not copied twice over
        const auto *bytes = reinterpret_cast<const char *>(SynecSQL->SendScintilla(SB::SCI_GETCHARACTERPOINTER));
        const auto length = qsizetype(SynecSQL->SendScintilla(SB::SCI_GETLENGTH));
        writeFileAtomically(path, bytes ? QByteArray::fromRawData(bytes, length) : QByteArray(), false);
        m_fileEncoding = target;
        return;
    }
    const QString text = documentText();
    bool representable = true;
    QByteArray bytes = m_codec.encodeAs(target, text, &representable);
    if (!representable) {
        const auto answer = prompts().messageBox(
            QMessageBox::Warning, QStringLiteral("Save"),
            QStringLiteral("\"%1\" is written in %2, which cannot hold some characters of the text.\n"
                           "Save it in UTF-8 instead?")
                .arg(QFileInfo(path).fileName(), target.name()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            throw SaveDeclined();
        target = FileEncoding();
        bytes = m_codec.encodeAs(target, text);
    }
    writeFileAtomically(path, bytes, false);
    m_fileEncoding = target;
}

void TframeecSQL::loadFromFile(const QString &path)
{
    // refused before it is read: a file this large would take the memory of several copies
    const qint64 fileBytes = QFileInfo(path).size();
    if (fileBytes > kMaxFileBytes) {
        auto megabytes = [](qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB"); };
        // just over the limit, megabytes would read as the limit itself: bytes then
        const bool close = megabytes(fileBytes) == megabytes(kMaxFileBytes);
        auto shown = [&](qint64 bytes) { return close ? QString::number(bytes) + QStringLiteral(" bytes") : megabytes(bytes); };
        throw FileError(QStringLiteral("The file \"%1\" is too large to open: %2, the limit is %3.")
                            .arg(path, shown(fileBytes), shown(kMaxFileBytes))
                            .toStdString());
    }
    EditorFileReader reader(path, m_codec);
    std::optional<QByteArray> piece = reader.next();   // a file that cannot be read leaves the text as it was
    // the pieces are appended as one text: no undo step each, and no copy of them kept for undo
    struct Restore {
        QsciScintilla *memo;
        bool readOnly;
        ~Restore()
        {
            memo->SendScintilla(SB::SCI_SETUNDOCOLLECTION, 1L);
            memo->SendScintilla(SB::SCI_EMPTYUNDOBUFFER);
            memo->setReadOnly(readOnly);
        }
    } restore{SynecSQL, SynecSQL->isReadOnly()};
    SynecSQL->setReadOnly(false);
    SynecSQL->SendScintilla(SB::SCI_SETUNDOCOLLECTION, 0L);
    // Room for the whole text and for edits to come, reserved without being written: the editor
    // takes it up as the pieces arrive, where growing piece by piece would copy the text each time.
    // A text decoded from another encoding can take up to three bytes for each byte of the file.
    const qint64 textBytes = reader.encoding().kind == FileEncoding::Utf8 ? fileBytes : 3 * fileBytes;
    SyntAnalyzer->beginBulkInsert(textBytes);
    SynecSQL->SendScintilla(SB::SCI_CLEARALL);
    SynecSQL->SendScintilla(SB::SCI_ALLOCATE, long(textBytes + textBytes / 8 + (1 << 20)));
    // And for the starts of its lines, those of the file and more to come (a file of short lines
    // has more than the room above counts on): the index of a file of 200 million empty lines
    // growing by copying itself would hold the window for seconds and briefly take twice its
    // memory.
    const qint64 lines = reader.lineBreaks() + 1;
    SynecSQL->SendScintilla(SB::SCI_ALLOCATELINES, long(lines + lines / 8 + (1 << 16)));
    for (; piece; piece = reader.next())
        appendInParts(*piece, reader);
    SyntAnalyzer->endBulkInsert();
    m_fileEncoding = reader.encoding();
    followFileLineBreaks();
}

// Appends a piece read from a file; one of very many short lines in parts, each ending after a
// line break (never inside a character; LF, or CR in a file of CR line breaks).
void TframeecSQL::appendInParts(const QByteArray &piece, EditorFileReader &reader)
{
    qsizetype from = 0;
    LineBreakCount breaks;
    breaks.add(piece);
    const char lineBreak = breaks.lf >= breaks.cr ? '\n' : '\r';
    if (breaks.total() > kLinesAtOnce) {
        const char *bytes = piece.constData();
        qsizetype lines = 0;
        for (qsizetype at = 0; at < piece.size(); ++at) {
            if (bytes[at] != lineBreak || ++lines < kLinesAtOnce)
                continue;
            SynecSQL->SendScintilla(SB::SCI_APPENDTEXT, long(at + 1 - from), piece.constData() + from);
            from = at + 1;
            lines = 0;
            reader.letEventsThrough();
        }
    }
    if (from < piece.size())
        SynecSQL->SendScintilla(SB::SCI_APPENDTEXT, long(piece.size() - from), piece.constData() + from);
}

// With line breaks "as typed", a new line gets the break the file's first line ends with.
void TframeecSQL::followFileLineBreaks()
{
    if (m_codec.lineBreak != 0 || SynecSQL->lines() < 2)
        return;
    const long end = long(SynecSQL->SendScintilla(SB::SCI_GETLINEENDPOSITION, 0L));
    const int first = int(SynecSQL->SendScintilla(SB::SCI_GETCHARAT, end));
    const int second = int(SynecSQL->SendScintilla(SB::SCI_GETCHARAT, end + 1));
    SynecSQL->setEolMode(first == '\n' ? QsciScintilla::EolUnix
                         : second == '\n' ? QsciScintilla::EolWindows
                                           : QsciScintilla::EolMac);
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
    const lexer::Analysis &a = SyntAnalyzer->wholeAnalysis();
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
