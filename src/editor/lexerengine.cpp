#include "lexerengine.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace qv::lexer {

namespace {

inline char16_t lowered(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return QChar(c).toLower().unicode();
}

} // namespace

quint32 WordTable::hashOf(QStringView text, bool lowerCase)
{
    quint32 h = 2166136261u;
    for (const QChar ch : text) {
        h ^= lowerCase ? lowered(ch.unicode()) : ch.unicode();
        h *= 16777619u;
    }
    return h;
}

void WordTable::grow()
{
    QVector<Slot> old = std::move(m_slots);
    m_slots = QVector<Slot>(std::max<qsizetype>(64, old.size() * 2));
    const qsizetype mask = m_slots.size() - 1;
    for (Slot &s : old) {
        if (s.word.isNull())
            continue;
        qsizetype i = s.hash & mask;
        while (!m_slots[i].word.isNull())
            i = (i + 1) & mask;
        m_slots[i] = std::move(s);
    }
}

void WordTable::add(const QString &word, quint64 bits)
{
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    const quint32 h = hashOf(word, false);
    const qsizetype mask = m_slots.size() - 1;
    qsizetype i = h & mask;
    while (!m_slots[i].word.isNull()) {
        if (m_slots[i].hash == h && m_slots[i].word == word) {
            m_slots[i].bits |= bits;
            return;
        }
        i = (i + 1) & mask;
    }
    m_slots[i] = Slot{word.isNull() ? QString(QStringLiteral("")) : word, bits, h};
    ++m_count;
}

quint64 WordTable::find(QStringView text, bool lowerCase) const
{
    if (m_count == 0)
        return 0;
    const quint32 h = hashOf(text, lowerCase);
    const qsizetype mask = m_slots.size() - 1;
    for (qsizetype i = h & mask; !m_slots[i].word.isNull(); i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.hash != h || s.word.size() != text.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; k < text.size() && same; ++k)
            same = (lowerCase ? lowered(text[k].unicode()) : text[k].unicode()) == s.word[k].unicode();
        if (same)
            return s.bits;
    }
    return 0;
}

int RuleSet::findStyle(const QString &styleName) const
{
    for (int i = 0; i < styles.size(); ++i)
        if (styles[i].name == styleName)
            return i;
    return -1;
}

int RuleSet::findRule(const QString &ruleName) const
{
    for (int i = 0; i < blockRules.size(); ++i)
        if (blockRules[i].name == ruleName)
            return i;
    return -1;
}

int Analysis::tokenAt(int pos) const
{
    auto it = std::upper_bound(tokens.begin(), tokens.end(), pos,
                               [](int p, const Token &t) { return p < t.start; });
    if (it == tokens.begin())
        return -1;
    --it;
    return (pos < it->end()) ? int(it - tokens.begin()) : -1;
}

QVector<QPair<QString, QString>> Analysis::aliases() const
{
    QVector<QPair<QString, QString>> out;
    for (const AliasPair &p : aliasPairs)
        if (p.aliasToken >= 0 && p.tableToken >= 0)
            out.append({tokenText(p.aliasToken).toString(), tokenText(p.tableToken).toString()});
    return out;
}

LexerEngine::LexerEngine(std::shared_ptr<const RuleSet> rules) : m_rules(std::move(rules))
{
    // One anchored-at-each-position alternation in rule order: PCRE tries the alternatives from
    // left to right, which is "the first rule that matches wins".
    QStringList alternatives;
    for (int i = 0; i < m_rules->tokenRules.size(); ++i)
        alternatives << QStringLiteral("(?<t%1>%2)").arg(QString::number(i), m_rules->tokenRules[i].pattern);
    m_tokenRegex.setPattern(alternatives.join(QLatin1Char('|')));
    m_tokenRegex.setPatternOptions(QRegularExpression::CaseInsensitiveOption |
                                   QRegularExpression::UseUnicodePropertiesOption);
    m_tokenRegex.optimize();
    m_firstRule.fill(-1);
    for (int ch = 0x7f; ch >= 0; --ch)
        for (int r = 0; r < m_rules->tokenRules.size(); ++r) {
            const QString firsts = m_rules->tokenHints.value(r).firsts;
            if (firsts.isEmpty() || firsts.contains(QChar(ch))) {
                m_firstRule[ch] = qint8(r);
                break;
            }
        }
    const QStringList groupNames = m_tokenRegex.namedCaptureGroups();
    m_ruleGroups.fill(-1, m_rules->tokenRules.size());
    for (int g = 0; g < groupNames.size(); ++g)
        if (groupNames[g].startsWith(QLatin1Char('t')))
            m_ruleGroups[groupNames[g].mid(1).toInt()] = g;
    Q_ASSERT_X(m_tokenRegex.isValid(), "LexerEngine", qPrintable(m_tokenRegex.errorString()));

    QHash<QString, quint64> listBits;   // one bit per distinct word list
    for (const BlockRule &rule : m_rules->blockRules) {
        CompiledRule c;
        c.rule = &rule;
        for (const Condition &cond : rule.conditions) {
            CompiledCondition cc;
            cc.types = cond.types;
            cc.hasWords = !cond.words.isEmpty();
            cc.caseSensitive = cond.caseSensitive;
            cc.negate = cond.negate;
            cc.allowMissing = cond.allowMissing;
            cc.exceptWords = cond.exceptWords;
            if (cc.hasWords) {
                const QString key = (cond.caseSensitive ? QStringLiteral("1") : QStringLiteral("0")) +
                                    cond.words.join(QChar(0));
                if (!listBits.contains(key)) {
                    Q_ASSERT(listBits.size() < 64);
                    const quint64 bit = quint64(1) << listBits.size();
                    listBits.insert(key, bit);
                    for (const QString &w : cond.words) {
                        if (cond.caseSensitive)
                            m_exactWords.add(w, bit);
                        else
                            m_lowerWords.add(w.toLower(), bit);
                    }
                }
                cc.wordBit = listBits.value(key);
            }
            c.conditions.append(cc);
        }
        if (!c.conditions.isEmpty() && !c.conditions[0].negate && rule.grammar == Grammar::None)
            c.firstTypes = c.conditions[0].types;
        c.onlyInside = rule.onlyInside.isEmpty() ? -1 : m_rules->findRule(rule.onlyInside);
        c.endRule = rule.endRule.isEmpty() ? -1 : m_rules->findRule(rule.endRule);
        c.closes = rule.closes.isEmpty() ? -1 : m_rules->findRule(rule.closes);
        c.aliasTree = rule.kind == RuleKind::TreeEntry && rule.name == QLatin1String("Alias to tree");
        m_reach = std::max({m_reach, int(rule.conditions.size()) - 1, -rule.target, rule.grammar != Grammar::None ? 2 : 0});
        m_compiled.append(c);
    }
    for (int type = 0; type < int(m_rulesByType.size()); ++type)
        for (int ri = 0; ri < m_compiled.size(); ++ri)
            if (!m_compiled[ri].firstTypes || (m_compiled[ri].firstTypes & (1u << type)))
                m_rulesByType[size_t(type)].append(ri);
}

bool LexerEngine::conditionHolds(const CompiledCondition &c, const Analysis &a, int token) const
{
    if (token < 0)
        return c.negate && c.allowMissing;
    const Token &t = a.tokens[token];
    bool holds = c.types == 0 || (c.types & (1u << t.type)) != 0;
    if (holds && c.hasWords) {
        const bool listed = (wordMask(a, token) & c.wordBit) != 0;
        holds = listed != c.exceptWords;
    }
    return holds != c.negate;
}

quint64 LexerEngine::lookUpWords(QStringView text) const
{
    return m_exactWords.find(text, false) | m_lowerWords.find(text, true);
}

quint64 LexerEngine::wordMask(const Analysis &a, int token) const
{
    MaskSlot &slot = m_maskCache[size_t(token % kMaskSlots)];
    if (slot.token != token) {
        slot.token = token;
        slot.mask = lookUpWords(a.tokenText(token));
    }
    return slot.mask;
}

bool LexerEngine::conditionsHold(const CompiledRule &r, const Analysis &a, int token) const
{
    if (r.rule->grammar != Grammar::None)
        return grammarMatches(r.rule->grammar, a, token);
    if (r.conditions.isEmpty())
        return false;
    for (int k = 0; k < r.conditions.size(); ++k)
        if (!conditionHolds(r.conditions[k], a, token - k))
            return false;
    return true;
}

namespace {

bool isWord(const Analysis &a, int i, QLatin1String word)
{
    return i >= 0 && i < a.tokens.size() && a.tokens[i].type == ttIdentifier &&
           a.tokenText(i).compare(word, Qt::CaseInsensitive) == 0;
}

bool isText(const Analysis &a, int i, QLatin1String text)
{
    return i >= 0 && i < a.tokens.size() && a.tokenText(i) == text;
}

bool isIdentifier(const Analysis &a, int i)
{
    return i >= 0 && i < a.tokens.size() && a.tokens[i].type == ttIdentifier;
}

// Complex_name = <Identifier> | Complex_name "." <Identifier>; returns the index after it, or -1.
int matchComplexName(const Analysis &a, int i)
{
    if (!isIdentifier(a, i))
        return -1;
    ++i;
    while (isText(a, i, QLatin1String(".")) && isIdentifier(a, i + 1))
        i += 2;
    return i;
}

// 'package'|'type' ('body')? Complex_name ('is' | 'as')
bool matchDeclaration(const Analysis &a, int i, QLatin1String keyword)
{
    if (!isWord(a, i, keyword))
        return false;
    ++i;
    if (isWord(a, i, QLatin1String("body")) && isIdentifier(a, i + 1))
        ++i;
    i = matchComplexName(a, i);
    return i >= 0 && (isWord(a, i, QLatin1String("is")) || isWord(a, i, QLatin1String("as")));
}

} // namespace

bool LexerEngine::grammarMatches(Grammar g, const Analysis &a, int i) const
{
    switch (g) {
    case Grammar::PackageDeclaration:
        return matchDeclaration(a, i, QLatin1String("package"));
    case Grammar::TypeDeclaration:
        return matchDeclaration(a, i, QLatin1String("type"));
    case Grammar::FuncEnd: {
        // ')' ';' | ')' 'return' Complex_name ';'
        if (!isText(a, i, QLatin1String(")")))
            return false;
        if (isText(a, i + 1, QLatin1String(";")))
            return true;
        if (!isWord(a, i + 1, QLatin1String("return")))
            return false;
        const int after = matchComplexName(a, i + 2);
        return after >= 0 && isText(a, after, QLatin1String(";"));
    }
    case Grammar::Parameter: {
        // first_params ',' <Identifier> | func_start '(' <Identifier>: the parameter name is the current token
        if (!isIdentifier(a, i))
            return false;
        int j = i - 1;
        if (isText(a, j, QLatin1String("(")))
            return isIdentifier(a, j - 1) &&
                   (isWord(a, j - 2, QLatin1String("function")) || isWord(a, j - 2, QLatin1String("procedure")));
        if (!isText(a, j, QLatin1String(",")))
            return false;
        for (--j; j >= 0; --j) {
            const QStringView t = a.tokenText(j);
            if (t == QLatin1String("(")) {
                return isIdentifier(a, j - 1) &&
                       (isWord(a, j - 2, QLatin1String("function")) || isWord(a, j - 2, QLatin1String("procedure")));
            }
            if (!isIdentifier(a, j) && t != QLatin1String(".") && t != QLatin1String(","))
                return false;
        }
        return false;
    }
    case Grammar::None:
        break;
    }
    return false;
}

namespace {

constexpr int kCheckpointEvery = 256;   // tokens between two checkpoints
constexpr int kLookAhead = 64;          // tokens a step may read after its own (grammar rules)

quint32 packed(const Token &t) { return quint32(quint16(t.type)) << 16 | quint16(t.style); }

void unpack(Token &t, quint32 v)
{
    t.type = short(v >> 16);
    t.style = short(v & 0xffff);
}

// Replaces v[at, at + count) by `with`, moving the tail once.
template <typename T>
void splice(QVector<T> &v, int at, int count, const QVector<T> &with)
{
    const qsizetype tail = v.size() - (at + count);
    const qsizetype grow = with.size() - count;
    if (grow > 0)
        v.resize(v.size() + grow);
    T *d = v.data();
    if (grow != 0)
        std::memmove(static_cast<void *>(d + at + with.size()), d + at + count, size_t(tail) * sizeof(T));
    if (grow < 0)
        v.resize(v.size() + grow);
    std::copy(with.begin(), with.end(), v.data() + at);
}

} // namespace

void LexerEngine::closeRange(Analysis &a, QVector<OpenRange> &stack, int stackIndex, int lastToken, int step) const
{
    while (stack.size() > stackIndex) {
        const OpenRange open = stack.takeLast();
        const int last = std::max(lastToken, open.firstToken);
        Range r;
        r.rule = open.rule;
        r.firstToken = open.firstToken;
        r.lastToken = last;
        r.collapsible = m_rules->blockRules[open.rule].collapsible;
        r.closedAt = step;
        a.ranges.append(r);
    }
}

namespace {

// The end of a [a-z_]\w* match starting at `p` (\w: letters and digits of any script, "_").
int wordEnd(const QChar *d, int p, int n)
{
    int e = p + 1;
    while (e < n) {
        const char16_t c = d[e].unicode();
        if (c < 0x80) {
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
                break;
            ++e;
        } else if (QChar::isHighSurrogate(c) && e + 1 < n && QChar::isLowSurrogate(d[e + 1].unicode())) {
            if (!QChar::isLetterOrNumber(QChar::surrogateToUcs4(c, d[e + 1].unicode())))
                break;
            e += 2;
        } else {
            if (!QChar::isLetterOrNumber(c))
                break;
            ++e;
        }
    }
    return e;
}

} // namespace

static bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

int LexerEngine::shapeMatch(const TokenHint &hint, const QChar *d, int p, int n)
{
    bool wide = false;   // a character beyond ASCII was read: the pattern decides
    auto at = [&](int i) -> char16_t {
        if (i >= n)
            return 0;
        const char16_t c = d[i].unicode();
        wide = wide || c >= 0x80;
        return c;
    };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    auto digitsEnd = [&](int i) {
        while (isDigit(at(i)))
            ++i;
        return i;
    };
    switch (hint.shape) {
    case TokenShape::Pattern:
        return -1;
    case TokenShape::Word:
        return wordEnd(d, p, n) - p;
    case TokenShape::Run: {
        int e = p + 1;
        while (e < n && d[e].unicode() < 0x80 && hint.firsts.contains(d[e]))
            ++e;
        return e - p;
    }
    case TokenShape::Quoted: {
        const QChar *close = std::find(d + p + 1, d + n, d[p]);
        return int(close - d) + (close < d + n ? 1 : 0) - p;
    }
    case TokenShape::BlockComment: {
        if (p + 1 >= n || d[p + 1].unicode() != u'*')
            return 0;
        for (int e = p + 2; e + 1 < n; ++e)
            if (d[e].unicode() == u'*' && d[e + 1].unicode() == u'/')
                return e + 2 - p;
        return n - p;
    }
    case TokenShape::LineRest: {
        const int lead = int(hint.lead.size());
        if (n - p < lead || QStringView(d + p, lead) != hint.lead)
            return 0;
        const QChar *lf = std::find(d + p + lead, d + n, QChar(u'\n'));
        return int(lf - d) - p;
    }
    case TokenShape::Digits: {
        const int e = digitsEnd(p);
        return wide ? -1 : e - p;
    }
    case TokenShape::Float: {
        const int first = digitsEnd(p);   // [p, first): the first run of digits
        int e = -1;
        int beforeE = -1;   // where an exponent's "e" must stand
        if (at(first) == u'.') {
            const int second = digitsEnd(first + 1);
            if (second > first + 1) {
                beforeE = second;
                e = second;   // \d+\.\d+ unless an exponent follows
            }
        } else if (first - p >= 2) {
            beforeE = first;
        }
        if (beforeE >= 0 && (at(beforeE) == u'e' || at(beforeE) == u'E')) {
            int x = beforeE + 1;
            if ((at(x) == u'+' || at(x) == u'-') && isDigit(at(x + 1)))
                ++x;
            if (isDigit(at(x)))
                e = digitsEnd(x);
        }
        if (wide)
            return -1;
        return e < 0 ? 0 : e - p;
    }
    }
    return -1;
}

template <typename Take>
void LexerEngine::scanTokens(const QString &text, int from, bool checked, Take take) const
{
    // Where a character can only start tokens of rules whose match has a known shape (a word,
    // a run of symbols, a string, a comment, a number), or none, the pattern is not run: the
    // shapes find what it would find. A text with a lone surrogate leaves all but names and
    // symbol runs to the pattern, as before.
    const int n = int(text.size());
    const QChar *d = text.constData();
    const auto &hints = m_rules->tokenHints;
    // No rule's pattern matches anywhere before this (as one search from a character beyond
    // ASCII where none matched found): in a run of such characters that start no token (words
    // of another script outside strings and comments), the pattern is not run at each one.
    int noMatchBefore = from;
    int p = from;
    while (p < n) {
        const char16_t c = d[p].unicode();
        if (c >= 0x80 && p < noMatchBefore && !hints.isEmpty()) {
            ++p;
            continue;
        }
        if (c < 0x80 && !hints.isEmpty()) {
            int r = m_firstRule[c];
            if (r < 0) {
                ++p;
                continue;
            }
            int length = 0;
            for (; r < hints.size(); ++r) {
                const TokenHint &hint = hints[r];
                if (!hint.firsts.isEmpty() && !hint.firsts.contains(QChar(c)))
                    continue;
                const bool plain = hint.shape == TokenShape::Word || hint.shape == TokenShape::Run;
                length = checked || plain ? shapeMatch(hint, d, p, n) : -1;
                if (length != 0)
                    break;
            }
            if (r == hints.size()) {   // no rule matches here
                ++p;
                continue;
            }
            if (length > 0) {
                if (!take(p, length, r))
                    return;
                p += length;
                continue;
            }
        }
        // checking the whole subject's UTF-16 on every call would cost the text's length per
        // token: the text was checked once (`checked`).
        // Beyond ASCII, one search instead of a match anchored here: it tries the places from
        // here in turn as anchored matches would, and where it finds the first match is where
        // the next token starts (no further than the anchored matches one by one would go).
        const bool search = c >= 0x80 && !hints.isEmpty();
        const QRegularExpressionMatch m = m_tokenRegex.match(
            text, p, QRegularExpression::NormalMatch,
            (search ? QRegularExpression::NoMatchOption : QRegularExpression::AnchorAtOffsetMatchOption) |
                (checked ? QRegularExpression::DontCheckSubjectStringMatchOption : QRegularExpression::NoMatchOption));
        if (search) {
            noMatchBefore = m.hasMatch() ? int(m.capturedStart()) : n;
            if (noMatchBefore > p) {
                ++p;
                continue;
            }
        }
        const int length = m.hasMatch() ? int(m.capturedLength()) : 0;
        if (length == 0) {
            ++p;
            continue;
        }
        // the rule is the last one whose group opens at or before the last group that captured
        const int last = m.lastCapturedIndex();
        int r = int(std::upper_bound(m_ruleGroups.begin(), m_ruleGroups.end(), last) - m_ruleGroups.begin()) - 1;
        while (r > 0 && m.capturedStart(m_ruleGroups[r]) < 0)
            --r;
        if (!take(p, length, std::max(r, 0)))
            return;
        p += length;
    }
}

void LexerEngine::resetToRaw(Token &t, quint8 rule) const
{
    const TokenRule &r = m_rules->tokenRules[rule];
    t.type = short(r.type);
    t.style = short(r.style);
}

Checkpoint LexerEngine::checkpointAt(const Analysis &a, int token, const QVector<OpenRange> &stack) const
{
    Checkpoint c;
    c.token = token;
    c.stack = stack;
    for (int t = std::max(0, token - m_reach); t < token; ++t)
        c.before.append(packed(a.tokens[t]));
    return c;
}

void LexerEngine::runStep(Analysis &a, int i, QVector<OpenRange> &stack) const
{
    // "only inside" conditions see the ranges as they were before this token
    const int innermost = stack.isEmpty() ? -1 : stack.last().rule;
    // only the rules that admit the token's type; a rule that retypes the token moves on in
    // the list of its new type
    int type = a.tokens[i].type;
    const QVector<int> *candidates = &m_rulesByType[size_t(type)];
    for (qsizetype k = 0; k < candidates->size(); ++k) {
        const int ri = (*candidates)[k];
        const CompiledRule &cr = m_compiled[ri];
        const BlockRule &rule = *cr.rule;
        if (cr.onlyInside >= 0 && innermost != cr.onlyInside)
            continue;
        if (!conditionsHold(cr, a, i))
            continue;
        switch (rule.kind) {
        case RuleKind::TagDetect: {
            const int target = i + rule.target;
            if (target >= 0) {
                if (rule.newType >= 0)
                    a.tokens[target].type = short(rule.newType);
                if (rule.style >= 0)
                    a.tokens[target].style = short(rule.style);
            }
            break;
        }
        case RuleKind::TreeEntry:
            if (cr.aliasTree)
                a.aliasPairs.append(AliasPair{i, i - 1});
            break;
        case RuleKind::LineBreak:
            a.separatorTokens.append(i);
            break;
        case RuleKind::RangeStart: {
            if (!stack.isEmpty() && m_rules->blockRules[stack.last().rule].notParent)
                break;
            if (rule.closesItself) {
                for (int s = stack.size() - 1; s >= 0; --s)
                    if (stack[s].rule == ri) {
                        closeRange(a, stack, s, i - 1, i);
                        break;
                    }
            }
            stack.append(OpenRange{ri, i});
            break;
        }
        case RuleKind::RangeEnd: {
            for (int s = stack.size() - 1; s >= 0; --s) {
                const int openRule = stack[s].rule;
                const bool refersToThis = cr.closes >= 0 ? openRule == cr.closes : m_compiled[openRule].endRule == ri;
                if (!refersToThis)
                    continue;
                if (rule.sameIdentifier) {
                    const int nameToken = stack[s].firstToken + 1;
                    if (nameToken >= a.tokens.size() ||
                        a.tokenText(nameToken).compare(a.tokenText(i), Qt::CaseInsensitive) != 0)
                        break;
                }
                closeRange(a, stack, s, rule.endIncludesToken ? i : i - 1, i);
                break;
            }
            break;
        }
        }
        if (rule.cancelsLater)
            break;
        if (a.tokens[i].type != type) {
            type = a.tokens[i].type;
            candidates = &m_rulesByType[size_t(type)];
            k = std::upper_bound(candidates->begin(), candidates->end(), ri) - candidates->begin() - 1;
        }
    }
}

Analysis LexerEngine::analyze(const QString &text) const
{
    Analysis a;
    a.text = text;
    a.tokens.reserve(text.size() / 4);
    a.tokenRules.reserve(text.size() / 4);
    a.wellFormed = !hasLoneSurrogate(a.text);
    scanTokens(a.text, 0, a.wellFormed, [&](int start, int length, int r) {
        const TokenRule &rule = m_rules->tokenRules[r];
        a.tokens.append(Token{start, length, short(rule.type), short(rule.style)});
        a.tokenRules.append(quint8(r));
        return true;
    });

    // Block rules, in their order, for every token.
    const int n = int(a.tokens.size());
    clearMasks();
    a.checkpoints.reserve(n / kCheckpointEvery + 1);
    QVector<OpenRange> stack;
    for (int i = 0; i < n; ++i) {
        if (i % kCheckpointEvery == 0)
            a.checkpoints.append(checkpointAt(a, i, stack));
        runStep(a, i, stack);
    }
    closeRange(a, stack, 0, n - 1, n);
    std::sort(a.ranges.begin(), a.ranges.end(),
              [](const Range &x, const Range &y) { return x.firstToken < y.firstToken; });
    return a;
}

// Where the tokens stand after an edit was matched again: tokens [first, windowEnd) are new,
// they replaced the old [first, sync), and the tokens after them moved by `delta` characters.
struct LexerEngine::TokenSplice {
    int delta = 0;
    int first = 0, sync = 0, windowEnd = 0;
    int tokenDelta = 0;
    // An old token's index in the new list; -1 for one the edit replaced.
    int mapOld(int old) const { return old < first ? old : (old >= sync ? old + tokenDelta : -1); }
};

// Where the block rules, run again from the checkpoint `c`, met the old analysis (converged,
// in new token indexes; -1: never, they ran to the end).
struct LexerEngine::BlockRerun {
    int c = 0;
    int converged = -1;
    int convergedOld = std::numeric_limits<int>::max();
};

// What the block rules recorded before the edit.
struct LexerEngine::OldRecords {
    QVector<Checkpoint> checkpoints;
    QVector<Range> ranges;
    QVector<AliasPair> aliases;
    QVector<int> separators;
};

LexerEngine::Change LexerEngine::update(Analysis &a, int pos, int removed, const QString &inserted) const
{
    const TokenSplice edited = rescanTokens(a, pos, removed, inserted);
    OldRecords old{std::move(a.checkpoints), std::move(a.ranges), std::move(a.aliasPairs), std::move(a.separatorTokens)};
    a.checkpoints.clear();
    a.ranges.clear();
    a.aliasPairs.clear();
    a.separatorTokens.clear();
    const BlockRerun rerun = rerunBlockRules(a, edited, old.checkpoints);
    stitchRecords(a, old, edited, rerun);

    const QVector<Token> &tokens = a.tokens;
    const int n = int(tokens.size());
    Change change;
    const int from = std::max(0, rerun.c - m_reach);
    change.from = std::min(pos, from < n ? tokens[from].start : pos);
    change.to = rerun.converged >= 0 ? tokens[rerun.converged - m_reach].start : -1;
    return change;
}

// Tokens again from the end of the token two before the first one the edit reaches (a "$" or a
// symbol run before it may now start a longer token), until a token starts after the edit where
// an old one started, with the same length and rule: from there on the scan meets the same text
// as before.
LexerEngine::TokenSplice LexerEngine::rescanTokens(Analysis &a, int pos, int removed, const QString &inserted) const
{
    TokenSplice s;
    s.delta = int(inserted.size()) - removed;
    const int newEnd = pos + int(inserted.size());
    a.text.replace(pos, removed, inserted);
    a.wellFormed = a.wellFormed && !hasLoneSurrogate(QStringView(a.text).mid(std::max(0, pos - 1), inserted.size() + 2));
    QVector<Token> &tokens = a.tokens;
    const int oldCount = int(tokens.size());
    const int reached = int(std::lower_bound(tokens.begin(), tokens.end(), pos,
                                             [](const Token &t, int p) { return t.end() < p; }) - tokens.begin());
    s.first = std::max(0, reached - 1);
    const int scanFrom = s.first > 0 ? tokens[s.first - 1].end() : 0;
    QVector<Token> fresh;
    QVector<quint8> freshRules;
    s.sync = oldCount;
    int k = s.first;
    scanTokens(a.text, scanFrom, a.wellFormed, [&](int start, int length, int r) {
        if (start >= newEnd) {
            while (k < oldCount && tokens[k].start + s.delta < start)
                ++k;
            if (k < oldCount && tokens[k].start + s.delta == start && tokens[k].length == length &&
                a.tokenRules[k] == r) {
                s.sync = k;
                return false;
            }
        }
        const TokenRule &rule = m_rules->tokenRules[r];
        fresh.append(Token{start, length, short(rule.type), short(rule.style)});
        freshRules.append(quint8(r));
        return true;
    });
    s.tokenDelta = int(fresh.size()) - (s.sync - s.first);
    lexer::splice(tokens, s.first, s.sync - s.first, fresh);
    lexer::splice(a.tokenRules, s.first, s.sync - s.first, freshRules);
    const int n = int(tokens.size());
    s.windowEnd = s.first + int(fresh.size());
    Token *const shifted = tokens.data();
    for (int t = s.windowEnd; t < n; ++t)
        shifted[t].start += s.delta;
    return s;
}

// Block rules again from the checkpoint before the edit (far enough for steps that read ahead),
// until their state meets an old checkpoint's again.
LexerEngine::BlockRerun LexerEngine::rerunBlockRules(Analysis &a, const TokenSplice &s,
                                                     const QVector<Checkpoint> &oldCheckpoints) const
{
    QVector<Token> &tokens = a.tokens;
    const int n = int(tokens.size());
    const int first = s.first, windowEnd = s.windowEnd;
    int cp = 0;
    while (cp + 1 < oldCheckpoints.size() && oldCheckpoints[cp + 1].token <= first - kLookAhead)
        ++cp;
    const Checkpoint start = oldCheckpoints.isEmpty() ? Checkpoint() : oldCheckpoints[cp];
    BlockRerun r;
    r.c = std::min(start.token, n);
    const int c = r.c;
    for (int t = 0; t < start.before.size() && c - int(start.before.size()) + t < n; ++t)
        unpack(tokens[c - int(start.before.size()) + t], start.before[t]);
    QVector<OpenRange> stack = start.stack;

    int frontier = c;            // tokens [c, frontier) are back at their token rule's type
    QVector<quint32> backup;     // the old final types of tokens windowEnd, windowEnd + 1, ... as they were reset
    auto resetUpTo = [&](int limit) {
        for (limit = std::min(limit, n); frontier < limit; ++frontier) {
            if (frontier >= windowEnd)
                backup.append(packed(tokens[frontier]));
            resetToRaw(tokens[frontier], a.tokenRules[frontier]);
        }
    };
    auto sameState = [&](const Checkpoint &o, int i) {
        if (o.stack.size() != stack.size() || o.before.size() != std::min(i, m_reach))
            return false;
        for (int k = 0; k < stack.size(); ++k) {
            if (o.stack[k].rule != stack[k].rule || s.mapOld(o.stack[k].firstToken) != stack[k].firstToken)
                return false;
            // a range end may compare the name after the range's first token: it must be an old one
            if (stack[k].firstToken < first && stack[k].firstToken + 1 >= first)
                return false;
        }
        for (int t = 0; t < o.before.size(); ++t)
            if (o.before[t] != packed(tokens[i - int(o.before.size()) + t]))
                return false;
        return true;
    };
    clearMasks();
    int oldCp = 0;
    for (int i = c; i < n; ++i) {
        if (i >= windowEnd + m_reach + kLookAhead) {
            while (oldCp < oldCheckpoints.size() && s.mapOld(oldCheckpoints[oldCp].token) < i)
                ++oldCp;
            if (oldCp < oldCheckpoints.size() && s.mapOld(oldCheckpoints[oldCp].token) == i &&
                sameState(oldCheckpoints[oldCp], i)) {
                r.converged = i;
                break;
            }
        }
        if ((i - c) % kCheckpointEvery == 0)
            a.checkpoints.append(checkpointAt(a, i, stack));
        resetUpTo(i + kLookAhead + 1);
        runStep(a, i, stack);
    }
    if (r.converged >= 0) {
        r.convergedOld = r.converged - s.tokenDelta;
        // from here on every step goes as before: the old final types hold
        for (int t = r.converged - m_reach; t < frontier; ++t)
            if (t >= windowEnd)
                unpack(tokens[t], backup[t - windowEnd]);
    } else {
        closeRange(a, stack, 0, n - 1, n);
    }
    return r;
}

// Ranges, alias pairs, separators and checkpoints: the old ones of steps before c, the new ones,
// and the old ones of steps from the meeting point on (renumbered).
void LexerEngine::stitchRecords(Analysis &a, OldRecords &old, const TokenSplice &s, const BlockRerun &r)
{
    const int c = r.c, convergedOld = r.convergedOld;
    QVector<Range> fresher = std::move(a.ranges);
    std::sort(fresher.begin(), fresher.end(), [](const Range &x, const Range &y) { return x.firstToken < y.firstToken; });
    // kept in place: the old ranges of steps before c and, renumbered, from the meeting point on
    QVector<Range> &oldRanges = old.ranges;
    Range *const keptData = oldRanges.data();
    qsizetype keptCount = 0;
    for (qsizetype k = 0; k < oldRanges.size(); ++k) {
        Range range = keptData[k];
        if (range.closedAt >= c && range.closedAt < convergedOld)
            continue;
        if (range.closedAt >= c) {
            range.firstToken = s.mapOld(range.firstToken);
            range.lastToken = s.mapOld(range.lastToken);
            range.closedAt = s.mapOld(range.closedAt);
        }
        keptData[keptCount++] = range;
    }
    oldRanges.resize(keptCount);
    const QVector<Range> &kept = oldRanges;
    // into place, not appended one by one: there is a range for every statement of the text
    a.ranges.resize(kept.size() + fresher.size());
    std::merge(kept.begin(), kept.end(), fresher.begin(), fresher.end(), a.ranges.data(),
               [](const Range &x, const Range &y) { return x.firstToken < y.firstToken; });

    auto stitch = [&](auto &now, auto &before, auto stepOf, auto renumber) {
        auto fresherItems = std::move(now);
        now = decltype(fresherItems)();
        now.reserve(before.size() + fresherItems.size());
        for (auto &item : before)
            if (stepOf(item) < c)
                now.append(std::move(item));
        for (auto &item : fresherItems)
            now.append(std::move(item));
        for (auto &item : before)
            if (stepOf(item) >= convergedOld) {
                renumber(item);
                now.append(std::move(item));
            }
    };
    stitch(a.aliasPairs, old.aliases, [](const AliasPair &p) { return p.aliasToken; }, [&](AliasPair &p) {
        p.aliasToken = s.mapOld(p.aliasToken);
        p.tableToken = s.mapOld(p.tableToken);
    });
    stitch(a.separatorTokens, old.separators, [](int t) { return t; }, [&](int &t) { t = s.mapOld(t); });
    stitch(a.checkpoints, old.checkpoints, [](const Checkpoint &p) { return p.token; }, [&](Checkpoint &p) {
        p.token = s.mapOld(p.token);
        for (OpenRange &o : p.stack)
            o.firstToken = s.mapOld(o.firstToken);
    });
}

} // namespace qv::lexer
