/*
 * Writes a parsed tree back out as formatted UTF-8. PrintNode looks up the printer for each node's
 * kind and calls it, and those printers write through the print, Pad, NewLine and block methods
 * here. Output goes into m_out at the cursor m_pos, which StepBack, CloseBlock and takeBackBlank
 * may move back so that later writes overwrite. FRawChars is the column, FLeft the indentation of
 * the next line, and m_leftMost the byte where the current line begins. Comments found through
 * node keys are written inline at once or queued until the next NewLine, and print() reports any
 * that were never placed.
 */
#include "formatter/yprinter.h"

#include "formatter/yprinterdispatch.h"

#include <stdexcept>

namespace qv {

namespace {

// Deep enough for any real script, shallow enough for the default thread stack.
constexpr int kMaxPrintDepth = 3000;

bool isIdentByte(unsigned char c)
{
    // Every byte of 128 and above counts, so the UTF-8 bytes of non-ASCII letters join like
    // letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
        || c == '@' || c == '^' || c == '$' || c == '#' || c >= 128 || c == '\f';
}

// Two bytes that would run two tokens together when written side by side.
bool wouldJoin(unsigned char last, unsigned char next)
{
    // Examples: "x" then "1" would read as one name, "-" then "-" as a comment start, and ":" then
    // "=" as an assignment.
    if (isIdentByte(last) && isIdentByte(next))
        return true;
    if ((last == '-' && next == '-') || (last == '/' && (next == '*' || next == '/')))
        return true;
    if ((last == '\'' || last == '"') && last == next)
        return true;
    if (last == ':' && next == '=')
        return true;
    if (last == '.' && next == '.')
        return true;
    return false;
}

int codePoints(const std::string &s, size_t from, size_t to)
{
    int n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per code
    // point.
    for (size_t i = from; i < to && i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

int textWidth(const QString &text)
{
    int n = 0;
    for (QChar ch : text)
        if (!ch.isLowSurrogate())
            ++n;
    return n;
}

} // namespace

YPrinterOptions YPrinterOptions::fromFormatOptions(const FormatOptions &o)
{
    YPrinterOptions p;
    // Numeric options are clamped to their ranges; the flags are copied as they are.
    p.Margin = clampMargin(o.RightMargin);
    p.Indent = clampIndentSize(o.IndentSize);
    p.TabSize = clampTabSize(o.TabSize);
    p.Tabs = o.UseTabs;
    p.CommentRight = clampMargin(o.CommentsMargin);
    p.SpaceBeforeParens = o.SpaceBeforeParens;
    p.SpaceInsideParens = o.SpaceInsideParens;
    p.BoolWrapped = o.BoolWrapped;
    p.BoolStackedRight = o.BoolAlignmentRight;
    p.CommaTrailing = o.CommaTrailing;
    p.CommaCDMLeading = o.CommaCDMLeading;
    p.AsAtNewLine = o.NewLineForIsAs;
    p.LoopAtNewLine = o.NewLineForLoop;
    p.ThenAtNewLine = o.NewLineForThen;
    p.SelectStacked = o.SelectStacked;
    p.InsertStacked = o.InsertStacked;
    p.UpdateStacked = o.UpdateStacked;
    p.DeleteStacked = o.DeleteStacked;
    p.OrderStacked = o.OrderStacked;
    p.IntoStacked = o.IntoStacked;
    p.SelectAlignLeft = o.SelectAlignLeft;
    p.InsertAlignLeft = o.InsertAlignLeft;
    p.UpdateAlignLeft = o.UpdateAlignLeft;
    p.DeleteAlignLeft = o.DeleteAlignLeft;
    p.FunParamsStacked = o.FunParamsStacked;
    p.ParamsStacked = o.ParamsStacked;
    p.ArgsStacked = o.ArgsStacked;
    p.ParamsFixed = o.ParamsFixed;
    p.ArgsFixed = o.ArgsFixed;
    p.VarsFixed = o.VarsFixed;
    p.AssignmentsFixed = o.AssignmentsFixed;
    p.CaseKeyword = clampCase(o.CaseForKeywords);
    p.CaseBuiltin = clampCase(o.CaseForBuiltins);
    p.CasePackage = clampCase(o.CaseForPackages);
    p.CaseException = clampCase(o.CaseForExceptions);
    p.CaseOther = clampCase(o.CaseForOthers);
    return p;
}

QString yConvertCase(const QString &text, YCases c)
{
    QString out = text;
    auto upper = [](QChar &ch) { if (ch >= u'a' && ch <= u'z') ch = QChar(ch.unicode() - 32); };
    auto lower = [](QChar &ch) { if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32); };
    // Only ASCII letters change; every other character stays as it is.
    switch (clampCase(c)) {
    case ycUpper:
        for (QChar &ch : out) upper(ch);
        break;
    case ycLower:
        for (QChar &ch : out) lower(ch);
        break;
    case ycInits:
        // ycInits raises the first character of the whole text and lowers the rest, so
        // "dbms_OUTPUT" becomes "Dbms_output".
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (i == 0) upper(out[i]);
            else lower(out[i]);
        }
        break;
    case ycFixed:
        break;
    }
    return out;
}

YPrinter::YPrinter(std::unique_ptr<YParseTree> tree) : m_tree(std::move(tree)) { reset(); }

YPrinter::~YPrinter() = default;

QStringList YPrinter::printerKinds() { return yPrinterKinds(); }

void YPrinter::reset()
{
    m_out.clear();
    m_pos = 0;
    m_leftMost = 0;
    FLeft = 0;
    FLineNumber = 0;
    FRawChars = 0;
    // Each list stack starts with one entry, so the outermost level has a value.
    FListModes.assign(1, true);
    FListAlign.assign(1, true);
    FListFixed.assign(1, 0);
    FNamedBlocks.clear();
    m_listAfter.clear();
    m_listBetween.clear();
    m_depth = 0;
    m_failed = false;
    m_failure.clear();
    if (m_tree) {
        m_placedBetween.clear();
        m_placedAfter.clear();
        m_placedInline.clear();
    }
}

void YPrinter::writeBytes(const std::string &bytes)
{
    if (bytes.empty())
        return;
    // The join test looks at the byte just before the cursor, and the separating blank counts one
    // column in FRawChars.
    if (m_pos > 0 && wouldJoin(static_cast<unsigned char>(m_out[m_pos - 1]),
                               static_cast<unsigned char>(bytes[0]))) {
        // never let two tokens run together: one blank keeps them apart
        if (m_pos + 1 > m_out.size()) m_out.resize(m_pos + 1);
        m_out[m_pos++] = ' ';
        ++FRawChars;
    }
    // After a step back, m_out can hold bytes beyond m_pos; replace overwrites them rather than
    // inserting.
    if (m_pos + bytes.size() > m_out.size())
        m_out.resize(m_pos + bytes.size());
    m_out.replace(m_pos, bytes.size(), bytes);
    m_pos += bytes.size();
}

void YPrinter::WriteRaw(const QString &text)
{
    const std::string bytes = text.toStdString();
    writeBytes(bytes);
    // The column grows by the text's code points; any joining blank was already counted in
    // writeBytes.
    FRawChars += textWidth(text);
}

void YPrinter::Pad(int n)
{
    if (n <= 0)
        return;
    std::string bytes;
    const int tab = std::max(1, options.TabSize);
    if (options.Tabs) {
        const int target = FRawChars + n;
        // Example: tab size 4, column 3, n = 6 gives target 9 and 9/4 - 3/4 = 2 tabs plus 9 % 4 =
        // 1 blank, which lands on column 9.
        const int tabs = target / tab - FRawChars / tab;
        if (tabs > 0)
            bytes = std::string(tabs, '\t') + std::string(target % tab, ' ');
        else
            bytes = std::string(n, ' ');
    } else {
        bytes = std::string(n, ' ');
    }
    if (m_pos + bytes.size() > m_out.size())
        m_out.resize(m_pos + bytes.size());
    m_out.replace(m_pos, bytes.size(), bytes);
    m_pos += bytes.size();
    // The column grows by n, whatever mix of tabs and blanks was written.
    FRawChars += n;
}

void YPrinter::writeLineBreak()
{
    if (m_pos + 1 > m_out.size())
        m_out.resize(m_pos + 1);
    m_out[m_pos++] = '\n';
}

void YPrinter::NewLine()
{
    // The first queued line comment goes at the CommentRight column of the current line. Each
    // queued comment ends with a line break, which takes the place of the plain break.
    if (!m_listAfter.empty()) {
        for (const QString &comment : m_listAfter) {
            Pad(options.CommentRight - FRawChars);
            WriteRaw(comment);
            writeLineBreak();
        }
    } else {
        writeLineBreak();
    }
    // Comments on lines of their own follow at column 0, before the new line is indented.
    for (const QString &comment : m_listBetween) {
        WriteRaw(comment);
        writeLineBreak();
    }
    m_listAfter.clear();
    m_listBetween.clear();
    FRawChars = 0;
    // The new line begins here, and lineLength, lineIsIndentation and StepBack take this byte as
    // their limit.
    m_leftMost = m_pos;
    Pad(FLeft);
    ++FLineNumber;
}

void YPrinter::IndentLine()
{
    FLeft += options.Indent;
    NewLine();
}

void YPrinter::CloseBlock(bool byIndent)
{
    const int oldLeft = FLeft;
    // Closing by name takes off the width of the most recent OpenBlock text, and closing with none
    // open throws.
    if (byIndent) {
        FLeft -= options.Indent;
    } else {
        if (FNamedBlocks.isEmpty())
            throw std::logic_error("no open block to close");
        FLeft -= textWidth(FNamedBlocks.takeLast());
    }
    // Only a line that really holds nothing but its indentation is re-indented: the
    // column alone can match after a closing parenthesis, which must not be lost.
    if (FRawChars == oldLeft && lineIsIndentation()) {
        if (options.Tabs) {
            m_pos = m_leftMost;
            FRawChars = 0;
            Pad(FLeft);
        } else {
            const int diff = oldLeft - FLeft;
            // Example: oldLeft 8 and FLeft 4 on a line of eight blanks moves the cursor back four
            // bytes.
            if (diff > 0 && static_cast<size_t>(diff) <= m_pos - m_leftMost)
                m_pos -= diff;
            FRawChars = FLeft;
        }
    }
}

void YPrinter::OpenBlock(const QString &text)
{
    // A block opened mid-line first starts a new line; the indentation then grows by the text's
    // width, so the lines inside align after the word.
    if (FRawChars != FLeft)
        NewLine();
    FLeft += textWidth(text);
    FNamedBlocks.append(text);
    PrintCased(text, options.CaseKeyword);
}

void YPrinter::StepBack(const QString &text, bool blockWidth)
{
    int n = 0;
    if (blockWidth) {
        if (FNamedBlocks.isEmpty())
            throw std::logic_error("no open block to step back over");
        n = textWidth(FNamedBlocks.last());
    } else {
        n = textWidth(text);
    }
    const int tab = std::max(1, options.TabSize);
    // Steps back over blanks and tabs only, never past the line's start or over printed text.
    while (n > 0 && m_pos > m_leftMost) {
        const char before = m_out[m_pos - 1];
        if (before == '\t') {
            // A tab is taken as spanning from the tab stop before the current column up to that
            // column.
            const int w = FRawChars % tab == 0 ? tab : FRawChars % tab;
            FRawChars -= w;
            n -= w;
        } else if (before == ' ') {
            FRawChars -= 1;
            n -= 1;
        } else {
            break;
        }
        --m_pos;
    }
    // Example: tab size 4 at column 8 stepping back 2 removes one tab, so n becomes -2, and Pad(2)
    // then lands on column 6. If the loop stopped early, n is still positive and Pad does nothing.
    Pad(-n);
}

bool YPrinter::lineIsIndentation() const
{
    for (size_t i = m_leftMost; i < m_pos; ++i)
        if (m_out[i] != ' ' && m_out[i] != '\t')
            return false;
    return true;
}

// Counts code points from the line's start to the cursor, with a tab counting as one.
int YPrinter::lineLength() const { return codePoints(m_out, m_leftMost, m_pos); }

bool YPrinter::marginExceeded() const { return lineLength() > options.Margin; }

bool YPrinter::lastIsBlank() const
{
    if (m_pos == 0)
        return false;
    const char c = m_out[m_pos - 1];
    return c == ' ' || c == '\t';
}

void YPrinter::takeBackBlank()
{
    if (lastIsBlank())
        --m_pos;
}

void YPrinter::PrintKeyword(const char *word, bool before, bool after)
{
    // The margin is tested before the word: a new line replaces the leading blank only when the
    // line is already past Margin, so a word may end beyond it.
    if (marginExceeded())
        NewLine();
    else if (before)
        Pad(1);
    PrintCased(QString::fromLatin1(word), options.CaseKeyword);
    if (after)
        Pad(1);
}

void YPrinter::PrintSymbol(const char *symbol, bool before, bool after)
{
    const QString text = QString::fromLatin1(symbol);
    // These symbols never start a new line, even past the margin.
    static const QStringList exempt = {QStringLiteral(","), QStringLiteral("."), QStringLiteral(":"),
                                       QStringLiteral(";"), QStringLiteral(")")};
    if (marginExceeded() && !exempt.contains(text))
        NewLine();
    else if (before)
        Pad(1);
    WriteRaw(text);
    if (after)
        Pad(1);
}

void YPrinter::PrintText(const QString &text, bool before, bool after)
{
    if (marginExceeded())
        NewLine();
    else if (before)
        Pad(1);
    WriteRaw(text);
    if (after)
        Pad(1);
}

void YPrinter::PrintCased(const QString &text, YCases c) { WriteRaw(yConvertCase(text, c)); }

void YPrinter::placeComments(quint32 key)
{
    // each comment is placed once, even when two nodes carry its key
    if (!m_tree)
        return;
    // Inline comments are written at once, each followed by a blank; the other two kinds wait for
    // the next NewLine.
    const YCommentList *inlines = unplaced(m_tree->cmntInline, m_placedInline, key);
    if (inlines && !inlines->isEmpty()) {
        // never moved to a new line at the margin: a comment that starts a line is read as a
        // comment of its own line by the next format, which places it elsewhere
        Pad(1);
        for (const YComment &c : *inlines) {
            WriteRaw(c.data);
            Pad(1);
        }
    }
    if (const YCommentList *between = unplaced(m_tree->cmntBetween, m_placedBetween, key))
        for (const YComment &c : *between)
            m_listBetween.push_back(c.data);
    if (const YCommentList *after = unplaced(m_tree->cmntAfter, m_placedAfter, key))
        for (const YComment &c : *after)
            m_listAfter.push_back(c.data);
}

const YCommentList *YPrinter::unplaced(const YCommentMap &map, std::vector<bool> &placed, quint32 key)
{
    const auto found = map.constFind(key);
    if (found == map.cend())
        return nullptr;
    if (key >= placed.size())
        placed.resize(std::max<std::size_t>(key + 1, placed.size() * 2), false);
    if (placed[key])
        return nullptr;
    placed[key] = true;
    return &found.value();
}

int YPrinter::countUnplaced(const YCommentMap &map, const std::vector<bool> &placed)
{
    int count = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        count += it.key() >= placed.size() || !placed[it.key()];
    return count;
}

void YPrinter::NodeComments(const YDataHolder *node)
{
    // Nodes keyed kNoCommentKey are skipped before any look-up.
    if (node && node->yykey != kNoCommentKey)
        placeComments(node->yykey);
}

void YPrinter::PrintNode(const YDataHolder *node)
{
    if (!node)
        throw std::logic_error("missing node");
    const YNodePrinter printer = yFindNodePrinter(node->name);
    QString refusal;
    if (!printer)
        refusal = QStringLiteral("no printer for node kind \"") + node->name.text() + QLatin1Char('"');
    else if (m_depth >= kMaxPrintDepth)
        refusal = QStringLiteral("the text is nested too deeply to format");
    if (!refusal.isEmpty()) {
        // nothing of the node is printed: the text is incomplete
        if (!m_failed) {
            m_failed = true;
            m_failure = refusal;
        }
        return;
    }
    // A kind is recorded only when its printer is about to run.
    m_kindsPrinted.insert(node->name);
    ++m_depth;
    try {
        printer(*this, node);
    } catch (const std::exception &e) {
        --m_depth;
        if (!m_failed) {
            m_failed = true;
            m_failure = QString::fromStdString(e.what());
        }
        return;
    } catch (...) {
        --m_depth;
        m_failed = true;
        return;
    }
    --m_depth;
}

void YPrinter::print()
{
    reset();
    if (!m_tree || !m_tree->root)
        return;
    // Comments filed under key 0 are placed before the root and written each on its own line at
    // column 0.
    placeComments(0);
    const bool listsWaiting = !m_listAfter.empty() || !m_listBetween.empty();
    for (const QString &c : m_listAfter) {
        WriteRaw(c);
        writeLineBreak();
    }
    for (const QString &c : m_listBetween) {
        WriteRaw(c);
        writeLineBreak();
    }
    m_leftMost = m_pos;
    if (listsWaiting)
        FRawChars = 0;   // the comment lines ended the line of any inline comment
    else if (FRawChars > 0)
        NewLine();
    m_listAfter.clear();
    m_listBetween.clear();
    PrintNode(m_tree->root);
    // comments still waiting behind the last token are written, not dropped
    if (!m_listAfter.empty() || !m_listBetween.empty()) {
        const int left = FLeft;
        // The leftover comments are flushed with no indentation, and FLeft is restored afterwards.
        FLeft = 0;
        NewLine();
        FLeft = left;
    }
    // comments whose token no printer placed: the text would lose them
    const int notPlaced = countUnplaced(m_tree->cmntBetween, m_placedBetween)
                          + countUnplaced(m_tree->cmntAfter, m_placedAfter)
                          + countUnplaced(m_tree->cmntInline, m_placedInline);
    // An earlier failure keeps its own message.
    if (notPlaced > 0 && !m_failed) {
        m_failed = true;
        m_failure = QStringLiteral("a comment could not be placed");
    }
}

QString YPrinter::dump() const { return QString::fromUtf8(m_out.data(), static_cast<qsizetype>(m_out.size())); }

QByteArray YPrinter::takeOutputUtf8()
{
    // room for what a scanner adds behind a text (a line feed and two NUL bytes), so the
    // bytes can be scanned where they are
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(m_out.size()) + 3);
    bytes.append(m_out.data(), static_cast<qsizetype>(m_out.size()));
    // Swapping with a temporary releases m_out's buffer instead of only clearing its contents.
    std::string().swap(m_out);
    m_pos = 0;
    m_leftMost = 0;
    return bytes;
}

} // namespace qv
