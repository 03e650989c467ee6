#pragma once

#include <QList>
#include <QMainWindow>
#include <QMetaObject>

class QAction;
class QMenu;

namespace tarnwick {

class ContentView;
class KeychainBackend;

// One window of the window group: a ContentView with its own store and workspace, under the
// application menus (File: New Window, Close Window, Quit; Edit: Undo, Redo, Cut, Copy, Paste,
// Delete, Select All).
//
// The Edit commands act on the focused text field or editor, and Copy and Select All also on
// the focused results grid; each is enabled exactly when the focused widget can do it now.
class TarnwickWindow : public QMainWindow {
    Q_OBJECT
public:
    enum class EditCommand { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };

    // Its store keeps secrets in `keyring` (the system keyring unless a test passes another).
    explicit TarnwickWindow(QWidget* parent = nullptr);
    explicit TarnwickWindow(KeychainBackend& keyring, QWidget* parent = nullptr);
    ~TarnwickWindow() override;

    ContentView* contentView() const { return content_; }
    QAction* newWindowAction() const { return newWindow_; }
    QAction* closeWindowAction() const { return closeWindow_; }
    QAction* quitAction() const { return quit_; }
    QAction* editAction(EditCommand command) const;
    QAction* copyAction() const { return editAction(EditCommand::Copy); }
    QMenu* editMenu() const { return edit_; }

Q_SIGNALS:
    void newWindowRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* focusInThisWindow() const;
    void followFocus();
    // Sets each Edit item's enabled state from the focused widget; Paste only when asked.
    void updateEditActions(bool includingPaste = true);
    void runEditCommand(EditCommand command);

    QList<QMetaObject::Connection> focusSources_;
    QMetaObject::Connection focusFollow_;
    QMetaObject::Connection clipboardFollow_;
    ContentView* content_ = nullptr;
    QAction* newWindow_ = nullptr;
    QAction* closeWindow_ = nullptr;
    QAction* quit_ = nullptr;
    QMenu* edit_ = nullptr;
    QList<QAction*> editActions_;
};

}  // namespace tarnwick
