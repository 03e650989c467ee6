#pragma once

#include <QHeaderView>

namespace tarnwick {

// The results grid's column header, whose background runs on past the last column to the
// viewport's edge, as one header bar over the whole grid.
class ResultHeaderView : public QHeaderView {
public:
    explicit ResultHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick
