/*
 * Keeps editor state shared by every memo: the line-number margin's font and width, the one
 * auto-replace list and the registry of memos. showLineNumbers connects to each memo's
 * linesChanged only once, remembered by a dynamic property, so the margin keeps fitting the last
 * line's number. lineNumberWidth measures digits in the STYLE_LINENUMBER font that applyGutterFont
 * sets, so the font must be set before measuring. SyntAutoReplace() and PropsManager() hand out
 * function-local statics built on the first call.
 */
#include "editorshared.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace qv {

namespace {

// Margin 0 holds the line numbers, and lineNumbersShown reads its width, so a width of 0 means
// hidden.
constexpr int kLineNumberMargin = 0;
// Scintilla leaves 3 pixels between a line number and the margin's right edge; one more on the left
constexpr int kNumberPadding = 4;

// As wide as the last line's number (five digits at the least) in the line numbers' own font.
int lineNumberWidth(QsciScintilla &memo)
{
    // Example: 120 lines give three digits, raised to five, so "00000" is measured; 123456 lines
    // give six. lines() is taken as at least 1, so an empty memo still counts one line.
    const int digits = std::max(5, int(QString::number(std::max(1, memo.lines())).size()));
    const QByteArray sample(digits, '0');
    // SCI_TEXTWIDTH gives the sample's pixel width in the line-number style's font; the padding is
    // added to that.
    return int(memo.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER,
                                  sample.constData())) + kNumberPadding;
}

} // namespace

QFont gutterFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    // When Arial is not installed, QFontInfo reports the family the font actually resolved to, and
    // that is stored so later measurements use the real font.
    if (!QFontDatabase::families().contains(font.family()))
        font.setFamily(QFontInfo(font).family());   // the sans-serif the system puts in its place
    return font;
}

void applyGutterFont(QsciScintilla &memo)
{
    memo.setMarginsFont(gutterFont());
}

void showLineNumbers(QsciScintilla &memo, bool show)
{
    applyGutterFont(memo);
    // The dynamic property marks a memo that is already wired, so repeated calls (setRuleSet calls
    // this on each rule-set change) add no second connection.
    static const char *const kFollowing = "qvLineNumbersFollowLines";
    if (!memo.property(kFollowing).toBool()) {
        memo.setProperty(kFollowing, true);
        QObject::connect(&memo, &QsciScintilla::linesChanged, &memo, [m = &memo] {
            // The width is recomputed only while numbers show, so a hidden margin stays at width 0
            // as lines change.
            if (lineNumbersShown(*m))
                m->setMarginWidth(kLineNumberMargin, lineNumberWidth(*m));
        });
    }
    memo.setMarginWidth(kLineNumberMargin, show ? lineNumberWidth(memo) : 0);
}

bool lineNumbersShown(const QsciScintilla &memo) { return memo.marginWidth(kLineNumberMargin) > 0; }

TSyntAutoReplace::TSyntAutoReplace()
{
    setObjectName(QStringLiteral("SyntAutoReplace"));
    Items = {QStringLiteral("bgin=begin"), QStringLiteral("proc = procedure"), QStringLiteral("func = function"),
             QStringLiteral("sel = select"),  QStringLiteral("ins = insert"),   QStringLiteral("del = delete"),
             QStringLiteral("upd = update"),  QStringLiteral("frm = from"),     QString()};
}

QString TSyntAutoReplace::replacementFor(const QString &word) const
{
    // A disabled list or an empty word gives no replacement.
    if (!Enabled || word.isEmpty())
        return QString();
    for (const QString &item : Items) {
        const int eq = int(item.indexOf(QLatin1Char('=')));
        // Items with no '=' (indexOf -1) or with nothing before it, such as the trailing empty
        // item, are skipped. Example: "proc = procedure" has eq 5, key "proc" and replacement
        // "procedure"; the first matching item wins.
        if (eq <= 0)
            continue;
        const QString key = item.left(eq).trimmed();
        if (key.compare(word, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return item.mid(eq + 1).trimmed();
    }
    return QString();
}

TPropsManager::TPropsManager()
    : Properties{QStringLiteral("Color"), QStringLiteral("ReplaceMode"), QStringLiteral("UndoLimit"),
                 QStringLiteral("TabMode"), QStringLiteral("ShowRightMargin"), QStringLiteral("RightMarginColor"),
                 QStringLiteral("RightMargin"), QStringLiteral("BlockIndent"), QStringLiteral("CollapseLevel"),
                 QStringLiteral("Options"), QStringLiteral("Gutter.Color"), QStringLiteral("Gutter.Visible"),
                 QStringLiteral("Gutter.Width"), QStringLiteral("TabList.AsString"), QStringLiteral("LineNumbers.Visible"),
                 QStringLiteral("LineNumbers.FontFont"), QStringLiteral("Font"), QStringLiteral("SyntAutoReplace.Items"),
                 QStringLiteral("SyntAutoReplace.Enabled"), QStringLiteral("SyntAutoReplace.IgnoreCase"),
                 QStringLiteral("SyntAutoReplace.MaintainCase"), QStringLiteral("SyntAutoReplace.CaseConsistancy"),
                 QStringLiteral("SyntAutoReplace.ActivateExpression"), QStringLiteral("SyntAutoReplace.SmartReplace")}
{
    setObjectName(QStringLiteral("PropsManager"));
}

void TPropsManager::add(QsciScintilla *memo)
{
    // Entries whose memo was destroyed became null QPointers. Dropping them first and then
    // checking for the same memo keeps each live memo in the list once.
    m_memos.removeAll(nullptr);
    for (const auto &m : m_memos)
        if (m == memo)
            return;
    m_memos.append(memo);
}

void TPropsManager::UpdateAll()
{
    m_memos.removeAll(nullptr);   // closed editors drop out; there is no template memo to copy from
}

QVector<QsciScintilla *> TPropsManager::memos() const
{
    // Copies out only the live memos, as plain pointers.
    QVector<QsciScintilla *> out;
    for (const auto &m : m_memos)
        if (m)
            out.append(m);
    return out;
}

TSyntAutoReplace &SyntAutoReplace()
{
    // Built on the first call and kept until the program ends.
    static TSyntAutoReplace instance;
    return instance;
}

TPropsManager &PropsManager()
{
    static TPropsManager instance;
    return instance;
}

} // namespace qv
