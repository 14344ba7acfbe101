/*
 * Builds the two-file compare dialog and starts the external compare program, detached, with both
 * names. Typing in either name re-checks that both are existing files, and that check alone
 * enables Compare. The "..." buttons fill their own row's name from an open dialog. Every handler
 * runs inside guarded, so an exception thrown by one stays within that call and does not leave the
 * event handler.
 */
#include "frmcompare.h"

#include "filedialogs.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "platform/store/programfolder.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

TforVisualCompare::TforVisualCompare(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("forVisualCompare"));
    setWindowTitle(QStringLiteral("Visual Compare"));

    grboCompare = new QGroupBox(this);
    grboCompare->setObjectName(QStringLiteral("grboCompare"));
    auto *grid = new QGridLayout(grboCompare);
    // One call per archive row r. The caption spans both columns of grid row 2r, and the edit and
    // its button share grid row 2r+1. For example, r = 1 fills grid rows 2 and 3.
    auto addRow = [&](int row, const QString &caption, const QString &name, QLabel *&label, QLineEdit *&edit,
                      QToolButton *&button) {
        label = new QLabel(caption, grboCompare);
        label->setObjectName(row == 0 ? QStringLiteral("Label1") : QStringLiteral("Label2"));
        edit = new QLineEdit(grboCompare);
        edit->setObjectName(name);
        edit->setMinimumWidth(360);
        label->setBuddy(edit);
        button = new QToolButton(grboCompare);
        button->setObjectName(name + QStringLiteral("Button"));
        button->setText(QStringLiteral("..."));
        grid->addWidget(label, row * 2, 0, 1, 2);
        grid->addWidget(edit, row * 2 + 1, 0);
        grid->addWidget(button, row * 2 + 1, 1);
        // Both edits feed the same check, so a change to either name re-evaluates the pair.
        connect(edit, &QLineEdit::textChanged, this, [this] { guarded([&] { FileNameSrcChange(); }); });
        // The pointer is captured by value, so each button browses for the edit created in its own
        // row.
        QLineEdit *target = edit;
        connect(button, &QToolButton::clicked, this, [this, target] { guarded([&] { browse(target); }); });
    };
    addRow(0, QStringLiteral("Archive &1"), QStringLiteral("FileNameSrc"), Label1, FileNameSrc, FileNameSrcButton);
    addRow(1, QStringLiteral("Archive &2"), QStringLiteral("FileNameDst"), Label2, FileNameDst, FileNameDstButton);

    buCompare = new QPushButton(QStringLiteral("&Compare"), this);
    buCompare->setObjectName(QStringLiteral("buCompare"));
    buCompare->setDefault(true);
    buCompare->setEnabled(false);
    buCancel = new QPushButton(QStringLiteral("Clo&se"), this);
    buCancel->setObjectName(QStringLiteral("buCancel"));
    connect(buCompare, &QPushButton::clicked, this, &TforVisualCompare::buCompareClick);
    connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buCompare);
    buttons->addWidget(buCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grboCompare);
    layout->addLayout(buttons);
}

QString TforVisualCompare::compareProgram()
{
    return programFolder() + QStringLiteral("/Tools/Diff/FVCSDiff");
}

QStringList TforVisualCompare::compareArguments(const QString &source, const QString &target)
{
    return {QStringLiteral("/s:") + source, QStringLiteral("/t:") + target, QStringLiteral("/autostart")};
}

void TforVisualCompare::FileNameSrcChange()
{
    // Both texts must name existing regular files. An empty name or a folder keeps Compare
    // disabled.
    buCompare->setEnabled(QFileInfo(FileNameSrc->text()).isFile() && QFileInfo(FileNameDst->text()).isFile());
}

void TforVisualCompare::browse(QLineEdit *edit)
{
    // The dialog starts in the folder of the name already typed in that row.
    const QString path = askOpenFileName(windowTitle(), kFileFilter, QFileInfo(edit->text()).absolutePath());
    if (!path.isEmpty())
        edit->setText(path);   // full path: names with blanks travel as one argument anyway
}

void TforVisualCompare::buCompareClick()
{
    guarded([&] {
        const QString program = compareProgram();
        // Checked before starting, so a missing program gets its own message instead of the
        // general start failure.
        if (!QFileInfo(program).isFile()) {
            ShowErrorDialog(QStringLiteral("The compare program \"%1\" was not found.").arg(program));
            return;
        }
        // startDetached passes each list entry as one argument, blanks included, and does not
        // wait. The compare program keeps running after the dialog closes.
        if (!QProcess::startDetached(program, compareArguments(FileNameSrc->text(), FileNameDst->text())))
            ShowErrorDialog(QStringLiteral("The compare program \"%1\" could not be started.").arg(program));
    });
}

} // namespace qv
