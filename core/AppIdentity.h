#pragma once

namespace tarnwick {

// Tarnwick's application id: the one reverse-DNS name used wherever the platform wants an
// application identity (the desktop file and D-Bus names, the keyring items' service).
inline constexpr char kApplicationId[] = "org.tarnwick.Tarnwick";

}  // namespace tarnwick
