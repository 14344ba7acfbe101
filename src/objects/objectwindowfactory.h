#pragma once
#include "browser/objectwindows.h"

namespace qv {

// Creates the property windows for the schema browser's double click; the main window
// installs one for the whole run.
class TObjectWindowFactory : public ObjectWindowFactory {
public:
    void openObjectWindow(QWidget *owner, const ObjectWindowRequest &request) override;
    void changeUserPassword(QWidget *owner, const QString &DUsername) override;
};

// The factory the main window installs (one for the whole run).
TObjectWindowFactory &objectWindows();

} // namespace qv
