#include "ui/WorkspaceView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/AppStore.h"
#include "core/WorkspaceViewModel.h"
#include "core/DetachedTask.h"
#include "ui/QueriesListView.h"
#include "ui/QueryConsoleView.h"
#include "ui/SchemaSidebarView.h"
#include "ui/TableDetailView.h"
#include "ui/platform/Divider.h"
#include "ui/platform/ElidedLabel.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/ProfileColors.h"
#include "ui/platform/SplitView.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"

namespace tarnwick {

namespace {

// The colour dot of the badge: a 10 × 10 circle.
class ColorDot : public QWidget {
public:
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
        p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    }

private:
    QColor color_;
};

// The badge's pull-down mark: a small chevron in the secondary text colour, centred beside the
// texts (the style's own menu arrow sits in a corner).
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
        QPen pen(platform::color(platform::SystemColor::SecondaryLabel, palette()), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPointF points[] = {{1.5, 3}, {4.5, 6}, {7.5, 3}};
        p.drawPolyline(points, 3);
    }
};

// The badge: a tool button whose face is drawn without the style's menu arrow; its content is
// the dot, the texts and the chevron laid out inside it. Besides Space (the button's own key),
// Return, Enter and the down arrow open its menu, as they do on a pull-down button.
class BadgeButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const auto key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) &&
            !(event->modifiers() & ~Qt::KeypadModifier)) {
            event->accept();
            showMenu();
            return;
        }
        QToolButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.features &=
            ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
        option.text.clear();
        option.icon = QIcon();
        p.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

// The sidebar column: asks for its ideal width, so the split view opens with it.
class SidebarColumn : public QWidget {
public:
    explicit SidebarColumn(QWidget* parent) : QWidget(parent) {
        setMinimumWidth(WorkspaceView::kSidebarMinimumWidth);
    }
    QSize sizeHint() const override {
        return {WorkspaceView::kSidebarIdealWidth, QWidget::sizeHint().height()};
    }
};

}  // namespace

WorkspaceView::WorkspaceView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                             QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), store_(store) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Toolbar: the connection badge with its pull-down menu.
    auto* toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    badge_ = new BadgeButton(toolbar);
    badge_->setObjectName(QStringLiteral("connectionBadge"));
    badge_->setPopupMode(QToolButton::InstantPopup);
    badge_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* badgeLayout = new QHBoxLayout(badge_);
    badgeLayout->setContentsMargins(10, 2, 10, 2);
    badgeLayout->setSpacing(6);
    auto* dot = new ColorDot(badge_);
    // The profile's own texts: plain, on one line, and cut short rather than widening the
    // toolbar without end.
    auto* name = new platform::ElidedLabel(badge_);
    name->setMaximumWidth(kBadgeNameMaximumWidth);
    QFont semibold = name->font();
    semibold.setWeight(QFont::DemiBold);
    name->setFont(semibold);
    auto* database = new platform::ElidedLabel(badge_);
    database->setMaximumWidth(kBadgeDatabaseMaximumWidth);
    QPalette secondary = database->palette();
    secondary.setColor(QPalette::WindowText,
                       platform::color(platform::SystemColor::SecondaryLabel, secondary));
    database->setPalette(secondary);
    for (QLabel* l : {name, database})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    badgeLayout->addWidget(dot, 0, Qt::AlignVCenter);
    badgeLayout->addWidget(name, 0, Qt::AlignVCenter);
    badgeLayout->addWidget(database, 0, Qt::AlignVCenter);
    badgeLayout->addSpacing(2);
    badgeLayout->addWidget(new Chevron(badge_), 0, Qt::AlignVCenter);
    dot->setObjectName(QStringLiteral("badgeDot"));
    name->setObjectName(QStringLiteral("badgeName"));
    database->setObjectName(QStringLiteral("badgeDatabase"));
    menu_ = new QMenu(badge_);
    badge_->setMenu(menu_);
    toolbar->addWidget(badge_);
    root->addWidget(toolbar);
    root->addWidget(new platform::Divider(Qt::Horizontal, this));
    connect(menu_, &QMenu::aboutToShow, this, &WorkspaceView::rebuildMenu);

    // Sidebar over detail.
    splitter_ = new platform::SplitView(Qt::Horizontal, this);
    auto* sidebar = new SidebarColumn(splitter_);
    sidebar->setObjectName(QStringLiteral("workspaceSidebar"));
    auto* sideLayout = new QVBoxLayout(sidebar);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    queries_ = new QueriesListView(vm_, store, sidebar);
    schema_ = new SchemaSidebarView(vm_, SchemaSidebarView::Tab::tables, QString(), sidebar);
    sideLayout->addWidget(queries_, 1);
    sideLayout->addWidget(new platform::Divider(Qt::Horizontal, sidebar));
    sideLayout->addWidget(schema_, 1);

    detailArea_ = new QWidget(splitter_);
    detailArea_->setObjectName(QStringLiteral("workspaceDetail"));
    detailArea_->setMinimumWidth(kDetailMinimumWidth);
    auto* detailLayout = new QVBoxLayout(detailArea_);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);

    splitter_->addWidget(sidebar);
    splitter_->addWidget(detailArea_);
    // The sidebar opens at its ideal width; the detail takes the rest and every later change of
    // the window's width.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    root->addWidget(splitter_, 1);

    renderBadge();
    renderDetail();
    connect(vm_.get(), &WorkspaceViewModel::selectedTableChanged, this,
            &WorkspaceView::renderDetail);
    if (store_)
        connect(store_, &AppStore::connectionsChanged, this, &WorkspaceView::rebuildMenu);
    rebuildMenu();
}

WorkspaceView::~WorkspaceView() = default;

TableDetailView* WorkspaceView::tableDetail() const {
    return tableDetail_;
}

QueryConsoleView* WorkspaceView::console() const {
    return console_;
}

QColor WorkspaceView::badgeDotColor() const {
    return static_cast<ColorDot*>(badge_->findChild<QWidget*>(QStringLiteral("badgeDot")))->color();
}

void WorkspaceView::renderBadge() {
    const ConnectionConfig& profile = vm_->config();
    auto* dot = static_cast<ColorDot*>(badge_->findChild<QWidget*>(QStringLiteral("badgeDot")));
    dot->setColor(platform::profileDisplayColor(profile.colorName, palette()));
    badge_->findChild<QLabel*>(QStringLiteral("badgeName"))->setText(profile.name);
    badge_->findChild<QLabel*>(QStringLiteral("badgeDatabase"))->setText(profile.database);
    badge_->setAccessibleName(profile.name + QLatin1Char(' ') + profile.database);
    badge_->setMinimumWidth(badge_->layout()->sizeHint().width());
    badge_->setMinimumHeight(badge_->layout()->sizeHint().height() + 4);
}

void WorkspaceView::renderDetail() {
    auto* layout = detailArea_->layout();
    const auto& selected = vm_->selectedTable();
    if (selected) {
        if (tableDetail_) {
            tableDetail_->setTable(*selected);
            return;
        }
        if (console_) {
            console_->hide();
            console_->deleteLater();
        }
        console_ = nullptr;
        tableDetail_ =
            new TableDetailView(vm_, *selected, TableDetailView::Tab::content, detailArea_);
        layout->addWidget(tableDetail_);
        return;
    }
    if (console_)
        return;
    // The table detail may be in the middle of the click that brought the console back.
    if (tableDetail_) {
        tableDetail_->hide();
        tableDetail_->deleteLater();
    }
    tableDetail_ = nullptr;
    console_ = new QueryConsoleView(vm_, store_.data(), detailArea_);
    layout->addWidget(console_);
}

void WorkspaceView::rebuildMenu() {
    menu_->clear();
    const QUuid openID = vm_->config().id;
    if (store_) {
        for (const ConnectionConfig& profile : store_->connections()) {
            // A menu item has one line; a very long name is cut so the menu stays on screen.
            const QString shown = menu_->fontMetrics().elidedText(
                platform::singleLine(profile.name), Qt::ElideRight, kMenuTextMaximumWidth);
            QAction* item = menu_->addAction(platform::actionText(shown));
            if (profile.id == openID)
                item->setIcon(platform::symbolIcon(QStringLiteral("checkmark")));
            const QUuid id = profile.id;
            QPointer<AppStore> store = store_;
            connect(item, &QAction::triggered, this, [store, id] {
                if (store)
                    store->setActiveConnectionID(id);
            });
        }
    }
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("New Query")), &QAction::triggered, this,
            [this] { vm_->setSelectedTable(std::nullopt); });
    connect(menu_->addAction(QStringLiteral("Reload Schema")), &QAction::triggered, this, [this] {
        // The load keeps its workspace alive; it lands there even if this screen is gone.
        startDetached(vm_->loadSchema());
    });
    menu_->addSeparator();
    QPointer<AppStore> store = store_;
    connect(menu_->addAction(QStringLiteral("Disconnect")), &QAction::triggered, this, [store] {
        if (store)
            store->setActiveConnectionID(std::nullopt);
    });
}

}  // namespace tarnwick
