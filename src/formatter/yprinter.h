#pragma once
// The formatter's pretty-printer: turns the parse tree into formatted text.
// It owns the output buffer, the column and indentation bookkeeping, the
// right-margin test, the placement of the scanner's comments, letter case, and
// the dispatch of each node kind to its node printer.
#include "formatter/formatoptions.h"
#include "formatter/tokens.h"

#include <QSet>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// The printer's layout options with the printer's own creation values.
struct YPrinterOptions {
    int Margin = 82;
    int Indent = 3;
    int TabSize = 3;
    bool Tabs = false;
    int CommentRight = 82;
    bool SpaceBeforeParens = false, SpaceInsideParens = true, BoolWrapped = false,
         BoolStackedRight = false, CommaTrailing = false, CommaCDMLeading = true,
         AsAtNewLine = true, LoopAtNewLine = true, ThenAtNewLine = true,
         SelectStacked = true, InsertStacked = true, UpdateStacked = true, DeleteStacked = true,
         OrderStacked = true, IntoStacked = true, SelectAlignLeft = false,
         InsertAlignLeft = false, UpdateAlignLeft = false, DeleteAlignLeft = false,
         FunParamsStacked = true, ParamsStacked = true, ArgsStacked = true, ParamsFixed = false,
         ArgsFixed = true, VarsFixed = true, AssignmentsFixed = true;
    YCases CaseKeyword = ycUpper, CaseBuiltin = ycUpper, CasePackage = ycUpper,
           CaseException = ycUpper, CaseOther = ycUpper;

    // The printer options that the formatter component's options give.
    static YPrinterOptions fromFormatOptions(const FormatOptions &o);
};

// Letter-case conversion of the 26 ASCII letters only.
QString yConvertCase(const QString &text, YCases c);

class YPrinter {
public:
    // Takes over the parse tree: its root, nodes and comment maps.
    explicit YPrinter(std::unique_ptr<YParseTree> tree);
    ~YPrinter();
    YPrinter(const YPrinter &) = delete;
    YPrinter &operator=(const YPrinter &) = delete;

    YPrinterOptions options;   // the write-only properties of the printer

    // Writes the formatted text of the whole tree. Every call starts from a clean
    // state, so printing twice gives the same text.
    void print();
    // The text of the last print (line breaks are LF).
    QString dump() const;
    // The same as UTF-8 bytes, handed over: the printer keeps no text afterwards.
    QByteArray takeOutputUtf8();

    // True when the last print could not print some node (a missing child, a
    // nesting deeper than the printer allows): the text is then incomplete.
    bool failed() const { return m_failed; }
    QString failure() const { return m_failure; }

    // Node kinds that have a printer (the 247 kinds of the grammar plus "any").
    static QStringList printerKinds();
    // Kinds that printed at least once since this printer was created.
    const QSet<QString> &kindsPrinted() const { return m_kindsPrinted; }

    // --- primitives shared by the node printers
    void WriteRaw(const QString &text);
    void Pad(int n);
    void NewLine();
    void IndentLine();
    void CloseBlock(bool byIndent);
    void OpenBlock(const QString &text);
    void StepBack(const QString &text, bool blockWidth);
    void PrintKeyword(const char *word, bool before = false, bool after = false);
    void PrintSymbol(const char *symbol, bool before = false, bool after = false);
    void PrintText(const QString &text, bool before = false, bool after = false);
    void PrintCased(const QString &text, YCases c);
    void NodeComments(const YDataHolder *node);
    void PrintNode(const YDataHolder *node);

    // Layout stacks (top = back).
    std::vector<bool> FListModes;
    std::vector<bool> FListAlign;
    std::vector<int> FListFixed;
    QStringList FNamedBlocks;   // top = last

    int FLeft = 0;
    int FLineNumber = 0;
    int FRawChars = 0;

    int lineLength() const;        // characters written since the last line break
    bool lastIsBlank() const;      // the last byte written is a blank or a tab
    bool lineIsIndentation() const; // the current line holds only blanks and tabs
    void takeBackBlank();

private:
    void reset();
    void placeComments(quint32 key);
    void writeBytes(const std::string &bytes);
    void writeLineBreak();
    bool marginExceeded() const;

    std::unique_ptr<YParseTree> m_tree;
    // The comments of a key that this print has not placed yet (and marks them placed), or none.
    const YCommentList *unplaced(const YCommentMap &map, std::vector<bool> &placed, quint32 key);
    static int countUnplaced(const YCommentMap &map, const std::vector<bool> &placed);

    // keys whose comments this print placed, one set per map (the tree's maps stay as they are)
    std::vector<bool> m_placedBetween, m_placedAfter, m_placedInline;
    std::vector<QString> m_listAfter, m_listBetween;

    std::string m_out;
    size_t m_pos = 0;
    size_t m_leftMost = 0;
    int m_depth = 0;
    bool m_failed = false;
    QString m_failure;
    QSet<QString> m_kindsPrinted;
};

} // namespace qv
