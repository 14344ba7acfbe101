#pragma once
#include <QString>

class QWidget;

namespace qv {

// The main window's toolbar skin. 0 "Disabled" leaves the toolbars and the menu bar in the
// program's own style; 1 "Office XP" and 2 "Windows XP" draw them in the Fusion style with a
// light and a blue palette. The skin applies at once to the toolbars and the menu bar of the
// main window (`formppal->mainWidget()`), or of the window given with setTarget.
class TTBSkin {
public:
    int SkinType() const { return m_skinType; }
    void setSkinType(int skinType);
    // The window whose bars take the skin (default: the main window).
    void setTarget(QWidget *window) { m_target = window; }

private:
    void apply(QWidget *window) const;

    int m_skinType = 0;
    QWidget *m_target = nullptr;
};

// The one skin of the main window's bars.
TTBSkin &tbSkin();

} // namespace qv
