/*
 * Edits QScintilla editor settings through a form dialog. EditorSettings::readFrom takes a
 * snapshot of a memo's current state, setSettings copies that snapshot into the widgets,
 * settings() builds a new snapshot from the widgets, and applySettings pushes it onto the target
 * memo and then each other memo given. The constructor reads the target once, so the form opens
 * showing the target's values. Both color buttons keep their color in a dynamic "color" property,
 * written by showColor and read back by settings() and pickColor; the button text is only for
 * display. When a memo has a lexer, font and background go to the lexer's styles instead of the
 * memo.
 */
#include "dlgeditoroptions.h"

#include "common/guard.h"
#include "editorshared.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

namespace qv {
namespace {

using SB = QsciScintillaBase;

// Stores the color in the button's "color" property, which settings() and pickColor read back, and
// shows it as both the hex name and the button background.
void showColor(QPushButton *button, const QColor &color)
{
    button->setProperty("color", color);
    button->setText(color.name());
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
}

} // namespace

EditorSettings EditorSettings::readFrom(const QsciScintilla &memo)
{
    // The cast lets the getters below be called on a non-const reference; the function only reads
    // from memo.
    auto &m = const_cast<QsciScintilla &>(memo);
    EditorSettings s;
    // With a lexer, font and background are read from the lexer's defaults, the same place applyTo
    // writes them, so a read after an apply gives back what was applied.
    s.font = m.lexer() ? m.lexer()->defaultFont() : m.font();
    s.color = m.lexer() ? m.lexer()->defaultPaper() : m.paper();
    s.replaceMode = m.overwriteMode();
    s.tabWidth = m.tabWidth();
    s.useTabs = m.indentationsUseTabs();
    // An indentation width of 0 makes QScintilla use the tab width, so that width is reported
    // instead; e.g. tabWidth 8 and indentationWidth 0 give blockIndent 8.
    s.blockIndent = m.indentationWidth() > 0 ? m.indentationWidth() : m.tabWidth();
    s.autoIndent = m.autoIndent();
    s.showRightMargin = m.edgeMode() != QsciScintilla::EdgeNone;
    s.rightMargin = m.edgeColumn();
    s.rightMarginColor = m.edgeColor();
    s.lineNumbers = lineNumbersShown(m);
    // Margins from 1 upward form the gutter, and it counts as visible when any of them has a
    // width; e.g. widths {0, 16, 0} give true.
    s.gutterVisible = false;
    for (int margin = 1; margin < m.margins(); ++margin)
        s.gutterVisible = s.gutterVisible || m.marginWidth(margin) > 0;
    s.wordWrap = m.wrapMode() != QsciScintilla::WrapNone;
    return s;
}

void EditorSettings::applyTo(QsciScintilla &memo) const
{
    if (QsciLexer *lexer = memo.lexer()) {
        // Every style keeps its weight and slant; family and size follow the chosen font.
        for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
            // A style with no description is not used by this lexer, so it is skipped.
            if (lexer->description(style).isEmpty())
                continue;
            QFont f = lexer->font(style);
            f.setFamily(font.family());
            f.setPointSize(font.pointSize());
            lexer->setFont(f, style);
        }
        // The default font is set after the per-style fonts. setPaper with -1 covers every style,
        // and recolor makes the changes show in the existing text.
        lexer->setDefaultFont(font);
        lexer->setPaper(color, -1);
        lexer->setDefaultPaper(color);
        memo.recolor();
    } else {
        // Without a lexer, the memo's own font and paper carry the settings.
        memo.setFont(font);
        memo.setPaper(color);
    }
    memo.setOverwriteMode(replaceMode);
    memo.setTabWidth(tabWidth);
    memo.setIndentationsUseTabs(useTabs);
    memo.setIndentationWidth(blockIndent);
    memo.setAutoIndent(autoIndent);
    memo.setEdgeMode(showRightMargin ? QsciScintilla::EdgeLine : QsciScintilla::EdgeNone);
    memo.setEdgeColumn(rightMargin);
    memo.setEdgeColor(rightMarginColor);
    showLineNumbers(memo, lineNumbers);
    // The other margins (bookmarks, folding) are shown or hidden together; their widths
    // are remembered so they come back as they were.
    for (int margin = 1; margin < memo.margins(); ++margin) {
        const QString key = QStringLiteral("qvMarginWidth%1").arg(margin);
        // Hiding stores the current width in a per-margin dynamic property before zeroing it, e.g.
        // "qvMarginWidth2" = 16.
        if (!gutterVisible && memo.marginWidth(margin) > 0) {
            memo.setProperty(key.toLatin1(), memo.marginWidth(margin));
            memo.setMarginWidth(margin, 0);
        } else if (gutterVisible && memo.marginWidth(margin) == 0 && memo.property(key.toLatin1()).isValid()) {
            memo.setMarginWidth(margin, memo.property(key.toLatin1()).toInt());
        }
    }
    memo.setWrapMode(wordWrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

TEditorOptionsDialog::TEditorOptionsDialog(QsciScintilla &target, QVector<QsciScintilla *> others, QWidget *parent)
    : QDialog(parent), m_target(target), m_others(std::move(others))
{
    setObjectName(QStringLiteral("EditorOptionsDialog"));
    setWindowTitle(QStringLiteral("Editor options"));
    auto *form = new QFormLayout;
    // Sets the object name and returns the widget, so each widget is created and named in one
    // assignment.
    auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    cbFont = named(new QFontComboBox(this), "cbFont");
    cbFont->setFontFilters(QFontComboBox::MonospacedFonts | QFontComboBox::ScalableFonts);
    seFontSize = named(new QSpinBox(this), "seFontSize");
    seFontSize->setRange(4, 72);
    btnColor = named(new QPushButton(this), "btnColor");
    cbReplaceMode = named(new QCheckBox(QStringLiteral("Overwrite mode"), this), "cbReplaceMode");
    seTabWidth = named(new QSpinBox(this), "seTabWidth");
    seTabWidth->setRange(1, 16);
    cbUseTabs = named(new QCheckBox(QStringLiteral("Insert tab characters"), this), "cbUseTabs");
    seBlockIndent = named(new QSpinBox(this), "seBlockIndent");
    seBlockIndent->setRange(1, 16);
    cbAutoIndent = named(new QCheckBox(QStringLiteral("Auto indent"), this), "cbAutoIndent");
    cbShowRightMargin = named(new QCheckBox(QStringLiteral("Show right margin"), this), "cbShowRightMargin");
    seRightMargin = named(new QSpinBox(this), "seRightMargin");
    seRightMargin->setRange(1, 1000);
    btnRightMarginColor = named(new QPushButton(this), "btnRightMarginColor");
    cbLineNumbers = named(new QCheckBox(QStringLiteral("Line numbers"), this), "cbLineNumbers");
    cbGutter = named(new QCheckBox(QStringLiteral("Gutter"), this), "cbGutter");
    cbWordWrap = named(new QCheckBox(QStringLiteral("Word wrap"), this), "cbWordWrap");
    form->addRow(QStringLiteral("Font:"), cbFont);
    form->addRow(QStringLiteral("Size:"), seFontSize);
    form->addRow(QStringLiteral("Background:"), btnColor);
    form->addRow(cbReplaceMode);
    form->addRow(QStringLiteral("Tab width:"), seTabWidth);
    form->addRow(cbUseTabs);
    form->addRow(QStringLiteral("Block indent:"), seBlockIndent);
    form->addRow(cbAutoIndent);
    form->addRow(cbShowRightMargin);
    form->addRow(QStringLiteral("Right margin:"), seRightMargin);
    form->addRow(QStringLiteral("Right margin color:"), btnRightMarginColor);
    form->addRow(cbLineNumbers);
    form->addRow(cbGutter);
    form->addRow(cbWordWrap);
    connect(btnColor, &QPushButton::clicked, this, [this] { guarded([&] { pickColor(btnColor); }); });
    connect(btnRightMarginColor, &QPushButton::clicked, this,
            [this] { guarded([&] { pickColor(btnRightMarginColor); }); });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The form is filled from the target last, once every widget exists.
    setSettings(EditorSettings::readFrom(m_target));
}

void TEditorOptionsDialog::pickColor(QPushButton *button)
{
    // The color dialog opens on the button's stored color. A cancelled pick leaves both the button
    // and its property unchanged.
    QColorDialog dialog(button->property("color").value<QColor>(), this);
    if (prompts().execDialog(dialog) == QDialog::Accepted)
        showColor(button, dialog.selectedColor());
}

void TEditorOptionsDialog::setSettings(const EditorSettings &s)
{
    cbFont->setCurrentFont(s.font);
    // A font sized in pixels reports a point size of -1, so 10 is shown instead.
    seFontSize->setValue(s.font.pointSize() > 0 ? s.font.pointSize() : 10);
    showColor(btnColor, s.color);
    cbReplaceMode->setChecked(s.replaceMode);
    seTabWidth->setValue(s.tabWidth);
    cbUseTabs->setChecked(s.useTabs);
    seBlockIndent->setValue(s.blockIndent);
    cbAutoIndent->setChecked(s.autoIndent);
    cbShowRightMargin->setChecked(s.showRightMargin);
    seRightMargin->setValue(s.rightMargin);
    showColor(btnRightMarginColor, s.rightMarginColor);
    cbLineNumbers->setChecked(s.lineNumbers);
    cbGutter->setChecked(s.gutterVisible);
    cbWordWrap->setChecked(s.wordWrap);
}

EditorSettings TEditorOptionsDialog::settings() const
{
    EditorSettings s;
    s.font = cbFont->currentFont();
    // The combo box supplies the family. The size comes from the spin box and overrides the combo
    // font's own size.
    s.font.setPointSize(seFontSize->value());
    s.color = btnColor->property("color").value<QColor>();
    s.replaceMode = cbReplaceMode->isChecked();
    s.tabWidth = seTabWidth->value();
    s.useTabs = cbUseTabs->isChecked();
    s.blockIndent = seBlockIndent->value();
    s.autoIndent = cbAutoIndent->isChecked();
    s.showRightMargin = cbShowRightMargin->isChecked();
    s.rightMargin = seRightMargin->value();
    s.rightMarginColor = btnRightMarginColor->property("color").value<QColor>();
    s.lineNumbers = cbLineNumbers->isChecked();
    s.gutterVisible = cbGutter->isChecked();
    s.wordWrap = cbWordWrap->isChecked();
    return s;
}

void TEditorOptionsDialog::applySettings()
{
    // One snapshot is applied to each memo. Null entries and a repeat of the target are skipped,
    // so the target is set only once.
    const EditorSettings s = settings();
    s.applyTo(m_target);
    for (QsciScintilla *memo : std::as_const(m_others))
        if (memo && memo != &m_target)
            s.applyTo(*memo);
}

} // namespace qv
