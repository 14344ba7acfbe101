/*
 * Thin wrappers over the prompt interface's open and save dialogs. Each converts the
 * "Name|patterns|..." filter first. The save wrapper also adds the default extension itself and
 * asks its own overwrite question for the extended name.
 */
#include "filedialogs.h"

#include "platform/ui/prompts.h"

#include <QFileInfo>

namespace qv {

QString dialogFilter(const QString &filter) { return qtFileFilter(filter); }

QString askOpenFileName(const QString &title, const QString &filter, const QString &folder)
{
    return prompts().openFileName(title, folder, dialogFilter(filter));
}

QString askSaveFileName(const QString &title, const QString &filter, const QString &defaultExtension,
                        const QString &initialName)
{
    QString path = prompts().saveFileName(title, initialName, dialogFilter(filter));
    // The chosen path is returned unchanged when the dialog was cancelled, when there is no
    // default extension, or when the name already has a suffix. So "report.txt" stays as it is,
    // while "report" with extension sql becomes "report.sql".
    if (path.isEmpty() || defaultExtension.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    path += QLatin1Char('.') + defaultExtension;
    // The dialog asked about the name without the extension; ask again for the real one.
    if (QFileInfo::exists(path) &&
        !confirmYesNo(QStringLiteral("Confirm Save As"),
                      QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path)))
        return QString();
    return path;
}

} // namespace qv
