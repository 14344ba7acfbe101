#pragma once
#include "browser/objectwindows.h"

#include <functional>

namespace qv {

// Creates the property windows for the schema browser's double click; the main window
// installs one for the whole run.
class TObjectWindowFactory : public ObjectWindowFactory {
public:
    void openObjectWindow(QWidget *owner, const ObjectWindowRequest &request) override;
    // Runs ChangePassword for the user (nothing while the main window has not set it).
    void changeUserPassword(QWidget *owner, const QString &DUsername) override;

    // The change-password window of the main window for a user name.
    std::function<void(const QString &userName)> ChangePassword;
};

// The factory the main window installs (one for the whole run).
TObjectWindowFactory &objectWindows();

} // namespace qv
