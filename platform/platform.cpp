#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/headless.h"

const Platform* CurrentPlatform = &HeadlessPlatform;
const Platform* (*StartDesktopPlatform)(const PlatformStart& start) = nullptr;
void (*BeforeForcedEnd)() = nullptr;

namespace {

volatile sig_atomic_t QuitRequested = 0;
// The signal that armed the forced end; 0 while it is not armed.
volatile sig_atomic_t ForcedEndSignal = 0;

extern "C" void OnQuitSignal(int signal_number) {
    QuitRequested = 1;
    if (ForcedEndSignal == 0) {
        ForcedEndSignal = signal_number;
        alarm(1);
    }
}

extern "C" void OnForcedEnd(int) {
    if (ForcedEndSignal == 0) return;
    if (BeforeForcedEnd != nullptr) BeforeForcedEnd();
    _exit(128 + ForcedEndSignal);
}

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600;
constexpr int64_t kUnitsPerSecond = 10000000;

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
    struct sigaction forced {};
    forced.sa_handler = OnForcedEnd;
    sigemptyset(&forced.sa_mask);
    sigaction(SIGALRM, &forced, nullptr);
}

bool QuitSignalled() {
    return QuitRequested != 0;
}
void RequestQuit() {
    QuitRequested = 1;
}
void ClearQuitRequest() {
    alarm(0);
    ForcedEndSignal = 0;
    QuitRequested = 0;
}

int64_t FileTimeUnitsOfTicks(int64_t ticks) {
    // Exact to the 100-ns unit below; split so that no product needs more than 64 bits.
    constexpr int64_t kDenominator = 1820648;
    int64_t whole = ticks / kDenominator;
    int64_t rest = ticks % kDenominator;
    return whole * kFileTimeUnitsPerTickNumerator +
           rest * kFileTimeUnitsPerTickNumerator / kDenominator;
}

int64_t SystemLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm local{};
    int64_t offset = localtime_r(&seconds, &local) ? local.tm_gmtoff : 0;
    return (int64_t(now.tv_sec) + offset + kUnixEpochSeconds) * kUnitsPerSecond +
           now.tv_nsec / 1000000 * 10000;
}

bool ParseClockText(const char* text, int64_t* local_time) {
    const char* form = "dddd-dd-ddTdd:dd:dd";
    size_t n = std::strlen(text);
    if (n != 19 && n != 23) return false;
    for (size_t i = 0; i < n; ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        char expected = i < 19 ? form[i] : (i == 19 ? '.' : 'd');
        if (expected == 'd' ? !digit : text[i] != expected) return false;
    }
    auto field = [&](int at, int width) {
        int v = 0;
        for (int k = 0; k < width; ++k) v = v * 10 + (text[at + k] - '0');
        return v;
    };
    // The calendar fields taken as UTC give the local time's count without any zone.
    tm t{};
    t.tm_year = field(0, 4) - 1900;
    t.tm_mon = field(5, 2) - 1;
    t.tm_mday = field(8, 2);
    t.tm_hour = field(11, 2);
    t.tm_min = field(14, 2);
    t.tm_sec = field(17, 2);
    int ms = n > 19 ? field(20, 3) : 0;
    if (field(0, 4) < 1601 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59) return false;
    tm check = t;
    time_t seconds = timegm(&check);
    if (check.tm_mday != t.tm_mday || check.tm_mon != t.tm_mon) return false;
    *local_time = (int64_t(seconds) + kUnixEpochSeconds) * kUnitsPerSecond + ms * 10000;
    return true;
}

void PosixWriteStream(int32_t stream, const char* bytes, int32_t n) {
    int fd = stream == 2 ? STDERR_FILENO : STDOUT_FILENO;
    while (n > 0) {
        ssize_t written = write(fd, bytes, size_t(n));
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a closed stream loses the output, as a console without a window does
        }
        bytes += written;
        n -= int32_t(written);
    }
}

int32_t PosixReadInput(char* bytes, int32_t n) {
    while (true) {
        ssize_t got = read(STDIN_FILENO, bytes, size_t(n));
        if (got >= 0) return int32_t(got);
        if (errno != EINTR) return 0;  // a failing stream ends like an empty one
        // A quit signal interrupts the read; the pump sees it at the next check.
        if (QuitSignalled()) return -1;
    }
}
