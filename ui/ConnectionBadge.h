#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

class QLabel;

namespace tarnwick {

// The workspace toolbar's badge of the open profile: a pull-down button showing the profile's
// colour dot, its name (semibold), its database (secondary colour) and a chevron. Its face is
// drawn without the style's menu arrow; the dot, the texts and the chevron are laid out inside
// it. Besides Space (the button's own key), Return, Enter and the down arrow open its menu, as
// they do on a pull-down button. The menu is the owner's to set.
class ConnectionBadge : public QToolButton {
public:
    // The widest the name and the database may grow before they are cut short.
    static constexpr int kNameMaximumWidth = 280;
    static constexpr int kDatabaseMaximumWidth = 200;

    explicit ConnectionBadge(QWidget* parent = nullptr);

    // Shows a profile: its texts as they are, on one line, and its dot colour.
    void setProfile(const QString& name, const QString& database, const QColor& dotColor);
    QColor dotColor() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* dot_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* database_ = nullptr;
};

}  // namespace tarnwick
