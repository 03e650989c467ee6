#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/TarnwickApp.h"
#include "core/RDSDataService.h"

int main(int argc, char** argv) {
    int status = 0;
    {
        QApplication app(argc, argv);
        status = tarnwick::TarnwickApp::exec({});
    }
    // Every change is already on disk. A statement still waiting for its reply (up to the
    // read time-out) must not hold the quitting process, nor run on while the libraries it
    // uses are torn down by the exit handlers: leave without running them.
    if (tarnwick::RDSDataService::hasCallsInFlight()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
