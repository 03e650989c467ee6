/*
 * Draws the workspace toolbar's profile badge: a tool button whose face is drawn by the style with
 * its text, icon and menu features stripped, while a horizontal layout of child widgets supplies
 * the visible content. The constructor builds the layout once, and setProfile is the only path
 * that changes what it shows: it feeds the dot and the two elided labels, then recomputes the
 * button's minimum size from the layout. Every child ignores the mouse, so clicks and presses
 * always reach the button and open its menu.
 */
#include "ui/ConnectionBadge.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "ui/platform/ElidedLabel.h"
#include "ui/platform/SystemColors.h"

namespace tarnwick {

namespace {

// The colour dot: a 10 × 10 circle.
class ColorDot : public QWidget {
public:
    // Mouse-transparent, so a click on the dot lands on the badge button beneath it.
    explicit ColorDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(10, 10);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor& c) {
        color_ = c;
        update();
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        // The half-pixel inset keeps the antialiased 9 × 9 circle's edge inside the 10 × 10
        // widget.
        p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    }

private:
    QColor color_;
};

// The pull-down mark: a small chevron in the secondary text colour, centred beside the texts
// (the style's own menu arrow sits in a corner).
class Chevron : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent) {
        setFixedSize(9, 9);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the palette on every paint, so a palette change shows at the
        // next repaint without further code.
        QPen pen(platform::color(platform::SystemColor::SecondaryLabel, palette()), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // Three points draw a downward "V" inside the 9 × 9 box, with a 1.5 margin left and right.
        const QPointF points[] = {{1.5, 3}, {4.5, 6}, {7.5, 3}};
        p.drawPolyline(points, 3);
    }
};

}  // namespace

// The children are created here and kept in dot_, name_ and database_; setProfile assumes all
// three exist.
ConnectionBadge::ConnectionBadge(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("connectionBadge"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* badgeLayout = new QHBoxLayout(this);
    badgeLayout->setContentsMargins(10, 2, 10, 2);
    badgeLayout->setSpacing(6);
    auto* dot = new ColorDot(this);
    // The profile's own texts: plain, on one line, and cut short rather than widening the
    // toolbar without end.
    auto* name = new platform::ElidedLabel(this);
    // Beyond this width the label is cut short instead of widening the button.
    name->setMaximumWidth(kNameMaximumWidth);
    QFont semibold = name->font();
    semibold.setWeight(QFont::DemiBold);
    name->setFont(semibold);
    auto* database = new platform::ElidedLabel(this);
    database->setMaximumWidth(kDatabaseMaximumWidth);
    QPalette secondary = database->palette();
    secondary.setColor(QPalette::WindowText,
                       platform::color(platform::SystemColor::SecondaryLabel, secondary));
    database->setPalette(secondary);
    // Both labels must be mouse-transparent like the dot and chevron, or clicks on the text would
    // never reach the button.
    for (QLabel* l : {name, database})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeLayout->addWidget(dot, 0, Qt::AlignVCenter);
    badgeLayout->addWidget(name, 0, Qt::AlignVCenter);
    badgeLayout->addWidget(database, 0, Qt::AlignVCenter);
    badgeLayout->addSpacing(2);
    badgeLayout->addWidget(new Chevron(this), 0, Qt::AlignVCenter);
    dot->setObjectName(QStringLiteral("badgeDot"));
    name->setObjectName(QStringLiteral("badgeName"));
    database->setObjectName(QStringLiteral("badgeDatabase"));
    dot_ = dot;
    name_ = name;
    database_ = database;
}

void ConnectionBadge::setProfile(const QString& name, const QString& database,
                                 const QColor& dotColor) {
    // The cast holds because dot_ is only ever set to the ColorDot built in the constructor.
    static_cast<ColorDot*>(dot_)->setColor(dotColor);
    name_->setText(name);
    database_->setText(database);
    setAccessibleName(name + QLatin1Char(' ') + database);
    // The minimum size follows the layout's hint for the new texts, so the badge grows or shrinks
    // with them; the height gets 4 extra pixels.
    setMinimumWidth(layout()->sizeHint().width());
    setMinimumHeight(layout()->sizeHint().height() + 4);
}

QColor ConnectionBadge::dotColor() const {
    return static_cast<const ColorDot*>(dot_)->color();
}

void ConnectionBadge::keyPressEvent(QKeyEvent* event) {
    const auto key = event->key();
    // Only keypad or no modifiers are allowed: Enter on the keypad carries KeypadModifier, while
    // Shift+Return and the like fall through to the base handler.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        showMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void ConnectionBadge::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Clearing these features stops the style from drawing its own menu arrow; the Chevron child
    // takes its place.
    option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
    // Text and icon are cleared so the style paints only the button frame and background; the
    // labels show the texts.
    option.text.clear();
    option.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace tarnwick
