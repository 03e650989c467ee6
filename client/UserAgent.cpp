/*
 * Gives back one function-local static User-Agent string, built on its first call.
 */
#include "client/UserAgent.h"

namespace tarnwick::client {

const std::string& userAgent() {
    static const std::string ua = "Tarnwick/0.1.0";
    return ua;
}

}  // namespace tarnwick::client
