#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace qv {

// The question a modified editor window asks before it closes: "Save changes to "<name>" ?".
// Yes saves and lets the window close only when the save went through, No closes without
// saving, Cancel keeps the window. The answer holds for the close under way (the main window
// asks first, then closes the window, which must not ask twice); if something else stops that
// close, the window asks again next time.
class SaveChangesQuestion {
public:
    // `fileName` is the window's file ("" when it has none: the caption names it then).
    bool mayClose(QWidget *window, const QString &fileName, bool modified, const std::function<bool()> &save);

private:
    bool m_answered = false;
};

} // namespace qv
