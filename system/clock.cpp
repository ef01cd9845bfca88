#include "system/clock.h"

#include "engine/bindings.h"
#include "engine/exec.h"
#include "engine/number.h"
#include "platform/clock_setting.h"
#include "startup/base/process.h"
#include "values/time/time_number.h"

void SetLocalTime(int64_t local_file_time) {
    if (!Options.allow_set_clock) return;
    // The result is not looked at: a refused setting changes nothing and reports nothing.
    CurrentClockSetting()->set_local_time(local_file_time);
}

namespace {

void SetTimeNow(const ExecItem*) {  // time_now: sets the local time
    // Broken down and put together again: the setting takes calendar fields, so a time the
    // calendar cannot hold sets the fields the record kept.
    FetchCalendar();
    int64_t file_time;
    if (CalendarToFileTime(Calendar, &file_time)) SetLocalTime(file_time);
}

using enum Context;

// Setting the clock, one line: element, context, handler.
constexpr ElementBinding kClockBindings[] = {
    Bind(484, Cmd, SetTimeNow),  // time_now: set the local time
};

}  // namespace

void RegisterClockBindings() {
    RegisterBindings(kClockBindings);
}
