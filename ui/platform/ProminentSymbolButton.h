#pragma once

#include <QPushButton>
#include <QString>

namespace tarnwick::platform {

// A push button in the prominent bordered style (filled with the accent colour) whose label is a
// symbol followed by a title, both in the accent's contrasting text colour. Sized like a regular
// push button with that icon and title.
class ProminentSymbolButton : public QPushButton {
    Q_OBJECT
public:
    ProminentSymbolButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

}  // namespace tarnwick::platform
