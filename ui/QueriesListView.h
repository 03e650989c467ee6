#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "core/SavedQuery.h"

class QDialog;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace tarnwick {

class AppStore;
class SidebarListView;
class WorkspaceViewModel;

// The saved-queries list at the top of the workspace sidebar: a "Queries" header with a "+"
// button that opens the "Save Query" sheet, the "SQL Query" entry that brings the console back
// (in the accent colour while the console is in front), and a "Saved" section with every saved
// query of the store, the open profile's first. Clicking a saved query (or "Load" in its context
// menu) puts its text into the console; "Delete" removes it.
class QueriesListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameFieldWidth = 280;

    QueriesListView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                    QWidget* parent = nullptr);
    ~QueriesListView() override;

    // The save sheet: opening shows the name typed before; closing keeps it.
    bool showingSaveSheet() const;
    void setShowingSaveSheet(bool showing);
    QString newQueryName() const { return newQueryName_; }

    // True when `name` is empty once spaces, tabs and the other Unicode space separators are
    // trimmed from both ends (line breaks are not blanks here).
    static bool isBlankName(const QString& name);

    // The saved queries in list order (the open profile's first, each group newest first).
    QList<SavedQuery> shownQueries() const { return shown_; }

    // Puts the query's text into the console (stored as the draft) and shows the console.
    void loadSavedQuery(const SavedQuery& query);
    // The sheet's "Save": saves the console text under the name as typed, clears the name and
    // closes the sheet.
    void saveCurrentQueryAction();

    // The context menu of a saved query ("Load", "Delete"); the caller shows it.
    QMenu* makeContextMenu(const SavedQuery& query);

    // Parts, for the shell and for tests.
    QToolButton* plusButton() const { return plusButton_; }
    SidebarListView* list() const { return list_; }
    QDialog* saveSheet() const;
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* saveButton() const { return saveButton_; }

    // Row positions in list(): "SQL Query", then (with saved queries) "Saved" and the queries.
    static constexpr int kSqlQueryRow = 0;
    static constexpr int kSavedHeaderRow = 1;
    static constexpr int kFirstSavedRow = 2;

private:
    void render();
    void rowClicked(int row);
    void showContextMenu(int row, const QPoint& globalPos);
    void updateSaveEnabled();

    std::shared_ptr<WorkspaceViewModel> vm_;
    QPointer<AppStore> store_;
    QString newQueryName_;
    QList<SavedQuery> shown_;

    QToolButton* plusButton_ = nullptr;
    SidebarListView* list_ = nullptr;
    QPointer<QDialog> sheet_;
    QLineEdit* nameField_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

}  // namespace tarnwick
