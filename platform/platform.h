// The one interface through which the run-time core reaches the desktop: the tick timer and
// the event stream now; the window, audio and input join it as their subsystems arrive.
// Two realisations: the desktop one (toolkit types stay behind this interface) and the
// headless one on a virtual clock. Optional abilities are asked with HasFeature.
#pragma once

#include <cstdint>

enum class PlatformEventKind : int32_t {
    kNone,
    kTimer,  // the tick timer fired
    kQuit,   // the program must end: the main window was closed or a quit signal came
    kOther,  // an event the core does not look at (it is still dispatched by the platform)
};

struct PlatformEvent {
    PlatformEventKind kind;
    int32_t code;  // event-specific data; 0 for timer and quit
};

enum PlatformFeature : uint32_t {
    kFeatureWindow = 1u << 0,        // a visible main window
    kFeatureVirtualClock = 1u << 1,  // ticks advance at once when the program blocks
    kFeatureConsoleTitle = 1u << 2,  // the console title can be set
};

struct Platform {
    const char* name;
    uint32_t features;  // PlatformFeature bits
    // Starts the periodic tick timer; one tick every interval_ms milliseconds.
    void (*start_timer)(int32_t interval_ms);
    void (*stop_timer)();
    // Takes the next event. With block set waits until there is one; without, returns
    // false at once when none is queued.
    bool (*next_event)(bool block, PlatformEvent* event);
    // True when a timer event is queued (without taking it); also true once the program
    // must end, so that a running loop reaches the pump promptly.
    bool (*timer_due)();
    // Hands the composed frame to the screen (nothing to do without a window).
    void (*present)();
    // Hides or shows the main window, for console mode.
    void (*show_main_window)(bool show);
};

// The realisation in use; the headless one until start-up selects another.
extern const Platform* CurrentPlatform;

inline bool HasFeature(PlatformFeature feature) {
    return (CurrentPlatform->features & feature) != 0;
}

// SIGINT, SIGTERM and SIGHUP act as closing the main window: the next event of every
// realisation is then a quit event, so the run unwinds and tears down in order.
void InstallQuitSignals();
// True once a quit signal arrived.
bool QuitSignalled();
// Marks a quit as requested (what the signal handler does); for the realisations and tests.
void RequestQuit();
void ClearQuitRequest();
