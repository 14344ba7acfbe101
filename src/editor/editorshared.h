#pragma once
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QsciScintilla;

namespace qv {

// The one auto-replace list of the program: when a word is followed by a word delimiter, the
// word is replaced by its replacement. Items are "word=replacement" (blanks around "=" are
// ignored). Every editor frame that set up its completion uses it.
class TSyntAutoReplace : public QObject {
    Q_OBJECT
public:
    TSyntAutoReplace();
    QStringList Items;
    bool Enabled = true;
    bool IgnoreCase = true;
    // The replacement of `word`, or a null text.
    QString replacementFor(const QString &word) const;
};

// The editor-property manager: keeps the memos that registered (never a closed one).
// As configured it has no template memo, so updating copies nothing.
class TPropsManager : public QObject {
    Q_OBJECT
public:
    TPropsManager();
    const QStringList Properties;
    void add(QsciScintilla *memo);
    void UpdateAll();
    QVector<QsciScintilla *> memos() const;

private:
    QVector<QPointer<QsciScintilla>> m_memos;
};

// Shows or hides the line numbers of `memo` (its first margin). While shown, the margin is as
// wide as the last line's number (five digits at the least) and follows the number of lines.
void showLineNumbers(QsciScintilla &memo, bool show);
// The line numbers' font: Arial 9, or the sans-serif the system has in its place.
QFont gutterFont();
// Gives the memo's line numbers that font (a lexer change resets it).
void applyGutterFont(QsciScintilla &memo);
// True while the line numbers of `memo` show.
bool lineNumbersShown(const QsciScintilla &memo);

// The shared instances (owned by the program for its whole run).
TSyntAutoReplace &SyntAutoReplace();
TPropsManager &PropsManager();

} // namespace qv
