#include "comparescript.h"
#include "scriptparsetree.h"

#include "platform/db/pgquote.h"
#include "platform/ui/prompts.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace qv {

namespace {

// ------------------------------------------------------------ the scanner's tokens

using Token = ScannedToken;

// The statement's tokens as the server's scanner sees them (comments included). Throws
// ScriptReadError with the scanner's message.
QVector<Token> scanStatementTokens(const QByteArray &utf8)
{
    try {
        return scanTokens(utf8);
    } catch (const PgError &e) {
        throw ScriptReadError(e.message.toStdString());
    }
}

// The tokens of a statement with their texts, comments left out.
struct Tokens {
    QByteArray bytes;
    QVector<Token> list;
    explicit Tokens(const QString &statement) : bytes(statement.toUtf8())
    {
        for (const Token &t : scanStatementTokens(bytes)) {
            const QByteArray text = bytes.mid(t.start, t.end - t.start);
            if (!text.startsWith("--") && !text.startsWith("/*"))
                list.append(t);
        }
    }
    QByteArray text(int i) const
    {
        if (i < 0 || i >= list.size())
            return QByteArray();
        return bytes.mid(list.at(i).start, list.at(i).end - list.at(i).start);
    }
    bool isWord(int i, const char *word) const { return text(i).compare(word, Qt::CaseInsensitive) == 0; }
};

bool isIdentifierToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    const unsigned char c = uchar(text.at(0));
    return c == '"' || c == '_' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name an identifier token stands for: quoted as written, bare folded to lower case.
QString identifierName(const QByteArray &text)
{
    if (text.startsWith('"'))
        return QString::fromUtf8(text.mid(1, text.size() - 2)).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    QString name = QString::fromUtf8(text);
    for (QChar &c : name)
        if (c.unicode() < 0x80)
            c = c.toLower();
    return name;
}

// The value of a string literal token ('...' or E'...'); nullopt for any other token.
std::optional<QString> literalValue(const QByteArray &text)
{
    const bool escaped = text.startsWith("E'") || text.startsWith("e'");
    if (!escaped && !text.startsWith('\''))
        return std::nullopt;
    const QString body = QString::fromUtf8(text.mid(escaped ? 2 : 1, text.size() - (escaped ? 3 : 2)));
    QString value;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if ((c == u'\'' || (escaped && c == u'\\')) && i + 1 < body.size())
            value += body.at(++i);
        else
            value += c;
    }
    return value;
}

} // namespace

QStringList regclassParts(const QString &text)
{
    QStringList parts;
    QString part;
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            if (quoted && i + 1 < text.size() && text.at(i + 1) == u'"') {
                part += c;
                ++i;
            } else {
                quoted = !quoted;
                wasQuoted = true;
            }
        } else if (c == u'.' && !quoted) {
            parts << (wasQuoted ? part : part.toLower());
            part.clear();
            wasQuoted = false;
        } else {
            part += c;
        }
    }
    parts << (wasQuoted ? part : part.toLower());
    return parts;
}

namespace {

// 'from.x'::regclass written for schema `to`; nullopt when the literal names another schema.
std::optional<QByteArray> renamedRegclass(const QByteArray &literal, const QString &from, const QString &to)
{
    const std::optional<QString> value = literalValue(literal);
    if (!value)
        return std::nullopt;
    const QStringList parts = regclassParts(*value);
    if (parts.size() != 2 || parts.first() != from)
        return std::nullopt;
    return quoteLiteral(qualified(to, parts.last())).toUtf8();
}

int lineOfByte(const QByteArray &bytes, int position)
{
    return int(bytes.left(std::max(0, position)).count('\n'));
}

bool isMetaCommandLine(const QByteArray &bytes, int lineStart)
{
    int i = lineStart;
    while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\t'))
        ++i;
    return i < bytes.size() && bytes.at(i) == '\\';
}

// The statement without the psql command lines and comment lines that lead it.
void dropLeadingMetaCommands(ScriptStatement &statement)
{
    for (;;) {
        const QString &text = statement.text;
        if (!text.startsWith(QLatin1Char('\\')) && !text.startsWith(QStringLiteral("--")))
            return;
        int cut = text.indexOf(QLatin1Char('\n'));
        if (cut < 0)
            cut = text.size();
        int lead = cut;
        while (lead < text.size() && text.at(lead).isSpace())
            ++lead;
        statement.line += int(text.left(lead).count(QLatin1Char('\n')));
        statement.offset += lead;
        statement.text = text.mid(lead);
    }
}

bool isCopyFromStdin(ScriptStatement statement)
{
    // most statements never name it: they are not scanned for it
    if (!statement.text.contains(QLatin1String("copy"), Qt::CaseInsensitive))
        return false;
    dropLeadingMetaCommands(statement);
    try {
        const Tokens tokens(statement.text);
        if (!tokens.isWord(0, "copy"))
            return false;
        for (int i = 1; i + 1 < tokens.list.size(); ++i)
            if (tokens.isWord(i, "from") && tokens.isWord(i + 1, "stdin"))
                return true;
    } catch (const ScriptReadError &) {
        // not a statement the scanner reads whole: not a COPY
    }
    return false;
}

// The rows psql reads after the first COPY ... FROM stdin not read yet (the lines after the
// one holding its ";", up to a "\." line) are blanked out, their lines kept. False when there is
// no such statement.
bool blankCopyRows(QByteArray &bytes, const QVector<ScriptStatement> &statements, QSet<int> &read)
{
    for (const ScriptStatement &s : statements) {
        if (read.contains(s.line) || !isCopyFromStdin(s))
            continue;
        read.insert(s.line);
        const QString text = QString::fromUtf8(bytes);
        int end = int(text.indexOf(QLatin1Char(';'), s.offset + s.text.size()));
        end = end < 0 ? int(text.size()) : int(text.indexOf(QLatin1Char('\n'), end));
        qsizetype pos = end < 0 ? bytes.size() : text.left(end).toUtf8().size() + 1;
        while (pos < bytes.size()) {
            qsizetype eol = bytes.indexOf('\n', pos);
            if (eol < 0)
                eol = bytes.size();
            const QByteArray line = bytes.mid(pos, eol - pos);
            const bool last = line == "\\." || line == "\\.\r";
            for (qsizetype i = pos; i < eol; ++i)
                bytes[i] = ' ';
            pos = eol + 1;
            if (last)
                break;
        }
        return true;
    }
    return false;
}

// The statements of the script's text before `position` (a byte offset), as far as they can
// be split; none when they cannot.
QVector<ScriptStatement> statementsBefore(const QByteArray &bytes, int position)
{
    try {
        return splitScript(QString::fromUtf8(bytes.left(position)));
    } catch (const PgError &) {
        return {};
    }
}

// The text between the statements (and after the last) holds only blanks, comments, ";" and
// psql's command lines: the splitter passes over a statement whose brackets do not close, which
// psql still sends and the server refuses. Such text is refused with its place.
void refuseUnsplitText(const QByteArray &bytes, const QVector<ScriptStatement> &statements, const QString &fileName)
{
    const QString text = QString::fromUtf8(bytes);
    int from = 0;
    auto check = [&](int to) {
        QString gap = text.mid(from, to - from);
        // psql's command lines are no statements
        static const QRegularExpression command(QStringLiteral("^[ \\t]*\\\\[^\\n]*"), QRegularExpression::MultilineOption);
        gap.replace(command, QString());
        const Tokens tokens(gap);
        for (int i = 0; i < tokens.list.size(); ++i) {
            if (tokens.text(i) == ";")
                continue;
            const QString unread = QString::fromUtf8(tokens.bytes.mid(tokens.list.at(i).start));
            const int line = int(text.left(from).count(QLatin1Char('\n')) +
                                 QString::fromUtf8(tokens.bytes.left(tokens.list.at(i).start)).count(QLatin1Char('\n')));
            QString why = QStringLiteral("this text is not read as a statement");
            try {
                parsetree::parseStatement(unread.toUtf8());
            } catch (const std::exception &e) {
                why = QString::fromUtf8(e.what());
            }
            throw ScriptReadError((scriptPlace(fileName, line) + QStringLiteral(": ") + why).toStdString());
        }
    };
    for (const ScriptStatement &s : statements) {
        check(s.offset);
        from = s.offset + int(s.text.size());
    }
    check(int(text.size()));
}

} // namespace

QString scriptPlace(const QString &fileName, int line)
{
    const QString where = QStringLiteral("line ") + QString::number(line + 1);
    return fileName.isEmpty() ? where : fileName + QStringLiteral(", ") + where;
}

QVector<ScriptStatement> readComparedStatements(const QString &script, const QString &fileName)
{
    QByteArray bytes = script.toUtf8();
    QVector<ScriptStatement> statements;
    QSet<int> copiesRead;   // the lines of the COPY statements whose rows are blanked out
    for (;;) {
        try {
            statements = splitScript(QString::fromUtf8(bytes));
            if (blankCopyRows(bytes, statements, copiesRead))
                continue;   // the rows were read as statements: split again without them
            break;
        } catch (const PgError &e) {
            const int failed = std::clamp(e.position - 1, 0, int(bytes.size()));
            // rows of a COPY the scanner stumbles on (a quote, a comment's start)
            if (blankCopyRows(bytes, statementsBefore(bytes, failed), copiesRead))
                continue;
            // a psql command the scanner stumbles on is blanked out, its line kept
            const int lineStart = int(bytes.lastIndexOf('\n', failed - 1)) + 1;
            if (!isMetaCommandLine(bytes, lineStart))
                throw ScriptReadError((scriptPlace(fileName, lineOfByte(bytes, failed)) + QStringLiteral(": ") + e.message).toStdString());
            for (int i = lineStart; i < bytes.size() && bytes.at(i) != '\n'; ++i)
                bytes[i] = ' ';
        }
    }
    refuseUnsplitText(bytes, statements, fileName);
    QVector<ScriptStatement> kept;
    for (ScriptStatement &s : statements) {
        dropLeadingMetaCommands(s);
        if (!s.text.trimmed().isEmpty())
            kept.append(s);
    }
    return kept;
}

namespace {

// The byte positions of the parse tree's ColumnRef and %TYPE names whose first of two parts
// is a table or an alias (t.c), not a schema.
void collectTableQualifiers(const QJsonValue &value, QSet<int> &positions)
{
    using namespace parsetree;
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray())
            collectTableQualifiers(v, positions);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject o = value.toObject();
    // a type name (a node of its own or a field of another) with %TYPE
    if (o.value(QStringLiteral("pct_type")).toBool() && arr(o, "names").size() == 2)
        positions.insert(loc(o));
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() == QLatin1String("ColumnRef") && arr(it->toObject(), "fields").size() == 2)
            positions.insert(loc(it->toObject()));
        collectTableQualifiers(*it, positions);
    }
}

// The tokens that name a table before a dot although no position of the tree says so: the
// two-part table.column of OWNED BY and of COMMENT ON COLUMN.
void collectTwoPartColumns(const QJsonObject &tree, const Tokens &tokens, QSet<int> &positions)
{
    using namespace parsetree;
    if (tree.isEmpty())
        return;
    const QString kind = tree.begin().key();
    const QJsonObject node = tree.begin()->toObject();
    bool twoParts = false;
    const char *before[2] = {nullptr, nullptr};
    if (kind == QLatin1String("CommentStmt") && str(node, "objtype") == QLatin1String("OBJECT_COLUMN")) {
        twoParts = names(arr(obj(obj(node, "object"), "List"), "items")).size() == 2;
        before[0] = "on", before[1] = "column";
    } else if (kind == QLatin1String("AlterSeqStmt") || kind == QLatin1String("CreateSeqStmt")) {
        for (const QJsonValue &v : arr(node, "options")) {
            const QJsonObject d = obj(v.toObject(), "DefElem");
            if (str(d, "defname") == QLatin1String("owned_by"))
                twoParts = names(arr(obj(obj(d, "arg"), "List"), "items")).size() == 2;
        }
        before[0] = "owned", before[1] = "by";
    }
    if (!twoParts)
        return;
    for (int i = 2; i < tokens.list.size(); ++i)
        if (tokens.isWord(i - 2, before[0]) && tokens.isWord(i - 1, before[1]))
            positions.insert(tokens.list.at(i).start);
}

} // namespace

QString renameSchemaIn(const QString &statement, const QString &from, const QString &to)
{
    if (from == to || from.isEmpty())
        return statement;
    const Tokens tokens(statement);
    // a name before a dot is a schema unless the parse tree says it names a table or an alias
    QSet<int> tableQualifiers;
    QJsonObject tree;
    try {
        tree = parsetree::parseStatement(tokens.bytes);
    } catch (const std::exception &) {
        // not a statement the parser reads: its reading refuses it with the parser's message
    }
    collectTableQualifiers(tree, tableQualifiers);
    collectTwoPartColumns(tree, tokens, tableQualifiers);
    QByteArray out = tokens.bytes;
    // replaced from the end, so earlier byte positions stay valid
    for (int i = int(tokens.list.size()) - 1; i >= 0; --i) {
        const QByteArray text = tokens.text(i);
        std::optional<QByteArray> replacement;
        if (isIdentifierToken(text) && identifierName(text) == from) {
            const bool qualifier = tokens.text(i + 1) == "." && tokens.text(i - 1) != "." &&
                                   !tableQualifiers.contains(tokens.list.at(i).start);
            if (qualifier || tokens.isWord(i - 1, "schema"))
                replacement = quoteIdent(to).toUtf8();
        } else if (tokens.text(i + 1) == "::" && tokens.isWord(i + 2, "regclass")) {
            replacement = renamedRegclass(text, from, to);
        }
        if (replacement)
            out.replace(tokens.list.at(i).start, tokens.list.at(i).end - tokens.list.at(i).start, *replacement);
    }
    return QString::fromUtf8(out);
}

QString commentRemovalOf(const QString &commentStatement)
{
    const Tokens tokens(commentStatement);
    for (int i = int(tokens.list.size()) - 1; i >= 0; --i) {
        if (tokens.isWord(i, "is"))
            return QString::fromUtf8(tokens.bytes.left(tokens.list.at(i).start)) + QStringLiteral("IS NULL;");
    }
    throw ScriptReadError("A COMMENT statement without IS");
}

QString textAfterWords(const QString &statement, const QStringList &words)
{
    const Tokens tokens(statement);
    for (int i = 0; i + words.size() <= tokens.list.size(); ++i) {
        bool match = true;
        for (int w = 0; w < words.size() && match; ++w)
            match = tokens.isWord(i + w, words.at(w).toUtf8().constData());
        if (!match)
            continue;
        QString rest = QString::fromUtf8(tokens.bytes.mid(tokens.list.at(i + words.size() - 1).end)).trimmed();
        while (rest.endsWith(QLatin1Char(';')))
            rest.chop(1);
        return rest.trimmed();
    }
    return QString();
}

bool scriptSchemaIsAsked(const QStringList &schemas, const QString &preferred)
{
    return schemas.size() > 1 && !schemas.contains(preferred);
}

QString chooseScriptSchema(const QStringList &schemas, const QString &preferred, const QString &fileName)
{
    if (!scriptSchemaIsAsked(schemas, preferred))
        return schemas.size() == 1 ? schemas.first() : preferred;
    QStringList shown;
    for (const QString &s : schemas)
        shown << quoteIdent(s);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("formChooseSchema"));
    dialog.setWindowTitle(QStringLiteral("Schema to compare"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("The script %1 holds the schemas %2. Choose the one to compare:")
                                 .arg(fileName, shown.join(QStringLiteral(", "))),
                             &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *combo = new QComboBox(&dialog);
    combo->setObjectName(QStringLiteral("coboSchema"));
    combo->addItems(schemas);
    layout->addWidget(combo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (prompts().execDialog(dialog) == QDialog::Accepted && combo->currentIndex() >= 0)
        return combo->currentText();
    throw ScriptReadError(QStringLiteral("The script %1 holds more than one schema (%2); choose one of them to compare.")
                              .arg(fileName, shown.join(QStringLiteral(", ")))
                              .toStdString());
}

} // namespace qv
