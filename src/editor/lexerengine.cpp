#include "lexerengine.h"

#include <algorithm>

namespace qv::lexer {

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
                            m_exactWords[w] |= bit;
                        else
                            m_lowerWords[w.toLower()] |= bit;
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
        m_compiled.append(c);
    }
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

quint64 LexerEngine::wordMask(const Analysis &a, int token) const
{
    if (!m_maskDone[token]) {
        const QString exact = a.tokenText(token).toString();
        m_maskCache[token] = m_exactWords.value(exact) | m_lowerWords.value(exact.toLower());
        m_maskDone[token] = true;
    }
    return m_maskCache[token];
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

void LexerEngine::closeRange(Analysis &a, QVector<OpenRange> &stack, int stackIndex, int lastToken) const
{
    while (stack.size() > stackIndex) {
        const OpenRange open = stack.takeLast();
        const int last = std::max(lastToken, open.firstToken);
        Range r;
        r.rule = open.rule;
        r.firstToken = open.firstToken;
        r.lastToken = last;
        r.collapsible = m_rules->blockRules[open.rule].collapsible;
        a.ranges.append(r);
    }
}

Analysis LexerEngine::analyze(const QString &text) const
{
    Analysis a;
    a.text = text;

    // Token rules.
    const QVector<int> &groups = m_ruleGroups;
    a.tokens.reserve(text.size() / 4);
    QRegularExpressionMatchIterator it = m_tokenRegex.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() == 0)
            continue;
        for (int r = 0; r < groups.size(); ++r) {
            if (m.capturedStart(groups[r]) >= 0) {
                const TokenRule &rule = m_rules->tokenRules[r];
                a.tokens.append(Token{int(m.capturedStart()), int(m.capturedLength()), short(rule.type),
                                      short(rule.style)});
                break;
            }
        }
    }

    // Block rules, in their order, for every token.
    m_maskCache = QVector<quint64>(a.tokens.size(), 0);
    m_maskDone = QVector<bool>(a.tokens.size(), false);
    QVector<OpenRange> stack;
    for (int i = 0; i < a.tokens.size(); ++i) {
        // "only inside" conditions see the ranges as they were before this token
        const int innermost = stack.isEmpty() ? -1 : stack.last().rule;
        for (int ri = 0; ri < m_compiled.size(); ++ri) {
            const CompiledRule &cr = m_compiled[ri];
            const BlockRule &rule = *cr.rule;
            if (cr.firstTypes && !(cr.firstTypes & (1u << a.tokens[i].type)))
                continue;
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
                if (rule.name == QLatin1String("Alias to tree"))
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
                            closeRange(a, stack, s, i - 1);
                            break;
                        }
                }
                stack.append(OpenRange{ri, i});
                break;
            }
            case RuleKind::RangeEnd: {
                for (int s = stack.size() - 1; s >= 0; --s) {
                    const int openRule = stack[s].rule;
                    const bool refersToThis = cr.closes >= 0 ? openRule == cr.closes
                                                             : m_compiled[openRule].endRule == ri;
                    if (!refersToThis)
                        continue;
                    if (rule.sameIdentifier) {
                        const int nameToken = stack[s].firstToken + 1;
                        if (nameToken >= a.tokens.size() ||
                            a.tokenText(nameToken).compare(a.tokenText(i), Qt::CaseInsensitive) != 0)
                            break;
                    }
                    closeRange(a, stack, s, rule.endIncludesToken ? i : i - 1);
                    break;
                }
                break;
            }
            }
            if (rule.cancelsLater)
                break;
        }
    }
    closeRange(a, stack, 0, int(a.tokens.size()) - 1);
    m_maskCache.clear();
    m_maskDone.clear();
    std::sort(a.ranges.begin(), a.ranges.end(),
              [](const Range &x, const Range &y) { return x.firstToken < y.firstToken; });
    return a;
}

} // namespace qv::lexer
