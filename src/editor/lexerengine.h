#pragma once
#include <QColor>
#include <QPalette>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <memory>

namespace qv::lexer {

// Token types as bits, used by the conditions of block rules (bit n = type n).
enum TypeBits : unsigned {
    tbComment = 1u << 1,
    tbIdentifier = 1u << 2,
    tbSymbol = 1u << 3,
    tbString = 1u << 4,
    tbTableName = 1u << 7,
    tbAlias = 1u << 8,
    tbMainKeyword = 1u << 10,
    tbSecondaryKeyword = 1u << 11,
    tbAnyButComment = 1021u,
};

enum TokenTypeIndex { ttUnknown = 0, ttComment = 1, ttIdentifier = 2, ttSymbol = 3, ttString = 4, ttInteger = 5,
                      ttFloat = 6, ttTableName = 7, ttAlias = 8, ttFunction = 9, ttMainKeyword = 10,
                      ttSecondaryKeyword = 11 };

// A colour given either as a fixed value or as a role of the application palette.
struct StyleColor {
    QColor color;                                      // used when valid
    QPalette::ColorRole role = QPalette::WindowText;   // otherwise
    static StyleColor fixed(int r, int g, int b) { return {QColor(r, g, b), QPalette::WindowText}; }
    static StyleColor fromRole(QPalette::ColorRole r) { return {QColor(), r}; }
    QColor resolve(const QPalette &palette) const { return color.isValid() ? color : palette.color(role); }
};

struct StyleDef {
    QString name;
    StyleColor foreground;
    bool bold = false, italic = false, underline = false;
    bool upperCase = false;          // words shown in upper case (display only)
    bool hasBackground = false;
    StyleColor background;
};

struct TokenRule {
    QString name;
    int type = 0;
    int style = 0;
    QString pattern;   // matched without regard to case
};

// Optional, for speed, per token rule: the ASCII characters its match can start with (empty:
// any), and how the match is found without the pattern:
//   `Word`          [a-z_]\w*
//   `Run`           a run of `firsts`
//   `Quoted`        (?s)(["']).*?(\g{-2}|\z): up to the next of the opening quote, or to the end
//   `BlockComment`  (?s)/\*.*?(\*/|\z)
//   `LineRest`      `lead` followed by .* (up to a line feed)
//   `Float`         \d+\.?\d+e[\+\-]?\d+|\d+\.\d+
//   `Digits`        \d+
// The pattern still decides where a shape would have to read a character beyond ASCII.
enum class TokenShape { Pattern, Word, Run, Quoted, BlockComment, LineRest, Float, Digits };
struct TokenHint {
    QString firsts;
    TokenShape shape = TokenShape::Pattern;
    QString lead;   // `LineRest`: the text the match starts with
};

// Words of one or more lists, each with the bits of the lists that hold it; looked up in a
// text's own case or lower case without building a string.
class WordTable {
public:
    void add(const QString &word, quint64 bits);
    bool isEmpty() const { return m_count == 0; }
    quint64 find(QStringView text, bool lowerCase) const;

private:
    struct Slot {
        QString word;
        quint64 bits = 0;
        quint32 hash = 0;
    };
    static quint32 hashOf(QStringView text, bool lowerCase);
    void grow();
    QVector<Slot> m_slots;
    int m_count = 0;
};

// One word list, matched exactly as stored (entries with trailing blanks can never equal a token).
struct WordList {
    QString name;
    QStringList words;
    bool caseSensitive = false;
};

// A condition on one token: its type is in `types` (0: any type) and, when `words` is given,
// its text is one of them. `negate` turns the whole condition around ("any token but ...");
// `allowMissing` lets a negated condition hold where there is no token at all ("not after ...").
struct Condition {
    unsigned types = 0;
    QStringList words;
    bool caseSensitive = false;
    bool negate = false;
    bool allowMissing = false;
    bool exceptWords = false;   // the text must NOT be one of `words` (the type must still match)
};

enum class RuleKind { TagDetect, TreeEntry, RangeStart, RangeEnd, LineBreak };

// The grammar productions ranges may be started or ended by.
enum class Grammar { None, PackageDeclaration, TypeDeclaration, Parameter, FuncEnd };

struct BlockRule {
    QString name;
    RuleKind kind = RuleKind::TagDetect;
    QVector<Condition> conditions;   // the current token first, then the tokens before it
    Grammar grammar = Grammar::None;
    QString onlyInside;              // the rule applies only while this range is the innermost open one
    // tag detect
    int target = 0;                  // 0 the current token, -1 the one before ...
    int newType = -1;                // -1: type unchanged
    int style = -1;                  // -1: style unchanged
    bool cancelsLater = false;       // later rules are skipped for this token
    // ranges
    QString endRule;                 // the range-end rule that closes a range of this rule
    bool closesItself = false;       // a new start of this rule closes the open one first
    bool notParent = false;          // no range opens inside it
    bool collapsible = true;
    bool sameIdentifier = false;     // range end: the identifier must equal the one after the range's first token
    QString closes;                  // range end: the range rule it closes (default: any that names it)
    bool endIncludesToken = true;    // range end: the closing token belongs to the range
    QString collapsedText;
    QString treeGroup;
    // while the caret is inside the range: 1 its first and last tokens are highlighted,
    // 2 the whole range is; in the style `style`
    int caretHighlight = 0;
};

struct RuleSet {
    QString name;
    QStringList tokenTypes;
    QVector<StyleDef> styles;
    QVector<TokenRule> tokenRules;
    QVector<TokenHint> tokenHints;   // empty, or one per token rule
    QVector<BlockRule> blockRules;
    QVector<WordList> wordLists;
    int defaultStyle = 0;
    int findStyle(const QString &styleName) const;
    int findRule(const QString &ruleName) const;
};

struct Token {
    int start = 0;    // in characters (UTF-16 code units) of the analysed text
    int length = 0;
    short type = 0;
    short style = 0;
    int end() const { return start + length; }
};

struct Range {
    int rule = -1;
    int firstToken = 0;
    int lastToken = 0;
    bool collapsible = true;
    int closedAt = 0;   // the token whose step closed it (the token count: closed at the end)
};

// A range still open while the block rules walk the tokens.
struct OpenRange {
    int rule;
    int firstToken;
    bool operator==(const OpenRange &o) const { return rule == o.rule && firstToken == o.firstToken; }
};

// The block rules' state before the step of token `token`: the open ranges and the types and
// styles of the tokens just before it (those the step's conditions and tags can reach), so an
// edit re-runs the rules from here instead of from the start of the text.
struct Checkpoint {
    int token = 0;
    QVector<OpenRange> stack;
    QVector<quint32> before;   // (type << 16 | style) of tokens token - before.size() ... token - 1
};

struct AliasPair {
    int aliasToken = -1;
    int tableToken = -1;
};

struct Analysis {
    QString text;
    QVector<Token> tokens;
    QVector<quint8> tokenRules;      // the token rule that matched each token (its type and style before the block rules)
    QVector<Checkpoint> checkpoints; // in token order
    bool wellFormed = true;          // the text holds no lone surrogate (valid UTF-16)
    QVector<Range> ranges;
    QVector<AliasPair> aliasPairs;   // tree entries of the rule "Alias to tree", in text order
    QVector<int> separatorTokens;    // tokens where a line-break rule draws a separator
    QStringView tokenText(int index) const { return QStringView(text).mid(tokens[index].start, tokens[index].length); }
    // Index of the token that contains the character at `pos`, or -1.
    int tokenAt(int pos) const;
    // The (alias, table) pairs, as texts.
    QVector<QPair<QString, QString>> aliases() const;
};

// Runs a rule set over a text (one analysis at a time per engine): the token rules (the first that matches at a position wins;
// characters no rule matches produce no token), then the block rules in their order for every token.
class LexerEngine {
public:
    explicit LexerEngine(std::shared_ptr<const RuleSet> rules);
    Analysis analyze(const QString &text) const;

    // What an edit changed: the characters [from, to) of the new text hold every token whose
    // type or style may differ (to is -1: up to the end of the text).
    struct Change {
        int from = 0;
        int to = -1;
    };
    // Brings `a` up to date after `removed` characters at `pos` were replaced by `inserted`:
    // tokens are matched again only around the edit, and the block rules run again from the
    // checkpoint before it until their state meets the old analysis again.
    Change update(Analysis &a, int pos, int removed, const QString &inserted) const;
    const RuleSet &rules() const { return *m_rules; }

private:
    // The steps of update(): the tokens matched again around the edit, the block rules run again
    // until they meet the old analysis, and the old records stitched to the new ones.
    struct TokenSplice;
    struct BlockRerun;
    struct OldRecords;
    TokenSplice rescanTokens(Analysis &a, int pos, int removed, const QString &inserted) const;
    BlockRerun rerunBlockRules(Analysis &a, const TokenSplice &s, const QVector<Checkpoint> &oldCheckpoints) const;
    static void stitchRecords(Analysis &a, OldRecords &old, const TokenSplice &s, const BlockRerun &r);

    struct CompiledCondition {
        unsigned types = 0;
        quint64 wordBit = 0;   // the bit of this condition's word list in the token's list masks
        bool hasWords = false, caseSensitive = false, negate = false, allowMissing = false, exceptWords = false;
    };
    struct CompiledRule {
        const BlockRule *rule = nullptr;
        QVector<CompiledCondition> conditions;
        int onlyInside = -1, endRule = -1, closes = -1;
        unsigned firstTypes = 0;   // the current token's type must be one of these (0: no quick test)
        bool aliasTree = false;    // the tree entry that records (alias, table) pairs
    };
    bool conditionHolds(const CompiledCondition &c, const Analysis &a, int token) const;
    bool conditionsHold(const CompiledRule &r, const Analysis &a, int token) const;
    bool grammarMatches(Grammar g, const Analysis &a, int token) const;
    void closeRange(Analysis &a, QVector<OpenRange> &stack, int stackIndex, int lastToken, int step) const;
    // Matches the token rules from `from`; `take` gets (start, length, rule) of every token and
    // returns false to stop.
    template <typename Take>
    void scanTokens(const QString &text, int from, bool checked, Take take) const;
    void runStep(Analysis &a, int i, QVector<OpenRange> &stack) const;
    Checkpoint checkpointAt(const Analysis &a, int token, const QVector<OpenRange> &stack) const;
    void resetToRaw(Token &t, quint8 rule) const;

    std::shared_ptr<const RuleSet> m_rules;
    QRegularExpression m_tokenRegex;
    QVector<int> m_ruleGroups;   // capture group of each token rule
    // Every word of every condition's list, with the bits of the lists that hold it: one look-up
    // per token tells all list memberships (lower-cased words for lists compared in any case).
    WordTable m_lowerWords, m_exactWords;
    std::array<signed char, 128> m_firstRule{};   // per ASCII character: the first token rule that may start there (-1: none)
    // The list masks of the tokens a step's conditions read (the current one and up to m_reach
    // before it), made once when a condition needs them: slot token % kMaskSlots holds the mask of
    // `token` (-1: none yet). Cleared before each analysis.
    static constexpr int kMaskSlots = 64;
    struct MaskSlot {
        int token = -1;
        quint64 mask = 0;
    };
    mutable std::array<MaskSlot, kMaskSlots> m_maskCache{};
    void clearMasks() const { m_maskCache.fill(MaskSlot{}); }
    quint64 wordMask(const Analysis &a, int token) const;
    quint64 lookUpWords(QStringView text) const;
    // Matches a token rule's shape at `p`: the length, 0 where the rule does not match, -1 where
    // only its pattern can tell.
    static int shapeMatch(const TokenHint &hint, const QChar *d, int p, int n);
    // The block rules that may fire on a token of each type: those whose first condition admits
    // that type, in rule order.
    std::array<QVector<int>, 32> m_rulesByType;
    QVector<CompiledRule> m_compiled;
    int m_reach = 1;   // how many tokens before the current one a step reads or tags
};

} // namespace qv::lexer
