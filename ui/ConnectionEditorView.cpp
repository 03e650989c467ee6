/*
 * Builds and drives the profile form: a scroll area holding the form grid, the keyring note, the
 * test status row and the button row, all created in the constructor. State comes in through the
 * setters, which store it and then call the show* and updateEnablement routines to write it into
 * the widgets. User edits go the other way: onFieldEdited and pickColor update the stored copy and
 * emit the matching signal. The showing_ flag marks the stretches where pushed state is being
 * written, so those writes are never treated as user edits. applyColors derives every colour from
 * the current palette and runs again whenever the palette changes.
 */
#include "ui/ConnectionEditorView.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/ConnectionColor.h"
#include "ui/platform/ColorSwatch.h"
#include "ui/platform/Divider.h"
#include "ui/platform/ProfileColors.h"
#include "ui/platform/ProminentButton.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kPadding = 20;
constexpr int kSectionSpacing = 16;
constexpr int kColumnSpacing = 12;
constexpr int kRowSpacing = 10;
constexpr int kSwatchSpacing = 6;
constexpr int kIndicatorSpacing = 6;
constexpr int kLabelIconSpacing = 4;
// 0.06 as an alpha fraction gives the 6 % tint painted behind the whole form.
constexpr double kTintOpacity = 0.06;

QFont captionFont() {
    return platform::styleFont(platform::TextStyle::Caption);
}

// The size of a symbol that stands beside a caption text.
int captionSymbolSize() {
    // One caption line's height, so a symbol matches the text next to it.
    return QFontMetrics(captionFont()).height();
}

// Exact equality of every field, so that a text that differs from the shown one only in its
// Unicode form is still written into its field.
bool sameFields(const ConnectionConfig& a, const ConnectionConfig& b) {
    return a.id == b.id && a.name == b.name && a.region == b.region &&
           a.clusterArn == b.clusterArn && a.secretArn == b.secretArn && a.database == b.database &&
           a.accessKeyId == b.accessKeyId && a.colorName == b.colorName;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(captionFont());
    return label;
}

}  // namespace

// The build calls must run before applyColors and the show* calls, because those dereference the
// labels, fields and swatches the build creates.
ConnectionEditorView::ConnectionEditorView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("editorScrollArea"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The fields take the focus, not the area around them; it scrolls to the focused field.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Created without a parent; setWidget below gives the scroll area ownership of it.
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    stack->setSpacing(kSectionSpacing);
    stack->addWidget(buildForm());
    stack->addWidget(buildKeyringNote());
    stack->addWidget(buildStatusRow());
    stack->addWidget(buildButtonRow());
    // The stretch keeps the sections packed at the top when the window is taller than the form.
    stack->addStretch(1);
    scroll_->setWidget(content);
    // The tint painted behind the scroll view shows through it.
    scroll_->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    // The initial draft, secrets and status are the member defaults, so the first view shows an
    // empty form with no test outcome.
    applyColors();
    showDraftFields();
    showColors();
    showTestStatus();
    updateEnablement();
}

ConnectionEditorView::~ConnectionEditorView() = default;

// The wording is chosen at compile time by target platform.
QString ConnectionEditorView::keyringNote() {
#ifdef Q_OS_MACOS
    return QStringLiteral("Stored in the macOS Keychain, never on disk.");
#else
    return QStringLiteral("Stored in the system keyring, never on disk.");
#endif
}

QString ConnectionEditorView::secretAccessKeyPlaceholder() {
#ifdef Q_OS_MACOS
    return QStringLiteral("stored in Keychain");
#else
    return QStringLiteral("stored in the system keyring");
#endif
}

// ---- Building

QLineEdit* ConnectionEditorView::addTextRow(QGridLayout* grid, int row, const QString& title,
                                            const QString& placeholder, const char* objectName) {
    auto* label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    // Every row title is recorded so applyColors can give them all the secondary colour.
    rowTitles_.append(label);
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(objectName));
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(false);
    label->setBuddy(field);
    grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(field, row, 1);
    // textEdited fires for user typing, not for setText, so the writes in showDraftFields do not
    // come back here.
    connect(field, &QLineEdit::textEdited, this, &ConnectionEditorView::onFieldEdited);
    return field;
}

QWidget* ConnectionEditorView::buildForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("connectionFormRows"));
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kColumnSpacing);
    grid->setVerticalSpacing(kRowSpacing);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);

    nameField_ = addTextRow(grid, 0, QStringLiteral("Nickname"),
                            QStringLiteral("Elm Hollow DB (prod)"), "nicknameField");

    auto* colorTitle = new QLabel(QStringLiteral("Color"));
    colorTitle->setTextFormat(Qt::PlainText);
    rowTitles_.append(colorTitle);
    auto* swatchRow = new QWidget;
    swatchRow->setObjectName(QStringLiteral("colorPickerRow"));
    auto* swatchLayout = new QHBoxLayout(swatchRow);
    swatchLayout->setContentsMargins(0, 0, 0, 0);
    swatchLayout->setSpacing(kSwatchSpacing);
    // Swatches are appended in the order of connection_color::all; applyColors depends on that
    // same order when it indexes swatches_.
    for (ConnectionColor tag : connection_color::all) {
        const QString raw = connection_color::rawValue(tag);
        auto* swatch = new platform::ColorSwatch(platform::profileColor(tag, palette()));
        swatch->setObjectName(QStringLiteral("swatch-") + raw);
        // The accessible name holds the raw colour value, and showColors compares it with
        // draft_.colorName to choose the ringed swatch.
        swatch->setAccessibleName(raw);
        swatch->setToolTip(raw);
        // raw is captured by value, so each swatch reports its own tag's value.
        connect(swatch, &QAbstractButton::clicked, this, [this, raw] { pickColor(raw); });
        swatches_.append(swatch);
        swatchLayout->addWidget(swatch, 0, Qt::AlignVCenter);
    }
    swatchLayout->addStretch(1);
    grid->addWidget(colorTitle, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(swatchRow, 1, 1, Qt::AlignVCenter);

    regionField_ =
        addTextRow(grid, 2, QStringLiteral("Region"), QStringLiteral("eu-west-1"), "regionField");
    clusterArnField_ = addTextRow(grid, 3, QStringLiteral("Cluster ARN"),
                                  QStringLiteral("arn:aws:rds:…:cluster:…"), "clusterArnField");
    secretArnField_ =
        addTextRow(grid, 4, QStringLiteral("Secret ARN"),
                   QStringLiteral("arn:aws:secretsmanager:…:secret:…"), "secretArnField");
    databaseField_ = addTextRow(grid, 5, QStringLiteral("Database"), QStringLiteral("postgres"),
                                "databaseField");
    // The divider spans both columns of row 6, between the profile fields and the credential
    // fields.
    grid->addWidget(new platform::Divider(Qt::Horizontal), 6, 0, 1, 2);
    accessKeyIdField_ = addTextRow(grid, 7, QStringLiteral("Access Key ID"),
                                   QStringLiteral("AKIA…"), "accessKeyIdField");
    secretAccessKeyField_ = addTextRow(grid, 8, QStringLiteral("Secret Access Key"),
                                       secretAccessKeyPlaceholder(), "secretAccessKeyField");
    sessionTokenField_ = addTextRow(grid, 9, QStringLiteral("Session Token"),
                                    QStringLiteral("optional"), "sessionTokenField");
    for (QLineEdit* secure : {secretAccessKeyField_, sessionTokenField_}) {
        // Password echo masks both secrets; the hints ask input methods not to learn from or
        // predict their text.
        secure->setEchoMode(QLineEdit::Password);
        secure->setInputMethodHints(secure->inputMethodHints() | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    }
    return form;
}

QWidget* ConnectionEditorView::buildKeyringNote() {
    auto* note = new QWidget;
    note->setObjectName(QStringLiteral("keyringNote"));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kLabelIconSpacing);
    keyringNoteSymbol_ =
        new platform::SymbolView(QStringLiteral("lock.shield"), captionSymbolSize(), QColor());
    keyringNoteLabel_ = captionLabel(keyringNote(), note);
    keyringNoteLabel_->setObjectName(QStringLiteral("keyringNoteText"));
    row->addWidget(keyringNoteSymbol_, 0, Qt::AlignVCenter);
    row->addWidget(keyringNoteLabel_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return note;
}

QWidget* ConnectionEditorView::buildStatusRow() {
    statusRow_ = new QWidget;
    statusRow_->setObjectName(QStringLiteral("testStatusRow"));
    auto* row = new QHBoxLayout(statusRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The testing, success and failure widgets share one row; showTestStatus makes at most one of
    // them visible.
    testingIndicator_ = new QWidget;
    testingIndicator_->setObjectName(QStringLiteral("testingIndicator"));
    auto* testing = new QHBoxLayout(testingIndicator_);
    testing->setContentsMargins(0, 0, 0, 0);
    testing->setSpacing(kIndicatorSpacing);
    auto* spinner = new platform::Spinner(platform::ControlSize::Small);
    spinner->setObjectName(QStringLiteral("testingSpinner"));
    testing->addWidget(spinner, 0, Qt::AlignVCenter);
    // The parent is given only for ownership; the addWidget call below places the label in the
    // indicator's layout.
    auto* testingText = captionLabel(QStringLiteral("Testing…"), testingIndicator_);
    testingText->setObjectName(QStringLiteral("testingText"));
    testing->addWidget(testingText, 0, Qt::AlignVCenter);
    testing->addStretch(1);

    successLabel_ = new QWidget;
    successLabel_->setObjectName(QStringLiteral("testSuccess"));
    auto* success = new QHBoxLayout(successLabel_);
    success->setContentsMargins(0, 0, 0, 0);
    success->setSpacing(kLabelIconSpacing);
    successSymbol_ = new platform::SymbolView(QStringLiteral("checkmark.circle.fill"),
                                              captionSymbolSize(), QColor());
    successText_ = captionLabel(QStringLiteral("Connection succeeded"), successLabel_);
    successText_->setObjectName(QStringLiteral("testSuccessText"));
    successText_->setTextInteractionFlags(Qt::NoTextInteraction);
    success->addWidget(successSymbol_, 0, Qt::AlignVCenter);
    success->addWidget(successText_, 0, Qt::AlignVCenter);
    success->addStretch(1);

    failureLabel_ = new QWidget;
    failureLabel_->setObjectName(QStringLiteral("testFailure"));
    auto* failure = new QHBoxLayout(failureLabel_);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(kLabelIconSpacing);
    failureSymbol_ = new platform::SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
                                              captionSymbolSize(), QColor());
    failureText_ = captionLabel(QString(), failureLabel_);
    failureText_->setObjectName(QStringLiteral("testFailureText"));
    failureText_->setWordWrap(true);
    // The text is selectable so the error message can be copied.
    failureText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A label that is selectable by keyboard still takes the focus only from a click; Tab must
    // reach it too, so that the text can be selected and copied without a mouse.
    failureText_->setFocusPolicy(Qt::StrongFocus);
    failureText_->setCursor(Qt::IBeamCursor);
    // The text wraps at word boundaries; a word longer than the form is cut at its edge
    // rather than widening the form beyond the window (it can still be selected and copied).
    failureText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Its first line stays beside the symbol however tall the row is.
    failureText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    failure->addWidget(failureSymbol_, 0, Qt::AlignTop);
    failure->addWidget(failureText_, 1);

    row->addWidget(testingIndicator_);
    row->addWidget(successLabel_);
    row->addWidget(failureLabel_);
    // The row keeps one line's height also while it shows nothing, so that the buttons under it
    // do not jump when a test starts or its outcome arrives.
    statusRow_->setMinimumHeight(
        std::max(testingIndicator_->sizeHint().height(), successLabel_->sizeHint().height()));
    return statusRow_;
}

QWidget* ConnectionEditorView::buildButtonRow() {
    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("editorButtonRow"));
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);

    deleteButton_ = new QPushButton;
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_->setToolTip(QStringLiteral("Delete connection"));
    deleteButton_->setAccessibleName(QStringLiteral("Delete connection"));
    row->addWidget(deleteButton_);
    row->addStretch(1);

    testButton_ = new QPushButton(QStringLiteral("Test"));
    testButton_->setObjectName(QStringLiteral("testButton"));
    saveButton_ = new QPushButton(QStringLiteral("Save"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    connectButton_ = new platform::ProminentButton(QStringLiteral("Connect"));
    connectButton_->setObjectName(QStringLiteral("connectButton"));
    for (QPushButton* button : {deleteButton_, testButton_, saveButton_, connectButton_}) {
        // With no default or auto-default button, Return in a field presses none of them.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    row->addWidget(testButton_);
    row->addWidget(saveButton_);
    row->addWidget(connectButton_);

    connect(deleteButton_, &QPushButton::clicked, this, &ConnectionEditorView::deleteRequested);
    connect(testButton_, &QPushButton::clicked, this, &ConnectionEditorView::testRequested);
    connect(saveButton_, &QPushButton::clicked, this, &ConnectionEditorView::saveRequested);
    connect(connectButton_, &QPushButton::clicked, this, &ConnectionEditorView::connectRequested);
    // hasDeleteAction_ starts false, so the trash button is hidden until a screen enables it.
    deleteButton_->setVisible(hasDeleteAction_);
    return buttons;
}

// ---- Pushed state

void ConnectionEditorView::setDraft(const ConnectionConfig& draft) {
    // A draft equal in every field returns early, so the fields and the cursor are left alone when
    // the screen echoes back an edit.
    if (sameFields(draft_, draft))
        return;
    draft_ = draft;
    showDraftFields();
    showColors();
    // Completeness may have changed, which gates Test and Connect.
    updateEnablement();
}

void ConnectionEditorView::setSecretAccessKey(const QString& secretAccessKey) {
    if (secretAccessKey_ == secretAccessKey)
        return;
    secretAccessKey_ = secretAccessKey;
    // The key decides whether Connect is enabled, so enablement is updated as well.
    showDraftFields();
    updateEnablement();
}

void ConnectionEditorView::setSessionToken(const QString& sessionToken) {
    if (sessionToken_ == sessionToken)
        return;
    sessionToken_ = sessionToken;
    // The token affects no button, so there is no updateEnablement call here.
    showDraftFields();
}

void ConnectionEditorView::setTestStatus(const ConnectionTestStatus& status) {
    // The extra errorText comparison makes a changed failure message count as a change, whatever
    // operator== compares.
    if (testStatus_ == status && testStatus_.errorText() == status.errorText())
        return;
    testStatus_ = status;
    showTestStatus();
    updateEnablement();
}

void ConnectionEditorView::setHasDeleteAction(bool hasDeleteAction) {
    if (hasDeleteAction_ == hasDeleteAction)
        return;
    hasDeleteAction_ = hasDeleteAction;
    // Only visibility changes; the button stays enabled either way.
    deleteButton_->setVisible(hasDeleteAction);
}

void ConnectionEditorView::focusFirstField() {
    nameField_->setFocus(Qt::OtherFocusReason);
}

QColor ConnectionEditorView::tintColor() const {
    QColor tint = platform::profileDisplayColor(draft_.colorName, palette());
    tint.setAlphaF(kTintOpacity);
    return tint;
}

// ---- User edits

void ConnectionEditorView::onFieldEdited() {
    // sender() tells which field was edited; it is null when the slot is called directly, and
    // edits made while showing_ is set are ignored.
    auto* field = qobject_cast<QLineEdit*>(sender());
    if (!field || showing_)
        return;
    const QString text = field->text();
    // The secrets are not part of the draft and have their own signals, so they return before
    // draftEdited is emitted.
    if (field == secretAccessKeyField_) {
        secretAccessKey_ = text;
        updateEnablement();
        Q_EMIT secretAccessKeyEdited(text);
        return;
    }
    if (field == sessionTokenField_) {
        sessionToken_ = text;
        Q_EMIT sessionTokenEdited(text);
        return;
    }
    // Each text field maps to one draft member; both secret fields have already returned above.
    if (field == nameField_)
        draft_.name = text;
    else if (field == regionField_)
        draft_.region = text;
    else if (field == clusterArnField_)
        draft_.clusterArn = text;
    else if (field == secretArnField_)
        draft_.secretArn = text;
    else if (field == databaseField_)
        draft_.database = text;
    else if (field == accessKeyIdField_)
        draft_.accessKeyId = text;
    updateEnablement();
    // The signal always carries the whole draft after the change, not only the edited field.
    Q_EMIT draftEdited(draft_);
}

void ConnectionEditorView::pickColor(const QString& rawValue) {
    // No early return: picking the colour already shown still emits draftEdited.
    draft_.colorName = rawValue;
    // showColors moves the ring and also repaints, so the tint takes the new colour.
    showColors();
    Q_EMIT draftEdited(draft_);
}

// ---- Rendering

void ConnectionEditorView::showDraftFields() {
    // Raised for the whole rewrite so that any field signal raised meanwhile is ignored by
    // onFieldEdited.
    showing_ = true;
    const auto show = [](QLineEdit* field, const QString& text) {
        // Only a different text is written, so the cursor of the field being typed in stays.
        // A loaded text shows from its start.
        if (field->text() != text) {
            field->setText(text);
            field->setCursorPosition(0);
        }
    };
    show(nameField_, draft_.name);
    show(regionField_, draft_.region);
    show(clusterArnField_, draft_.clusterArn);
    show(secretArnField_, draft_.secretArn);
    show(databaseField_, draft_.database);
    show(accessKeyIdField_, draft_.accessKeyId);
    show(secretAccessKeyField_, secretAccessKey_);
    show(sessionTokenField_, sessionToken_);
    showing_ = false;
}

void ConnectionEditorView::showColors() {
    // Falls back to the first swatch; if several swatches matched, the last ringed one would
    // become the tab stop.
    platform::ColorSwatch* tabStop = swatches_.isEmpty() ? nullptr : swatches_.first();
    for (platform::ColorSwatch* swatch : swatches_) {
        swatch->setRinged(swatch->accessibleName() == draft_.colorName);
        if (swatch->isRinged())
            tabStop = swatch;
    }
    // Tab reaches the chosen colour (the first one when none is chosen), unless the user is
    // moving among them with the arrow keys right now.
    const bool swatchHasFocus =
        std::any_of(swatches_.cbegin(), swatches_.cend(), [](auto* s) { return s->hasFocus(); });
    if (tabStop && !swatchHasFocus)
        tabStop->makeTabStop();
    // Repaints the background tint, which follows draft_.colorName.
    update();
}

void ConnectionEditorView::showTestStatus() {
    const ConnectionTestStatus::Case kind = testStatus_.kind();
    // The failure text is cleared for every other status, so an old message never lingers in the
    // hidden label.
    failureText_->setText(kind == ConnectionTestStatus::Case::failure ? testStatus_.errorText()
                                                                      : QString());
    testingIndicator_->setVisible(kind == ConnectionTestStatus::Case::testing);
    successLabel_->setVisible(kind == ConnectionTestStatus::Case::success);
    failureLabel_->setVisible(kind == ConnectionTestStatus::Case::failure);
}

void ConnectionEditorView::updateEnablement() {
    const bool complete = draft_.isComplete();
    // Test stays disabled while a test is running, so a second test cannot start on top of it.
    testButton_->setEnabled(complete && testStatus_.kind() != ConnectionTestStatus::Case::testing);
    // Save and Delete are always enabled; whether Delete is offered at all is decided by its
    // visibility.
    saveButton_->setEnabled(true);
    connectButton_->setEnabled(complete && !secretAccessKey_.isEmpty());
    deleteButton_->setEnabled(true);
}

void ConnectionEditorView::applyColors() {
    const QPalette& pal = palette();
    const QColor secondary = platform::color(platform::SystemColor::SecondaryLabel, pal);
    for (QLabel* title : rowTitles_)
        platform::setForegroundColor(title, secondary);
    platform::setForegroundColor(keyringNoteLabel_, secondary);
    keyringNoteSymbol_->setColor(secondary);

    const QColor green = platform::color(platform::SystemColor::Green, pal);
    platform::setForegroundColor(successText_, green);
    successSymbol_->setColor(green);
    const QColor red = platform::color(platform::SystemColor::Red, pal);
    platform::setForegroundColor(failureText_, red);
    failureSymbol_->setColor(red);

    int index = 0;
    // The index walks swatches_ in step with connection_color::all, relying on buildForm having
    // appended one swatch per tag in that order.
    for (ConnectionColor tag : connection_color::all)
        swatches_[index++]->setFillColor(platform::profileColor(tag, pal));

    // The trash icon is re-tinted with the palette's red each time colours are applied.
    deleteButton_->setIcon(platform::tintedSymbolIcon(QStringLiteral("trash"), red));

    update();
}

void ConnectionEditorView::paintEvent(QPaintEvent* event) {
    // The base call paints the filled window background, and the translucent tint is laid over it;
    // the children are painted afterwards, on top of both.
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), tintColor());
}

void ConnectionEditorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The size check keeps a palette change that arrives before buildForm has filled swatches_
    // from reaching applyColors, which dereferences the built widgets.
    if (event->type() == QEvent::PaletteChange && swatches_.size() == 9)
        applyColors();
}

}  // namespace tarnwick
