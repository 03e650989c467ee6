#pragma once

#include <QPushButton>
#include <QString>

namespace tarnwick::platform {

// A push button in the prominent bordered style: filled with the accent colour, its title (and
// an optional symbol before it) in the accent's contrasting text colour. Sized like a regular
// push button with that title and icon.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);
    ProminentButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

}  // namespace tarnwick::platform
