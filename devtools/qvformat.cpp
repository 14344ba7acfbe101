// qvformat: developer tool around the SQL formatter.
//   qvformat --tree   < script.sql   prints the parse tree as an indented S-expression
//   qvformat [--options FILE] < script.sql
//                                     prints the formatted text, by the options file or
//                                     else by the main window's values; where the editor's
//                                     Format would keep the text unchanged, so does this
// On a scan or syntax error it prints "error: line N: message" on standard error
// and exits with 1. Input that is not UTF-8 is refused the same way, before anything
// is printed: decoding it would put U+FFFD in place of the bytes that do not fit.
// A byte order mark in front of the text is set aside and written back in front of
// the output.

#include "formatter/plsql.h"
#include "formatter/plsqlformatter.h"
#include "formatter/scanlib.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace {

enum class Mode { Tree, Format };

int usage()
{
    std::fprintf(stderr, "usage: qvformat --tree < file.sql\n       qvformat [--options FILE] < file.sql\n");
    return 2;
}

QByteArray readStandardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

// Refuses standard input that is not UTF-8, naming where the first bad byte stands.
bool isUtf8(const QByteArray &source)
{
    const qsizetype bad = qv::yFirstInvalidUtf8(source);
    if (bad < 0)
        return true;
    // lines end as the formatter counts them: CR LF, LF or a lone CR
    long long line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < bad; ++i) {
        const char c = source.at(i);
        if (c == '\n' || (c == '\r' && (i + 1 >= source.size() || source.at(i + 1) != '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    }
    std::fprintf(stderr,
                 "error: line %lld: the input is not valid UTF-8 (byte 0x%02X at column %lld); "
                 "convert it to UTF-8 first, nothing was formatted\n",
                 line, static_cast<unsigned>(static_cast<unsigned char>(source.at(bad))),
                 static_cast<long long>(bad - lineStart + 1));
    return false;
}

int printTree(const qv::YParseTree &tree)
{
    const QByteArray text = qv::yTreeToSExpression(tree.root).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int printFormatted(const QByteArray &source, const QByteArray &bom, const char *optionsFile)
{
    qv::TPLSQLFormatter formatter;
    formatter.applyMainWindowDefaults();
    if (optionsFile)
        formatter.setAttributes(QString::fromLocal8Bit(optionsFile));
    // decoded as it is: a second byte order mark stays a character of the text
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    formatter.setSource(decode(source));
    // a text of blanks formats to nothing; like the editor, leave it as it is
    const QString formatted = formatter.Formatted();
    const QByteArray text = bom + (formatted.isEmpty() ? source : formatted.toUtf8());
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    if (formatter.ErrorLine() != -1) {
        std::fprintf(stderr, "error: line %d: %s\n", formatter.ErrorLine(),
                     formatter.ErrorMessage().toUtf8().constData());
        return 1;
    }
    return 0;
}

} // namespace

int run(int argc, char **argv)
{
    Mode mode = Mode::Format;
    const char *optionsFile = nullptr;
    if (argc == 2 && std::strcmp(argv[1], "--tree") == 0)
        mode = Mode::Tree;
    else if (argc == 3 && std::strcmp(argv[1], "--options") == 0)
        optionsFile = argv[2];
    else if (argc != 1)
        return usage();
    QByteArray source = readStandardInput();
    if (!isUtf8(source))
        return 1;
    QByteArray bom;
    if (source.startsWith("\xef\xbb\xbf")) {
        bom = source.left(3);
        source.remove(0, 3);
    }
    if (mode == Mode::Format)
        return printFormatted(source, bom, optionsFile);

    qv::TPLSQLParser parser(source);
    parser.Execute();
    if (parser.yyerrorline != -1) {
        std::fprintf(stderr, "error: line %d: %s\n", parser.yyerrorline,
                     parser.errorMessage().toUtf8().constData());
        return 1;
    }
    switch (mode) {
    case Mode::Tree:
        return printTree(*parser.tree());
    case Mode::Format:
        break;
    }
    return 0;
}

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
