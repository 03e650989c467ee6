#pragma once

#include <QGuiApplication>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace tarnwick::platform {

// A popover: a rounded panel with a small arrow that points at an anchor rectangle. It is a
// Qt::Popup window, so it takes the keyboard while open and closes when the user clicks
// outside it or presses Escape. It deletes itself when it closes.
class Popover : public QWidget {
    Q_OBJECT
public:
    explicit Popover(QWidget* parent = nullptr);

    // Takes ownership of `content`; the popover's size follows the content's size hint.
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return content_; }

    // Shows the popover next to `anchorRect` (in `anchor`'s coordinates) on the preferred edge,
    // or on the opposite one when the screen has no room there.
    void showAnchored(QWidget* anchor, const QRect& anchorRect,
                      Qt::Edge preferredEdge = Qt::BottomEdge);

    // Whether the popover is a shaped window, clipped to its outline and drawn opaque inside it.
    // It is on X11, where a desktop without a compositing manager would show its transparent
    // parts black.
    bool isShaped() const { return shaped_; }
    void setShaped(bool shaped);

    // The edge of the anchor rectangle that the popover was placed at.
    Qt::Edge shownEdge() const { return edge_; }

    static constexpr int kArrowHeight = 8;
    static constexpr int kCornerRadius = 8;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateMargins();
    // The bubble with its arrow, in the popover's coordinates.
    QPainterPath outline() const;
    void updateShapeMask();

    QPointer<QWidget> content_;
    Qt::Edge edge_ = Qt::BottomEdge;
    int arrowX_ = 0;  // arrow tip, in the popover's coordinates
    bool shaped_ = QGuiApplication::platformName() == QLatin1String("xcb");
};

}  // namespace tarnwick::platform
