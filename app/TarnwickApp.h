#pragma once

#include <QList>
#include <QMainWindow>
#include <QObject>

class QAction;

namespace tarnwick {

class ContentView;

// One window of the window group: a ContentView with its own store and workspace, under the
// application menus (File: New Window, Close Window, Quit; Edit: Copy).
class TarnwickWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TarnwickWindow(QWidget* parent = nullptr);
    ~TarnwickWindow() override;

    ContentView* contentView() const { return content_; }
    QAction* newWindowAction() const { return newWindow_; }
    QAction* closeWindowAction() const { return closeWindow_; }
    QAction* quitAction() const { return quit_; }
    QAction* copyAction() const { return copy_; }

Q_SIGNALS:
    void newWindowRequested();

private:
    QWidget* focusInThisWindow() const;
    void followFocus();
    void updateCopyAction();
    void copyFromFocus();

    QMetaObject::Connection focusFollow_;
    QMetaObject::Connection copySource_;
    ContentView* content_ = nullptr;
    QAction* newWindow_ = nullptr;
    QAction* closeWindow_ = nullptr;
    QAction* quit_ = nullptr;
    QAction* copy_ = nullptr;
};

// The application: a window group that opens its first window at start and another one for
// each File › New Window. Windows are independent; each is deleted when it is closed.
class TarnwickApp : public QObject {
    Q_OBJECT
public:
    // The application identity the desktop and the keyring know the program by.
    static void configureApplication();

    explicit TarnwickApp(QObject* parent = nullptr);
    ~TarnwickApp() override;

    // A new window of the group (not yet shown); it deletes itself when closed.
    TarnwickWindow* newWindow();
    // The windows that are open (not yet deleted), oldest first.
    QList<TarnwickWindow*> windows() const;

private:
    // The open windows, in the order they were opened (each leaves the list as it is deleted).
    QList<QObject*> windows_;
};

}  // namespace tarnwick
