// The frame's editing commands on lines and selections (clear, case, comment, sort) and the
// keystroke macro it records and plays.
#include "fraecsql.h"

#include <Qsci/qscimacro.h>
#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>

#include <algorithm>

namespace qv {

using SB = QsciScintillaBase;

void TframeecSQL::deleteSelection()
{
    if (SynecSQL->hasSelectedText())
        SynecSQL->removeSelectedText();
}

void TframeecSQL::toggleCase(int mode)
{
    // Mode 0 lowercases and mode 1 uppercases through Scintilla's commands; any other value swaps
    // each character's case in the selection.
    if (mode == 0) {
        SynecSQL->SendScintilla(SB::SCI_LOWERCASE);
        return;
    }
    if (mode == 1) {
        SynecSQL->SendScintilla(SB::SCI_UPPERCASE);
        return;
    }
    if (!SynecSQL->hasSelectedText())
        return;
    QString text = SynecSQL->selectedText();
    for (QChar &c : text)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    // The start is taken before the replacement so the changed text can be selected again;
    // swapping case per character keeps its length.
    const int start = toChar(int(SynecSQL->SendScintilla(SB::SCI_GETSELECTIONSTART)));
    SynecSQL->replaceSelectedText(text);
    selectChars(start, start + int(text.size()));
}

void TframeecSQL::commentLines(bool comment)
{
    int l1, i1, l2, i2;
    SynecSQL->getSelection(&l1, &i1, &l2, &i2);
    // With no selection, only the caret's line is changed.
    if (l1 < 0) {
        int index;
        SynecSQL->getCursorPosition(&l1, &index);
        l2 = l1;
    } else if (i2 == 0 && l2 > l1) {
        --l2;
    }
    SynecSQL->beginUndoAction();
    for (int l = l1; l <= l2; ++l) {
        const QString line = SynecSQL->text(l);
        if (comment) {
            // "--" goes at column 0 of every line, blank ones included.
            SynecSQL->insertAt(QStringLiteral("--"), l, 0);
        } else {
            // lead counts the leading whitespace; only a "--" directly after it is removed, once
            // per line.
            const int lead = int(line.size() - QString(line).remove(QRegularExpression(QStringLiteral("^\\s+"))).size());
            if (line.mid(lead, 2) == QLatin1String("--")) {
                SynecSQL->setSelection(l, lead, l, lead + 2);
                SynecSQL->removeSelectedText();
            }
        }
    }
    SynecSQL->endUndoAction();
}

void TframeecSQL::sortLines(bool ascending)
{
    int l1, i1, l2, i2;
    SynecSQL->getSelection(&l1, &i1, &l2, &i2);
    if (l1 < 0) {
        // With no selection, the whole text is sorted.
        l1 = 0;
        l2 = SynecSQL->lines() - 1;
    } else if (i2 == 0 && l2 > l1) {
        --l2;
    }
    QStringList lines;
    for (int l = l1; l <= l2; ++l) {
        QString line = SynecSQL->text(l);
        // Line breaks are stripped so that joining with the editor's own break rebuilds the lines.
        // The last line's break lies past GETLINEENDPOSITION and stays untouched.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }
    std::stable_sort(lines.begin(), lines.end(), [ascending](const QString &x, const QString &y) {
        const int c = QString::localeAwareCompare(x, y);
        return ascending ? c < 0 : c > 0;
    });
    const int from = toChar(int(SynecSQL->SendScintilla(SB::SCI_POSITIONFROMLINE, l1)));
    const int to = toChar(int(SynecSQL->SendScintilla(SB::SCI_GETLINEENDPOSITION, l2)));
    const QString eol = SynecSQL->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                        : SynecSQL->eolMode() == QsciScintilla::EolMac ? QStringLiteral("\r")
                                                                        : QStringLiteral("\n");
    SynecSQL->beginUndoAction();
    replaceRange(from, to, lines.join(eol));
    SynecSQL->endUndoAction();
}

void TframeecSQL::ToggleMacroRecording()
{
    if (m_recording) {
        ecMacroRecorder->endRecording();
        m_recording = false;
    } else {
        // Starting a recording discards the previous macro.
        ecMacroRecorder->clear();
        ecMacroRecorder->startRecording();
        m_recording = true;
    }
}

void TframeecSQL::PlayMacro()
{
    // Playing while recording ends the recording first, so the playback is not recorded into it.
    if (m_recording)
        ToggleMacroRecording();
    ecMacroRecorder->play();
}

} // namespace qv
