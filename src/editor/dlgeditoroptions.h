#pragma once
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QVector>

class QCheckBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;
class QsciScintilla;

namespace qv {

// The editor settings the "&Editor options" dialog edits, read from and applied to a memo
// (QScintilla's own settings).
struct EditorSettings {
    QFont font;
    QColor color;               // the text area's background
    bool replaceMode = false;   // overwrite instead of insert
    int tabWidth = 4;
    bool useTabs = false;       // the Tab key inserts a tab character
    int blockIndent = 4;        // indentation width of a block indent
    bool autoIndent = true;
    bool showRightMargin = false;
    int rightMargin = 80;
    QColor rightMarginColor;
    bool lineNumbers = true;
    bool gutterVisible = true;   // the bookmark and folding margins
    bool wordWrap = false;

    static EditorSettings readFrom(const QsciScintilla &memo);
    void applyTo(QsciScintilla &memo) const;
};

// "&Editor options": the settings of `target` (the main window's hidden template memo).
// After OK the opener calls applySettings: the target and every other memo given (the open
// editors) take them.
class TEditorOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TEditorOptionsDialog(QsciScintilla &target, QVector<QsciScintilla *> others, QWidget *parent = nullptr);

    EditorSettings settings() const;
    void setSettings(const EditorSettings &settings);
    void applySettings();

    QFontComboBox *cbFont;
    QSpinBox *seFontSize, *seTabWidth, *seBlockIndent, *seRightMargin;
    QCheckBox *cbReplaceMode, *cbUseTabs, *cbAutoIndent, *cbShowRightMargin, *cbLineNumbers, *cbGutter, *cbWordWrap;
    QPushButton *btnColor, *btnRightMarginColor;

private:
    void pickColor(QPushButton *button);
    QsciScintilla &m_target;
    QVector<QsciScintilla *> m_others;
};

} // namespace qv
