#pragma once

#include <QString>
#include <QtGlobal>
#include <string_view>

namespace tarnwick {

// Turns many short UTF-8 texts into QStrings that share a few large blocks instead of taking
// one allocation each. A page of a thousand rows holds some ten thousand short texts; carving
// them out of shared blocks saves most of the allocations when the page is built and most of
// the frees when it is dropped. Each string holds a reference to its block, so the strings
// behave as any other QString: copies share, changes detach, and a block goes when the last
// string in it goes. One string kept alive keeps its whole block (a few kilobytes).
class TextArena {
public:
    TextArena() = default;
    // A copy starts with no block of its own: the strings already handed out stay shared.
    TextArena(const TextArena&) {}
    TextArena& operator=(const TextArena& other);
    ~TextArena();

    // The same string QString::fromUtf8 gives for `text`.
    QString fromUtf8(std::string_view text);

private:
    void retireBlock();

    QString::DataPointer block_;  // holds one reference to the block being filled
    qsizetype used_ = 0;          // UTF-16 units of the block handed out so far
    // References taken on the block in advance for the strings still to be handed out from it,
    // so that handing one out costs no atomic operation.
    int reserved_ = 0;
};

}  // namespace tarnwick
