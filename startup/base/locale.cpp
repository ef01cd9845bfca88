/*
 * Loads the environment's locale on first need, so that nl_langinfo reports the user's character
 * set.
 */
#include "startup/base/locale.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstring>

namespace {

bool LocaleSet = false;

}  // namespace

void SetUserLocale() {
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_COLLATE, "");
    // Set even when setlocale fails, which leaves the previous locale in place, so
    // EnsureUserLocale does not retry.
    LocaleSet = true;
}

void EnsureUserLocale() {
    if (!LocaleSet) SetUserLocale();
}

const char* TerminalCharacterSet() {
    EnsureUserLocale();
    const char* name = nl_langinfo(CODESET);
    if (name == nullptr || *name == '\0' || std::strcmp(name, "ANSI_X3.4-1968") == 0 ||
        strcasecmp(name, "ASCII") == 0) {
        return "UTF-8";
    }
    return name;
}
