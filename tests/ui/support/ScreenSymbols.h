/*
 * Keeps the names as one inline constexpr array of C strings, so every test that includes this
 * header sees the same single definition and can range over all names without building anything at
 * run time.
 */
#pragma once

// Every system-symbol name the screens ask for.

namespace tarnwick::testing {

// The length follows from the initializer, 22 entries here, so adding or removing a name needs no
// other change and std::size(kScreenSymbols) always matches what a loop visits.
inline constexpr const char* kScreenSymbols[] = {"tablecells",
                                                 "tablecells.badge.ellipsis",
                                                 "exclamationmark.triangle",
                                                 "exclamationmark.triangle.fill",
                                                 "chevron.left",
                                                 "chevron.right",
                                                 "doc.on.doc",
                                                 "checkmark",
                                                 "checkmark.circle",
                                                 "checkmark.circle.fill",
                                                 "xmark.circle",
                                                 "clock.arrow.circlepath",
                                                 "doc.text.magnifyingglass",
                                                 "function",
                                                 "info.circle",
                                                 "key.fill",
                                                 "lock.shield",
                                                 "magnifyingglass",
                                                 "play.fill",
                                                 "plus",
                                                 "terminal",
                                                 "trash"};

}  // namespace tarnwick::testing
