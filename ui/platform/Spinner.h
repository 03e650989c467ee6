#pragma once

#include <QBasicTimer>
#include <QWidget>

#include "ui/platform/TextStyles.h"

namespace tarnwick::platform {

// An indeterminate progress spinner in the small (16) or regular (32) control size. It animates
// only while it is visible.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(ControlSize size, QWidget* parent = nullptr);

    ControlSize controlSize() const { return size_; }
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    ControlSize size_;
    int phase_ = 0;
    QBasicTimer timer_;
};

// Lays out a new spinner of `size` in the centre of `page`, which has no layout yet, and returns
// it: the loading state of a stacked area.
Spinner* addCentredSpinner(QWidget* page, ControlSize size);

}  // namespace tarnwick::platform
