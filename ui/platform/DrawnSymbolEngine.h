#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>
#include <optional>

namespace tarnwick::platform {

// An icon engine that draws a symbol (paintSymbol) in a colour that either is fixed (`tint`) or
// follows the application palette and the icon mode: the button-text colour, greyed when
// disabled and the highlighted-text colour when selected. A fixed tint is only faded when
// disabled.
class DrawnSymbolEngine : public QIconEngine {
public:
    DrawnSymbolEngine(QString symbol, std::optional<QColor> tint);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override;

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString symbol_;
    std::optional<QColor> tint_;
};

}  // namespace tarnwick::platform
