#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>

namespace tarnwick::platform {

// A colour swatch: a filled circle that can be clicked, with an optional ring in the primary
// foreground colour that marks the chosen one. The ring is 2 wide when shown, 0 otherwise.
//
// The swatches that share a parent form one stop of the Tab chain: Tab reaches one of them
// (the one marked with makeTabStop, or the one that had focus last), the arrow keys, Home and
// End move between them, and Space, Return or Enter picks the one with focus, as a click does.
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

    // Makes this swatch the one that Tab reaches among its siblings.
    void makeTabStop();
    bool isTabStop() const { return focusPolicy() == Qt::StrongFocus; }

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // This swatch and its siblings, from left to right.
    QList<ColorSwatch*> group() const;

private:
    QColor fill_;
    bool ringed_ = false;
};

}  // namespace tarnwick::platform
