#pragma once

#include <QString>
#include <optional>

namespace tarnwick {

// One row of a sidebar list: an item (symbol, title, optional second line) or a section header.
struct SidebarRow {
    enum class Kind { Item, SectionHeader };

    Kind kind = Kind::Item;
    QString id;      // identity of the row within its list
    QString symbol;  // system-symbol name; empty: none
    QString title;
    std::optional<QString> subtitle;  // second line, caption font, secondary colour
    bool monospacedSubtitle = false;
    bool accent = false;    // title and symbol in the accent colour instead of the label colour
    bool clickable = true;  // hover feedback and rowClicked

    friend bool operator==(const SidebarRow&, const SidebarRow&) = default;
};

}  // namespace tarnwick
