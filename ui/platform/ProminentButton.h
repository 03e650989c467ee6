#pragma once

#include <QPushButton>

namespace tarnwick::platform {

// A push button in the prominent bordered style: filled with the accent colour, its title in
// the accent's contrasting text colour. Same size as a regular push button with that title.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick::platform
