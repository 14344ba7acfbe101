#pragma once
#include <QLabel>

#include <algorithm>

namespace qv {

// A status-bar panel as wide as designed where there is room; in a narrow window it gives way
// (its text is cut) instead of being drawn over its neighbours.
class StatusPanel : public QLabel {
public:
    StatusPanel(int width, QWidget *parent) : QLabel(parent), m_width(width) {}
    QSize sizeHint() const override { return {std::max(m_width, QLabel::sizeHint().width()), QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int m_width;
};

} // namespace qv
