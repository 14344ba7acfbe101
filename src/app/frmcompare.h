#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv {

// "Visual Compare": two script files handed to the external compare program
// <program folder>/Tools/Diff/FVCSDiff as the arguments "/s:<first>", "/t:<second>" and
// "/autostart" (an argument list, no shell). "&Compare" works while both names are files.
class TforVisualCompare : public QDialog {
    Q_OBJECT
public:
    static inline const QString kFileFilter =
        QStringLiteral("SQL Files (*.sql, *.pkg)|*.sql;*.pkg|All files (*.*)|*.*");

    explicit TforVisualCompare(QWidget *parent = nullptr);

    // The compare program's path.
    static QString compareProgram();
    // The arguments it gets for two files.
    static QStringList compareArguments(const QString &source, const QString &target);

    QGroupBox *grboCompare;
    QLabel *Label1, *Label2;
    QLineEdit *FileNameSrc, *FileNameDst;
    QToolButton *FileNameSrcButton, *FileNameDstButton;
    QPushButton *buCompare, *buCancel;

public slots:
    void buCompareClick();

private:
    void FileNameSrcChange();
    void browse(QLineEdit *edit);
};

} // namespace qv
