#pragma once

#include "ui/platform/LineLimitedLabel.h"

namespace tarnwick {

// The statement of a history row, cut after its line limit. Small monospaced fonts draw the
// underscore below their descent, so the lines are drawn unclipped with room for it below.
class SqlPreviewLabel : public platform::LineLimitedLabel {
public:
    using LineLimitedLabel::LineLimitedLabel;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // How far the underscore reaches below the font's descent, or 0.
    int overhang() const;
};

}  // namespace tarnwick
