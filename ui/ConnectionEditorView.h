#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "core/ConnectionConfig.h"
#include "core/ConnectionTestStatus.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tarnwick {

namespace platform {
class ColorSwatch;
class SymbolView;
}  // namespace platform

// The profile form on the right of the connection screen: nickname, colour, region, cluster
// ARN, secret ARN, database and access key id of one draft profile, the two secrets beside it,
// the outcome of the last connection test and the buttons Test, Save, Connect and, for a
// stored profile, the trash button.
//
// The editor shows the connection screen's state and keeps none of its own: the screen pushes
// the draft, the secrets, the test status and whether a delete action exists through the
// setters; every keystroke and swatch click comes back at once as an *Edited signal, and every
// button as a *Requested signal. Setting the value the editor already shows changes nothing
// (so a screen may push its state back after every edit without disturbing the cursor).
//
// Rules the editor applies itself: "Test" is enabled when the draft is complete and no test
// runs; "Save" always; "Connect" when the draft is complete and the secret access key is not
// empty ("empty" means no characters: spaces count as filled). The background carries the
// profile colour at 6 % opacity (gray for a colour text that names no tag); the swatch whose
// raw text equals colorName exactly shows a 2-wide ring.
class ConnectionEditorView : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionEditorView(QWidget* parent = nullptr);
    ~ConnectionEditorView() override;

    const ConnectionConfig& draft() const { return draft_; }
    void setDraft(const ConnectionConfig& draft);

    const QString& secretAccessKey() const { return secretAccessKey_; }
    void setSecretAccessKey(const QString& secretAccessKey);

    // The empty text means no token.
    const QString& sessionToken() const { return sessionToken_; }
    void setSessionToken(const QString& sessionToken);

    const ConnectionTestStatus& testStatus() const { return testStatus_; }
    void setTestStatus(const ConnectionTestStatus& status);

    // Whether the trash button is offered (only for a profile that is stored).
    bool hasDeleteAction() const { return hasDeleteAction_; }
    void setHasDeleteAction(bool hasDeleteAction);

    // Puts the keyboard focus into the first field of the form (the nickname).
    void focusFirstField();

    // The colour behind the form: the profile's display colour at 6 % opacity.
    QColor tintColor() const;

    // The note under the form about where the secrets are kept.
    static QString keyringNote();
    // The hint in the empty Secret Access Key field; it names the same store as the note.
    static QString secretAccessKeyPlaceholder();

Q_SIGNALS:
    // The user changed a field of the draft or picked a colour; `draft` is the whole new draft.
    void draftEdited(const tarnwick::ConnectionConfig& draft);
    void secretAccessKeyEdited(const QString& secretAccessKey);
    void sessionTokenEdited(const QString& sessionToken);

    void testRequested();
    void saveRequested();
    void connectRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildKeyringNote();
    QWidget* buildStatusRow();
    QWidget* buildButtonRow();
    QLineEdit* addTextRow(QGridLayout* grid, int row, const QString& title,
                          const QString& placeholder, const char* objectName);

    void onFieldEdited();
    void pickColor(const QString& rawValue);
    void showDraftFields();
    void showColors();
    void showTestStatus();
    void updateEnablement();
    void applyColors();

    ConnectionConfig draft_;
    QString secretAccessKey_;
    QString sessionToken_;
    ConnectionTestStatus testStatus_;
    bool hasDeleteAction_ = false;
    bool showing_ = false;  // true while pushed state is written into the widgets

    QScrollArea* scroll_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* regionField_ = nullptr;
    QLineEdit* clusterArnField_ = nullptr;
    QLineEdit* secretArnField_ = nullptr;
    QLineEdit* databaseField_ = nullptr;
    QLineEdit* accessKeyIdField_ = nullptr;
    QLineEdit* secretAccessKeyField_ = nullptr;
    QLineEdit* sessionTokenField_ = nullptr;
    QList<QLabel*> rowTitles_;
    QList<platform::ColorSwatch*> swatches_;

    QLabel* keyringNoteLabel_ = nullptr;
    platform::SymbolView* keyringNoteSymbol_ = nullptr;

    QWidget* statusRow_ = nullptr;
    QWidget* testingIndicator_ = nullptr;
    QWidget* successLabel_ = nullptr;
    platform::SymbolView* successSymbol_ = nullptr;
    QLabel* successText_ = nullptr;
    QWidget* failureLabel_ = nullptr;
    platform::SymbolView* failureSymbol_ = nullptr;
    QLabel* failureText_ = nullptr;

    QPushButton* deleteButton_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* connectButton_ = nullptr;
};

}  // namespace tarnwick
