/*
 * Opens URLs after a scheme check, through a replaceable function held in a function-local static.
 * setUrlOpener swaps that function. When it is empty, openUrl calls QDesktopServices instead. A
 * rejected URL and a failed open both show the error dialog and return false.
 */
#include "urlopener.h"

#include "frmerrormanagerex.h"

#include <QDesktopServices>

namespace qv {
namespace {

UrlOpener &opener()
{
    static UrlOpener instance;
    return instance;
}

} // namespace

void setUrlOpener(UrlOpener newOpener) { opener() = std::move(newOpener); }

bool openUrl(const QUrl &url)
{
    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                        QStringLiteral("mailto"), QStringLiteral("file")};
    // The scheme is lowercased before the check, so "HTTPS" passes. An invalid URL is rejected
    // before its scheme is looked at.
    if (!url.isValid() || !allowed.contains(url.scheme().toLower())) {
        ShowErrorDialog(QStringLiteral("\"%1\" is not a link or document that can be opened.")
                            .arg(url.toDisplayString()));
        return false;
    }
    const bool opened = opener() ? opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ShowErrorDialog(QStringLiteral("\"%1\" could not be opened: the desktop has no program set up to show it "
                                       "(a web browser, started through xdg-open).")
                            .arg(url.toDisplayString()));
    return opened;
}

} // namespace qv
