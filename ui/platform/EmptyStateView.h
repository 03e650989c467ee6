#pragma once

#include <QWidget>

class QLabel;

namespace tarnwick::platform {

class SymbolView;

// The empty-state placeholder: a symbol above one or two lines of text, centred in all the
// space it is given.
//  - ContentUnavailable: a large secondary symbol, a bold title and a secondary description.
//  - Message: a symbol in the large-title size and one secondary text, 8 apart.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { ContentUnavailable, Message };

    EmptyStateView(Kind kind, QWidget* parent = nullptr);

    static EmptyStateView* contentUnavailable(const QString& symbol, const QString& title,
                                              const QString& description,
                                              QWidget* parent = nullptr);
    static EmptyStateView* message(const QString& symbol, const QString& text,
                                   QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QString symbol() const;
    // Empty for the Message kind.
    QString title() const;
    // The description, or the text of the Message kind.
    QString text() const;

    void setSymbol(const QString& symbol);
    void setTitle(const QString& title);
    void setText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    Kind kind_;
    SymbolView* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
};

}  // namespace tarnwick::platform
