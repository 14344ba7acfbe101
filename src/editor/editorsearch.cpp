/*
 * Finds and replaces text in a Scintilla memo. findInText matches on a QString copy in UTF-16
 * offsets, and the helpers convert those offsets to Scintilla byte positions for selecting and
 * replacing. findNext, replaceNext and replaceAll act on the memo with the given options. The
 * dialog wrappers fill the options from TFindDialog, run one of these functions and store the
 * options in `last`, so searchAgain can repeat them.
 */
#include "editorsearch.h"

#include "platform/ui/prompts.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace qv {

// Returns {start, length} of the match in UTF-16 units, or {-1, 0} when there is none.
QPair<int, int> findInText(const QString &text, int from, const SearchOptions &o, int scopeStart, int scopeEnd)
{
    if (o.text.isEmpty())
        return {-1, 0};
    // A negative or too large scopeEnd means the end of the text.
    if (scopeEnd < 0 || scopeEnd > text.size())
        scopeEnd = int(text.size());
    QString pattern = o.regularExpression ? o.text : QRegularExpression::escape(o.text);
    // The non-capturing group keeps the boundaries around the whole pattern. With the regex a|b, a
    // bare \ba|b\b would tie each boundary to one alternative only.
    if (o.wholeWords)
        pattern = QStringLiteral("\\b(?:%1)\\b").arg(pattern);
    QRegularExpression re(pattern, (o.caseSensitive ? QRegularExpression::NoPatternOption
                                                    : QRegularExpression::CaseInsensitiveOption) |
                                       QRegularExpression::UseUnicodePropertiesOption);
    // A bad pattern is reported as std::runtime_error carrying the engine's message.
    if (!re.isValid())
        throw std::runtime_error(("Invalid regular expression: " + re.errorString()).toStdString());
    // Cutting the view at scopeEnd stops matches from running past it. \b and lookarounds also
    // treat the cut as the end of the text.
    const QStringView scope = QStringView(text).left(scopeEnd);
    if (!o.backward) {
        // Empty matches, such as those of x*, are skipped so that a hit always has a length.
        auto it = re.globalMatch(scope, std::max(from, scopeStart));
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.capturedLength() > 0)
                return {int(m.capturedStart()), int(m.capturedLength())};
        }
        return {-1, 0};
    }
    // Going backward, the scan runs forward from scopeStart and keeps the last non-empty match
    // ending at or before from. In "ab ab ab" with "ab" and from 5 it returns {3, 2}, because the
    // match at 6 ends at 8, past 5.
    QPair<int, int> last{-1, 0};
    auto it = re.globalMatch(scope, scopeStart);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedEnd() > from)
            break;
        if (m.capturedLength() > 0)
            last = {int(m.capturedStart()), int(m.capturedLength())};
    }
    return last;
}

namespace memosearch {

namespace {

using SB = QsciScintillaBase;

// Character offsets (UTF-16 units, as QString counts them: two for a character beyond the
// basic plane, where Scintilla counts one) and Scintilla's byte positions.
int toByte(QsciScintilla *memo, int charPos)
{
    // Steps charPos UTF-16 units forward from the document start to reach a byte position; toChar
    // counts the units up to a byte position.
    return int(memo->SendScintilla(SB::SCI_POSITIONRELATIVECODEUNITS, 0UL, long(charPos)));
}
int toChar(QsciScintilla *memo, int bytePos) { return int(memo->SendScintilla(SB::SCI_COUNTCODEUNITS, 0UL, long(bytePos))); }
int selectionStart(QsciScintilla *memo) { return toChar(memo, int(memo->SendScintilla(SB::SCI_GETSELECTIONSTART))); }
int selectionEnd(QsciScintilla *memo) { return toChar(memo, int(memo->SendScintilla(SB::SCI_GETSELECTIONEND))); }

void selectChars(QsciScintilla *memo, int from, int to)
{
    // Sets the selection in byte positions, then scrolls the caret into view.
    memo->SendScintilla(SB::SCI_SETSEL, (unsigned long)toByte(memo, from), long(toByte(memo, to)));
    memo->SendScintilla(SB::SCI_SCROLLCARET);
}

void replaceRange(QsciScintilla *memo, int from, int to, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    memo->SendScintilla(SB::SCI_SETTARGETRANGE, (unsigned long)toByte(memo, from), long(toByte(memo, to)));
    // Because the UTF-8 length is given, Scintilla does not look for a terminating NUL in the
    // text.
    memo->SendScintilla(SB::SCI_REPLACETARGET, long(utf8.size()), utf8.constData());
}

void sayNotFound(const SearchOptions &o) { showMessage(QStringLiteral("Search string '%1' not found.").arg(o.text)); }

QString replacementFor(const QString &found, const SearchOptions &o)
{
    if (!o.regularExpression)
        return o.replacement;
    // With a regex, the found text is matched again by the same pattern, so \1-style references in
    // the replacement take its captured groups.
    QString out = found;
    return out.replace(QRegularExpression(o.text, o.caseSensitive ? QRegularExpression::NoPatternOption
                                                                   : QRegularExpression::CaseInsensitiveOption),
                       o.replacement);
}

QMessageBox::StandardButton askReplace(const SearchOptions &o, QMessageBox::StandardButtons buttons)
{
    return prompts().messageBox(QMessageBox::Question, QStringLiteral("Confirm"),
                                QStringLiteral("Replace this occurence of '%1'?").arg(o.text), buttons, QMessageBox::Yes);
}

// Every match inside [scopeStart, scopeEnd), in text order.
QVector<QPair<int, int>> matchesIn(const QString &text, const SearchOptions &o, int scopeStart, int scopeEnd)
{
    // The search always runs forward and resumes at each match's end, so matches never overlap. It
    // cannot stall, because findInText never returns an empty match.
    SearchOptions forward = o;
    forward.backward = false;
    QVector<QPair<int, int>> matches;
    for (int from = scopeStart;;) {
        const auto m = findInText(text, from, forward, scopeStart, scopeEnd);
        if (m.first < 0)
            break;
        matches.append(m);
        from = m.first + m.second;
    }
    return matches;
}

// With "Prompt on replace": which matches the user wants replaced (Yes to all takes the rest,
// Cancel none of the rest).
QVector<bool> chosenMatches(QsciScintilla *memo, const QVector<QPair<int, int>> &matches, const SearchOptions &o)
{
    // Every match is taken unless prompting is on. Answering No clears only the current entry.
    QVector<bool> take(matches.size(), true);
    if (!o.prompt)
        return take;
    for (int i = 0; i < matches.size(); ++i) {
        selectChars(memo, matches[i].first, matches[i].first + matches[i].second);
        const auto answer =
            askReplace(o, QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::Cancel);
        // Yes to all leaves this entry and all later ones true.
        if (answer == QMessageBox::YesToAll)
            break;
        // Cancel, or a box closed without a button (NoButton), drops this match and all later
        // ones; earlier answers stand.
        if (answer == QMessageBox::Cancel || answer == QMessageBox::NoButton) {
            std::fill(take.begin() + i, take.end(), false);
            break;
        }
        take[i] = answer == QMessageBox::Yes;
    }
    return take;
}

} // namespace

bool findNext(QsciScintilla *memo, const SearchOptions &o)
{
    if (o.text.isEmpty())
        return false;
    const QString text = memo->text();
    // Forward starts at the selection end, so a match that is already selected is not found again.
    // Backward starts at the selection start.
    int from = o.backward ? selectionStart(memo) : selectionEnd(memo);
    if (o.entireScope)
        from = o.backward ? int(text.size()) : 0;
    const auto match = findInText(text, from, o);
    // When nothing is found, a message is shown and the selection stays as it was.
    if (match.first < 0) {
        sayNotFound(o);
        return false;
    }
    selectChars(memo, match.first, match.first + match.second);
    return true;
}

bool replaceNext(QsciScintilla *memo, const SearchOptions &o)
{
    if (!findNext(memo, o))
        return false;
    if (o.prompt && askReplace(o, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The match that findNext just selected is read back from the selection. The inserted text is
    // then selected, so the next search starts after it.
    const int start = selectionStart(memo), end = selectionEnd(memo);
    const QString replacement = replacementFor(memo->text().mid(start, end - start), o);
    replaceRange(memo, start, end, replacement);
    selectChars(memo, start, start + int(replacement.size()));
    return true;
}

int replaceAll(QsciScintilla *memo, const SearchOptions &o)
{
    const QString text = memo->text();
    int scopeStart = 0, scopeEnd = int(text.size());
    // The scope is the selection when "Selected text only" is on and text is selected. Otherwise
    // it runs from the caret to the end, unless Entire scope asks for the whole text.
    if (o.selectedOnly && memo->hasSelectedText()) {
        scopeStart = selectionStart(memo);
        scopeEnd = selectionEnd(memo);
    } else if (!o.entireScope) {
        scopeStart = toChar(memo, int(memo->SendScintilla(SB::SCI_GETCURRENTPOS)));
    }
    const QVector<QPair<int, int>> matches = matchesIn(text, o, scopeStart, scopeEnd);
    if (matches.isEmpty()) {
        sayNotFound(o);
        return 0;
    }
    // All prompting happens before any edit, so each prompted position is the one later replaced.
    const QVector<bool> take = chosenMatches(memo, matches, o);
    int count = 0;
    // One undo action, so a single undo reverts every replacement made here.
    memo->beginUndoAction();
    for (int i = int(matches.size()) - 1; i >= 0; --i) {   // from the end: earlier positions stay valid
        if (!take[i])
            continue;
        const auto [start, length] = matches[i];
        replaceRange(memo, start, start + length, replacementFor(text.mid(start, length), o));
        ++count;
    }
    memo->endUndoAction();
    return count;
}

void findWithDialog(QWidget *parent, QsciScintilla *memo, SearchOptions &last, const QString &dialogName)
{
    TFindDialog dialog(parent, false);
    dialog.setObjectName(dialogName);
    SearchOptions o = last;
    // A one-line selection becomes the text to find; a selection spanning lines leaves the stored
    // text.
    if (memo->hasSelectedText() && !memo->selectedText().contains(QLatin1Char('\n')))
        o.text = memo->selectedText();
    dialog.setOptions(o);
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return;
    last = dialog.options();
    findNext(memo, last);
    last.entireScope = false;   // the next search goes on from the match
}

void replaceWithDialog(QWidget *parent, QsciScintilla *memo, SearchOptions &last)
{
    // A read-only memo gets no dialog at all.
    if (memo->isReadOnly())
        return;
    TFindDialog dialog(parent, true);
    dialog.setOptions(last);
    const int result = prompts().execDialog(dialog);
    // The buttons end the dialog with the custom codes ReplaceOne and ReplaceAll; Cancel gives
    // Rejected and nothing is replaced.
    if (result != TFindDialog::ReplaceOne && result != TFindDialog::ReplaceAll)
        return;
    const SearchOptions o = dialog.options();
    last = o;
    // Only the stored options drop Entire scope; this replace still uses the scope the user chose.
    last.entireScope = false;
    if (result == TFindDialog::ReplaceAll)
        replaceAll(memo, o);
    else
        replaceNext(memo, o);
}

void searchAgain(QWidget *parent, QsciScintilla *memo, SearchOptions &last, bool backward, const QString &dialogName)
{
    // With nothing searched yet, searching again opens the Find dialog instead.
    if (last.text.isEmpty()) {
        findWithDialog(parent, memo, last, dialogName);
        return;
    }
    SearchOptions o = last;
    // Only the direction is overridden. After a dialog search the stored entireScope is false, so
    // repeating continues from the selection.
    o.backward = backward;
    findNext(memo, o);
}

} // namespace memosearch

// The replacement field and the "Selected text only" and "Prompt on replace" boxes are created
// only in Replace mode. setOptions and options test them for null before use.
TFindDialog::TFindDialog(QWidget *parent, bool replace) : QDialog(parent)
{
    setObjectName(replace ? QStringLiteral("SyntReplaceDialog") : QStringLiteral("SyntFindDialog"));
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    auto *form = new QFormLayout(this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("edFind"));
    form->addRow(QStringLiteral("&Text to find:"), m_text);
    if (replace) {
        m_replacement = new QLineEdit(this);
        m_replacement->setObjectName(QStringLiteral("edReplace"));
        form->addRow(QStringLiteral("&Replace with:"), m_replacement);
    }
    auto box = [&](const char *name, const char *caption) {
        auto *b = new QCheckBox(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        form->addRow(b);
        return b;
    };
    m_case = box("cbCase", "&Case sensitive");
    m_whole = box("cbWholeWords", "&Whole words only");
    m_regex = box("cbRegExp", "Regular e&xpression");
    m_backward = box("cbBackward", "Search &backward");
    m_entire = box("cbEntireScope", "&Entire scope");
    if (replace) {
        m_selected = box("cbSelectedOnly", "&Selected text only");
        m_prompt = box("cbPrompt", "&Prompt on replace");
    }
    auto *buttons = new QDialogButtonBox(this);
    if (replace) {
        QPushButton *one = buttons->addButton(QStringLiteral("&Replace"), QDialogButtonBox::AcceptRole);
        one->setObjectName(QStringLiteral("btnReplace"));
        // Replace and Replace All close the dialog with distinct result codes, which
        // replaceWithDialog tells apart.
        connect(one, &QPushButton::clicked, this, [this] { done(ReplaceOne); });
        QPushButton *all = buttons->addButton(QStringLiteral("Replace &All"), QDialogButtonBox::ActionRole);
        all->setObjectName(QStringLiteral("btnReplaceAll"));
        connect(all, &QPushButton::clicked, this, [this] { done(ReplaceAll); });
    } else {
        QPushButton *find = buttons->addButton(QStringLiteral("&Find"), QDialogButtonBox::AcceptRole);
        find->setObjectName(QStringLiteral("btnFind"));
        connect(find, &QPushButton::clicked, this, &QDialog::accept);
    }
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TFindDialog::setOptions(const SearchOptions &o)
{
    m_text->setText(o.text);
    if (m_replacement)
        m_replacement->setText(o.replacement);
    m_case->setChecked(o.caseSensitive);
    m_whole->setChecked(o.wholeWords);
    m_regex->setChecked(o.regularExpression);
    m_backward->setChecked(o.backward);
    m_entire->setChecked(o.entireScope);
    if (m_selected)
        m_selected->setChecked(o.selectedOnly);
    if (m_prompt)
        m_prompt->setChecked(o.prompt);
}

SearchOptions TFindDialog::options() const
{
    SearchOptions o;
    o.text = m_text->text();
    o.replacement = m_replacement ? m_replacement->text() : QString();
    o.caseSensitive = m_case->isChecked();
    o.wholeWords = m_whole->isChecked();
    o.regularExpression = m_regex->isChecked();
    o.backward = m_backward->isChecked();
    o.entireScope = m_entire->isChecked();
    // In Find mode the Replace-only boxes do not exist, so these two read false.
    o.selectedOnly = m_selected && m_selected->isChecked();
    o.prompt = m_prompt && m_prompt->isChecked();
    return o;
}

} // namespace qv
