#include "platform/platform.h"

#include <csignal>

#include "platform/headless.h"

const Platform* CurrentPlatform = &HeadlessPlatform;

namespace {

volatile sig_atomic_t QuitRequested = 0;

extern "C" void OnQuitSignal(int) {
    QuitRequested = 1;
}

}  // namespace

void InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls keep a console read from failing; the quit is seen at the
    // next pump.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool QuitSignalled() {
    return QuitRequested != 0;
}
void RequestQuit() {
    QuitRequested = 1;
}
void ClearQuitRequest() {
    QuitRequested = 0;
}
