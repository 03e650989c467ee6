#pragma once

#include <QSplitter>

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

}  // namespace tarnwick::platform
