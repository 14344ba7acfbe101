#pragma once
#include <QString>
#include <QWidget>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace qv {

class TframeCxdbgrid;

// The common layout of the statistics and session monitors: the refresh group on top, one
// grid frame per tab below, each frame's query on the main connection. Only the visible
// tab is refreshed, by the button or, while "Auto Refresh" is ticked, every 5, 10, 20, 30 or
// 60 seconds as the radio buttons say (10 at start).
class TMonitorWindow : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString caption;     // tab text
        QString frameName;   // object name of the frame
        QString sql;         // the view's statement
    };

    QGroupBox *grboRefresh;
    QCheckBox *chkAnimated;
    QRadioButton *radiServer2, *radiServer5, *radiServer10, *radiServer15, *radiServer20;
    QPushButton *btnRefresh;
    QTabWidget *cxpacoMonitor;
    QTimer *tmrRefreshCharts;

    // The frame of a tab (table order).
    TframeCxdbgrid *frameAt(int index) const { return m_frames.at(size_t(index)); }
    int frameCount() const { return int(m_frames.size()); }

    // Room for a view's columns when the window opens as a normal (not maximised) document window.
    QSize sizeHint() const override { return {960, 600}; }

    void chkAnimatedClick();
    void btnRefreshClick();
    void tmrRefreshChartsTimer();

protected:
    TMonitorWindow(const QString &caption, const std::vector<Tab> &tabs, QWidget *parent);
    // Opens the queries of the frames at these tab indexes, in this order; the first failure
    // stops the rest. `defaultColumns`: run the frame's GetDefaultColumns first.
    void openFrames(const std::vector<int> &order, bool defaultColumns);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    virtual void FormShow() = 0;

private:
    void FormCreate(const std::vector<Tab> &tabs);
    void refreshActiveTab();
    void fitFirstGrid();

    std::vector<TframeCxdbgrid *> m_frames;
    bool m_shown = false;
};

} // namespace qv
