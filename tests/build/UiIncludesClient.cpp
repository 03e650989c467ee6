// A ui file that reaches for the client layer. It must not compile: ui links core, core links the
// client privately, so the client's headers are out of ui's sight. Built only by the test
// build.ui_cannot_include_client, which expects the compiler to miss the client header.

#include "client/DataApiClient.h"
#include "ui/ResultsPane.h"
