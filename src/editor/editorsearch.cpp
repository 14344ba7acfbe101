#include "editorsearch.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace qv {

QPair<int, int> findInText(const QString &text, int from, const SearchOptions &o, int scopeStart, int scopeEnd)
{
    if (o.text.isEmpty())
        return {-1, 0};
    if (scopeEnd < 0 || scopeEnd > text.size())
        scopeEnd = int(text.size());
    QString pattern = o.regularExpression ? o.text : QRegularExpression::escape(o.text);
    if (o.wholeWords)
        pattern = QStringLiteral("\\b(?:%1)\\b").arg(pattern);
    QRegularExpression re(pattern, (o.caseSensitive ? QRegularExpression::NoPatternOption
                                                    : QRegularExpression::CaseInsensitiveOption) |
                                       QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid())
        throw std::runtime_error(("Invalid regular expression: " + re.errorString()).toStdString());
    const QStringView scope = QStringView(text).left(scopeEnd);
    if (!o.backward) {
        auto it = re.globalMatch(scope, std::max(from, scopeStart));
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.capturedLength() > 0)
                return {int(m.capturedStart()), int(m.capturedLength())};
        }
        return {-1, 0};
    }
    QPair<int, int> last{-1, 0};
    auto it = re.globalMatch(scope, scopeStart);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedEnd() > from)
            break;
        if (m.capturedLength() > 0)
            last = {int(m.capturedStart()), int(m.capturedLength())};
    }
    return last;
}

TFindDialog::TFindDialog(QWidget *parent, bool replace) : QDialog(parent)
{
    setObjectName(replace ? QStringLiteral("SyntReplaceDialog") : QStringLiteral("SyntFindDialog"));
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    auto *form = new QFormLayout(this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("edFind"));
    form->addRow(QStringLiteral("&Text to find:"), m_text);
    if (replace) {
        m_replacement = new QLineEdit(this);
        m_replacement->setObjectName(QStringLiteral("edReplace"));
        form->addRow(QStringLiteral("&Replace with:"), m_replacement);
    }
    auto box = [&](const char *name, const char *caption) {
        auto *b = new QCheckBox(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        form->addRow(b);
        return b;
    };
    m_case = box("cbCase", "&Case sensitive");
    m_whole = box("cbWholeWords", "&Whole words only");
    m_regex = box("cbRegExp", "Regular e&xpression");
    m_backward = box("cbBackward", "Search &backward");
    m_entire = box("cbEntireScope", "&Entire scope");
    if (replace) {
        m_selected = box("cbSelectedOnly", "&Selected text only");
        m_prompt = box("cbPrompt", "&Prompt on replace");
    }
    auto *buttons = new QDialogButtonBox(this);
    if (replace) {
        QPushButton *one = buttons->addButton(QStringLiteral("&Replace"), QDialogButtonBox::AcceptRole);
        one->setObjectName(QStringLiteral("btnReplace"));
        connect(one, &QPushButton::clicked, this, [this] { done(ReplaceOne); });
        QPushButton *all = buttons->addButton(QStringLiteral("Replace &All"), QDialogButtonBox::ActionRole);
        all->setObjectName(QStringLiteral("btnReplaceAll"));
        connect(all, &QPushButton::clicked, this, [this] { done(ReplaceAll); });
    } else {
        QPushButton *find = buttons->addButton(QStringLiteral("&Find"), QDialogButtonBox::AcceptRole);
        find->setObjectName(QStringLiteral("btnFind"));
        connect(find, &QPushButton::clicked, this, &QDialog::accept);
    }
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TFindDialog::setOptions(const SearchOptions &o)
{
    m_text->setText(o.text);
    if (m_replacement)
        m_replacement->setText(o.replacement);
    m_case->setChecked(o.caseSensitive);
    m_whole->setChecked(o.wholeWords);
    m_regex->setChecked(o.regularExpression);
    m_backward->setChecked(o.backward);
    m_entire->setChecked(o.entireScope);
    if (m_selected)
        m_selected->setChecked(o.selectedOnly);
    if (m_prompt)
        m_prompt->setChecked(o.prompt);
}

SearchOptions TFindDialog::options() const
{
    SearchOptions o;
    o.text = m_text->text();
    o.replacement = m_replacement ? m_replacement->text() : QString();
    o.caseSensitive = m_case->isChecked();
    o.wholeWords = m_whole->isChecked();
    o.regularExpression = m_regex->isChecked();
    o.backward = m_backward->isChecked();
    o.entireScope = m_entire->isChecked();
    o.selectedOnly = m_selected && m_selected->isChecked();
    o.prompt = m_prompt && m_prompt->isChecked();
    return o;
}

} // namespace qv
