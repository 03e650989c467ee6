#pragma once

#include <QWidget>

namespace tarnwick::platform {

// A one-pixel separator line in the separator colour, horizontal or vertical.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

}  // namespace tarnwick::platform
