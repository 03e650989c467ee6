#pragma once

#include <QSplitter>
#include <QWidget>

namespace tarnwick::platform {

// A split view as the screens use it: panes that never collapse, and between them a one-pixel
// separator line in the separator colour with a 5-pixel grab area.
class SplitView : public QSplitter {
    Q_OBJECT
public:
    explicit SplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

// A pane of a split view that asks for its ideal extent along the split (its width in a
// horizontal split, its height in a vertical one), so that the split view opens with it.
class SplitPane : public QWidget {
    Q_OBJECT
public:
    SplitPane(Qt::Orientation orientation, int idealExtent, QWidget* parent = nullptr);

    QSize sizeHint() const override;

private:
    Qt::Orientation orientation_;
    int idealExtent_;
};

}  // namespace tarnwick::platform
