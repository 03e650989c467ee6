#pragma once

#include <QCoro/QCoroTask>

namespace tarnwick {

// Starts a task on the calling (GUI) thread and does not keep it: it runs up to its first wait
// at once, finishes by itself when its replies arrive, and its frame goes away when it ends.
// Nothing cancels it. Every caller reports its failures itself (the workspace through its
// properties, the screens through their state); whatever still escapes the task is dropped.
void startDetached(QCoro::Task<> task);

}  // namespace tarnwick
