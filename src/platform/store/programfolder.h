#pragma once
#include <QString>

namespace qv {

// The per-user "program folder": $XDG_DATA_HOME/quenvale (default ~/.local/share/quenvale).
// Made with mode 0700 on first use. Paths returned end without a slash.
QString programFolder();

// The per-user configuration folder: $XDG_CONFIG_HOME/quenvale (default ~/.config/quenvale).
QString configFolder();

// Folder of the files shipped with the program (share/ beside the executable's bin/),
// or the source tree's resources/ when running from a build tree.
QString shippedFilesFolder();

// Tests point both folders at temporary directories, in-process. An empty text restores the default.
void setProgramFolderForTests(const QString &path);
void setConfigFolderForTests(const QString &path);
// The overrides in force (empty when none).
QString programFolderOverrideForTests();
QString configFolderOverrideForTests();

// Copies every shipped file that is missing from the program folder (templates, word files, help).
void installShippedFiles();

} // namespace qv
