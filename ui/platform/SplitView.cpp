/*
 * Customises QSplitter so that each handle is a SeparatorHandle, which draws one centred one-pixel
 * line in the Separator colour. SplitPane reports a fixed extent along the split through its size
 * hint, so the splitter's first sizes follow it.
 */
#include "ui/platform/SplitView.h"

#include <QPainter>
#include <QSplitterHandle>

#include "ui/platform/SystemColors.h"

namespace tarnwick::platform {

namespace {

// Draws the line across the middle of the grab area, along the split.
class SeparatorHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor line = color(SystemColor::Separator, palette());
        // A horizontal splitter lays panes side by side, so its line runs vertically; with the
        // 5-pixel handle it lands at x = 2.
        if (orientation() == Qt::Horizontal)
            painter.fillRect(QRect(width() / 2, 0, 1, height()), line);
        else
            painter.fillRect(QRect(0, height() / 2, width(), 1), line);
    }
};

}  // namespace

SplitView::SplitView(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setChildrenCollapsible(false);
    // Five pixels is the grab width; the painted line inside it stays one pixel wide.
    setHandleWidth(5);
}

QSplitterHandle* SplitView::createHandle() {
    return new SeparatorHandle(orientation(), this);
}

SplitPane::SplitPane(Qt::Orientation orientation, int idealExtent, QWidget* parent)
    : QWidget(parent), orientation_(orientation), idealExtent_(idealExtent) {}

QSize SplitPane::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    // Only the extent along the split is replaced. The cross extent keeps QWidget's natural hint,
    // so layouts still size that direction as usual.
    return orientation_ == Qt::Horizontal ? QSize(idealExtent_, natural.height())
                                          : QSize(natural.width(), idealExtent_);
}

}  // namespace tarnwick::platform
