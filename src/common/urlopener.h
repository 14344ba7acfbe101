#pragma once
#include <QUrl>
#include <functional>

namespace qv {

// Opens a link or document in the user's default program (QDesktopServices). Only http,
// https, ftp, mailto and local files are opened; anything else, and a failure to open, is
// shown in the error dialog. Returns whether it was handed on.
bool openUrl(const QUrl &url);

// Tests install an opener that records the URL instead of starting a browser; an empty
// function restores QDesktopServices.
using UrlOpener = std::function<bool(const QUrl &)>;
void setUrlOpener(UrlOpener opener);

} // namespace qv
