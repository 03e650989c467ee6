#pragma once

#include <string>

namespace tarnwick::client {

// The User-Agent every request carries, e.g. "Tarnwick/0.1.0".
const std::string& userAgent();

}  // namespace tarnwick::client
