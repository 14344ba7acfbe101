/*
 * Turns an action's meaning key ("save", "connect") into a theme icon name through one fixed
 * table, then loads that name with themeIcon. The table is built on the first lookup and shared by
 * every later call. Keys must match exactly, case included. A key missing from the table gives a
 * null QIcon, and themeIcon is not called for it, so callers can treat "no icon" and "unknown key"
 * alike.
 */
#include "appicons.h"

#include "platform/ui/themeicons.h"

#include <QHash>

namespace qv {
namespace {

// Each action's meaning and the Breeze icon that shows it.
const QHash<QString, QString> &iconNames()
{
    // A function-local static is built once, on the first call, and lives until the program ends,
    // so the reference returned below stays valid. Several meanings share one icon name: copyvalue
    // and copy, clipboard and paste, masterdetail and tileh, and the three link entries. That is
    // why the table maps meaning to name and not the reverse. Each key must stay unique, because a
    // repeated key in the initializer list leaves only one of its entries in the hash.
    static const QHash<QString, QString> table = {
        {QStringLiteral("connect"), QStringLiteral("network-connect")},
        {QStringLiteral("disconnect"), QStringLiteral("network-disconnect")},
        {QStringLiteral("password"), QStringLiteral("dialog-password")},
        {QStringLiteral("information"), QStringLiteral("dialog-information")},
        {QStringLiteral("commit"), QStringLiteral("dialog-ok-apply")},
        {QStringLiteral("rollback"), QStringLiteral("dialog-cancel")},
        {QStringLiteral("refresh"), QStringLiteral("view-refresh")},
        {QStringLiteral("drop"), QStringLiteral("edit-delete")},
        {QStringLiteral("rename"), QStringLiteral("edit-rename")},
        {QStringLiteral("truncate"), QStringLiteral("edit-clear-all")},
        {QStringLiteral("count"), QStringLiteral("format-list-ordered")},
        {QStringLiteral("clipboard"), QStringLiteral("edit-paste")},
        {QStringLiteral("edit"), QStringLiteral("document-edit")},
        {QStringLiteral("copyvalue"), QStringLiteral("edit-copy")},
        {QStringLiteral("open"), QStringLiteral("document-open")},
        {QStringLiteral("save"), QStringLiteral("document-save")},
        {QStringLiteral("saveas"), QStringLiteral("document-save-as")},
        {QStringLiteral("new"), QStringLiteral("document-new")},
        {QStringLiteral("templates"), QStringLiteral("document-new-from-template")},
        {QStringLiteral("output"), QStringLiteral("view-list-text")},
        {QStringLiteral("sqleditor"), QStringLiteral("text-x-sql")},
        {QStringLiteral("pgeditor"), QStringLiteral("code-function")},
        {QStringLiteral("history"), QStringLiteral("view-history")},
        {QStringLiteral("export"), QStringLiteral("document-export")},
        {QStringLiteral("transfer"), QStringLiteral("document-send")},
        {QStringLiteral("clone"), QStringLiteral("tab-duplicate")},
        {QStringLiteral("querybuilder"), QStringLiteral("tools-wizard")},
        {QStringLiteral("masterdetail"), QStringLiteral("view-split-top-bottom")},
        {QStringLiteral("sessions"), QStringLiteral("view-process-users")},
        {QStringLiteral("statistics"), QStringLiteral("view-statistics")},
        {QStringLiteral("datasync"), QStringLiteral("folder-sync")},
        {QStringLiteral("compare"), QStringLiteral("merge")},
        {QStringLiteral("optimize"), QStringLiteral("speedometer")},
        {QStringLiteral("reindex"), QStringLiteral("view-sort-ascending")},
        {QStringLiteral("options"), QStringLiteral("configure")},
        {QStringLiteral("formatoptions"), QStringLiteral("format-indent-more")},
        {QStringLiteral("keys"), QStringLiteral("document-encrypt")},
        {QStringLiteral("comparefiles"), QStringLiteral("vcs-diff")},
        {QStringLiteral("exit"), QStringLiteral("application-exit")},
        {QStringLiteral("print"), QStringLiteral("document-print")},
        {QStringLiteral("printsetup"), QStringLiteral("document-properties")},
        {QStringLiteral("reportdesign"), QStringLiteral("office-report")},
        {QStringLiteral("undo"), QStringLiteral("edit-undo")},
        {QStringLiteral("redo"), QStringLiteral("edit-redo")},
        {QStringLiteral("cut"), QStringLiteral("edit-cut")},
        {QStringLiteral("copy"), QStringLiteral("edit-copy")},
        {QStringLiteral("paste"), QStringLiteral("edit-paste")},
        {QStringLiteral("selectall"), QStringLiteral("edit-select-all")},
        {QStringLiteral("clear"), QStringLiteral("edit-clear")},
        {QStringLiteral("find"), QStringLiteral("edit-find")},
        {QStringLiteral("findprevious"), QStringLiteral("go-up-search")},
        {QStringLiteral("findnext"), QStringLiteral("go-down-search")},
        {QStringLiteral("replace"), QStringLiteral("edit-find-replace")},
        {QStringLiteral("help"), QStringLiteral("help-contents")},
        {QStringLiteral("web"), QStringLiteral("globe")},
        {QStringLiteral("forum"), QStringLiteral("view-conversation-balloon")},
        {QStringLiteral("facebook"), QStringLiteral("link")},
        {QStringLiteral("twitter"), QStringLiteral("link")},
        {QStringLiteral("linkedin"), QStringLiteral("link")},
        {QStringLiteral("cascade"), QStringLiteral("window-duplicate")},
        {QStringLiteral("tileh"), QStringLiteral("view-split-top-bottom")},
        {QStringLiteral("tilev"), QStringLiteral("view-split-left-right")},
        {QStringLiteral("closewindow"), QStringLiteral("window-close")},
        {QStringLiteral("minimizeall"), QStringLiteral("window-minimize")},
        {QStringLiteral("arrange"), QStringLiteral("view-grid")},
        {QStringLiteral("gotoline"), QStringLiteral("go-jump")},
        {QStringLiteral("fold"), QStringLiteral("collapse-all")},
        {QStringLiteral("unfold"), QStringLiteral("expand-all")},
        {QStringLiteral("wordwrap"), QStringLiteral("text-wrap")},
    };
    // A reference to the one static table, so no copy of the hash is made per lookup.
    return table;
}

} // namespace

// Callers get a usable value for any key. An action row with a misspelt icon key shows its caption
// without an image; nothing is raised.
QIcon actionIcon(const QString &key)
{
    // constFind does the lookup once. The iterator answers both "is it there" and "what is the
    // name", where contains followed by value would hash the key twice.
    const auto it = iconNames().constFind(key);
    // Worked example: "save" finds document-save and hands that name to themeIcon. "Save", with a
    // capital S, is not a key, so it falls to QIcon().
    return it == iconNames().constEnd() ? QIcon() : themeIcon(*it);
}

} // namespace qv
