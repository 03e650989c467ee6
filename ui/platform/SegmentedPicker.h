#pragma once

#include <QStringList>
#include <QWidget>

namespace tarnwick::platform {

// A segmented picker: a row of equally wide segments of which exactly one is chosen. The chosen
// segment is drawn raised on the picker's track. Clicking a segment or pressing Left/Right while
// the picker has focus chooses a segment.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int count() const { return static_cast<int>(titles_.size()); }
    QString segmentTitle(int index) const { return titles_.value(index); }

    int currentIndex() const { return current_; }
    // Chooses a segment; an index out of range is ignored. Emits currentIndexChanged only when
    // the choice changes.
    void setCurrentIndex(int index);

    // Where segment `index` is drawn, in the picker's coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The choice changed, by the user or by setCurrentIndex.
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int segmentAt(const QPoint& pos) const;

    QStringList titles_;
    int current_ = 0;
    int pressed_ = -1;
};

}  // namespace tarnwick::platform
