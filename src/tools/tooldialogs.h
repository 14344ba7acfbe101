#pragma once
#include <QString>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLayout;
class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qv {

class PgConnection;

// What the tool dialogs share.

// The main window's connection; throws PgError "Not connected to a database" when there is
// none or it is closed.
PgConnection &connectedMainConnection();

// A count as the tools' results show it: digits grouped by commas ("1,234,567").
QString countText(qint64 count);

// A check box named `name`.
QCheckBox *newCheckBox(QWidget *parent, const char *name, const QString &caption, bool checked);

// A check box named `name` added to `layout`.
QCheckBox *addCheckBox(QWidget *parent, QLayout *layout, const char *name, const QString &caption, bool checked);

// A combo box named `name` in a row of `form` after `caption`.
QComboBox *addComboRow(QWidget *parent, QFormLayout *form, const char *name, const QString &caption);

// A progress bar from 0 to 100 without text, in white bold over a silver-to-navy bar on a grey groove.
QProgressBar *newProgressBar(QWidget *parent, const QString &objectName);

// The default button `okName` with `okCaption` and btnClose "&Close", right-aligned in a row.
QHBoxLayout *newOkCloseRow(QWidget *dialog, const QString &okName, const QString &okCaption, QPushButton *&ok,
                           QPushButton *&btnClose);

} // namespace qv
