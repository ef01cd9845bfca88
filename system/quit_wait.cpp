/*
 * Looks for a quit between bounded polls, recording it in UnwindFlags so that later calls answer
 * at once without draining events.
 */
#include "system/quit_wait.h"

#include <poll.h>

#include <cerrno>

#include "engine/control.h"
#include "platform/platform.h"

bool QuitRequested() {
    if ((UnwindFlags & kUnwindQuit) != 0) return true;
    PlatformEvent event;
    while (CurrentPlatform->next_event(false, &event)) {
        if (event.kind == PlatformEventKind::kQuit) {
            UnwindFlags |= kUnwindQuit;
            return true;
        }
    }
    return false;
}

bool WaitReadableOrQuit(int fd) {
    while (true) {
        if (QuitRequested()) return false;
        pollfd wake = {fd, POLLIN, 0};
        int r = poll(&wake, 1, kQuitPollInterval_ms);
        // A timeout (r == 0) or EINTR goes round again, so the quit check comes before another
        // poll.
        if (r > 0 || (r < 0 && errno != EINTR)) return true;
    }
}
