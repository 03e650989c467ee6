#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tarnwick::platform {

// A colour swatch: a filled circle that can be clicked, with an optional ring in the primary
// foreground colour that marks the chosen one. The ring is 2 wide when shown, 0 otherwise.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 16;
    static constexpr int kRingWidth = 2;

    explicit ColorSwatch(const QColor& fill, QWidget* parent = nullptr);

    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& fill);

    bool isRinged() const { return ringed_; }
    void setRinged(bool ringed);
    int ringWidth() const { return ringed_ ? kRingWidth : 0; }

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QColor fill_;
    bool ringed_ = false;
};

}  // namespace tarnwick::platform
