#pragma once

#include <QFont>

namespace tarnwick::platform {

// The named text styles that screens ask for. Sizes follow the desktop's own font: body is
// the application font, the others keep their usual proportion to it.
enum class TextStyle {
    LargeTitle,
    Title,
    Title2,
    Title3,
    Headline,
    Body,
    Callout,
    Subheadline,
    Footnote,
    Caption,
    Caption2,
};

// The font of a text style (headline is bold, the others regular).
QFont styleFont(TextStyle style);
// The same style in the monospaced design (fixed-pitch family at the style's size).
QFont monospacedStyleFont(TextStyle style);

// The two control font sizes: regular (the application font) and small.
enum class ControlSize { Small, Regular };
QFont systemFont(ControlSize size);

}  // namespace tarnwick::platform
