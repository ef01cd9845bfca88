/*
 * Turns a text script of timed input into a table of lines for replay, and writes live input back
 * out in the same language. ReadInputScript loads a file and hands it to ParseInputScript, which
 * cuts it into lines; each line's tick and verb then become one or more ScriptLine entries, or the
 * script's seed and clock. The recording half keeps all its state in Rec, between OpenRecording
 * and StopRecording, and writes what differs from what a replay would already know. The halves
 * must agree on key names, escapes, number ranges and tick order, so a change to one verb usually
 * needs a matching change in the other.
 */
#include "display/input_script.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "display/input.h"
#include "display/main_window.h"
#include "display/run_loop.h"
#include "engine/elements.h"
#include "platform/controls.h"
#include "startup/base/memory.h"
#include "values/text/codepage.h"

namespace {

// ---- key names ----

// The key constants' names by code, taken from the element table once.
const char* KeyNames[256] = {};
// Set on the first lookup, so the element table is walked once however many keys are looked up.
bool KeyNamesBuilt = false;

// Fills KeyNames from the elements whose name starts with key_ and which are constants in a
// numeric context; other key_ elements, such as those that read the keyboard, are passed over.
void BuildKeyNames() {
    if (KeyNamesBuilt) return;
    KeyNamesBuilt = true;
    for (const ElementInfo& e : AllElements()) {
        if (std::strncmp(e.name, "key_", 4) != 0) continue;
        const ElementShape* shape = FindShape(e, Context::Num);
        if (shape == nullptr || shape->kind != ShapeKind::Constant) continue;
        int32_t code = int32_t(shape->value);
        // The first name found for a code wins and later duplicates are ignored, so a code is
        // written the same way each time. The stored pointer skips the four characters of key_ and
        // points into the element's own name, with no copy made.
        if (code > 0 && code < 256 && KeyNames[code] == nullptr) KeyNames[code] = e.name + 4;
    }
}

// ---- the parser ----

struct Parser {
    const char* p;    // the line's next character
    // The text is not ended by a null, so each read of p must be checked against end first.
    const char* end;  // the line's end
    // Stands before the line number in error messages; ReadInputScript passes the path here.
    const char* name;
    int32_t line;
    char* error;
    int32_t error_size;
};

// Formats the message as name:line: what into the caller's buffer and returns false, so that a
// parser function can leave with return Fail(...). The inner text is cut at 199 characters.
bool Fail(Parser* ps, const char* format, ...) {
    char what[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    std::snprintf(ps->error, size_t(ps->error_size), "%s:%d: %s", ps->name, ps->line, what);
    return false;
}

void SkipSpaces(Parser* ps) {
    while (ps->p < ps->end && (*ps->p == ' ' || *ps->p == '\t')) ++ps->p;
}

// Moves past spaces as a side effect, so after a false result p stands on the first character of
// the next argument. ParseLine relies on this when it looks at that character.
bool AtEnd(Parser* ps) {
    SkipSpaces(ps);
    return ps->p >= ps->end;
}

// The next word (up to a space); empty at the end of the line.
std::string_view Word(Parser* ps) {
    SkipSpaces(ps);
    const char* start = ps->p;
    while (ps->p < ps->end && *ps->p != ' ' && *ps->p != '\t') ++ps->p;
    return {start, size_t(ps->p - start)};
}

// Takes the word only if all of it is a decimal integer that fits 64 bits: 12 passes, while 12x,
// +12, an empty word and an overflowing number fail. The value may be written even on failure, as
// with 12x, so callers must test the result first.
bool ParseInteger(std::string_view w, int64_t* value) {
    if (w.empty()) return false;
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), *value);
    return ec == std::errc() && ptr == w.data() + w.size();
}

// The same whole-word rule as ParseInteger, for fractions: 10.5 passes and 10.5px fails.
// from_chars ignores the locale, so the decimal sign is a point everywhere.
bool ParseDecimal(std::string_view w, double* value) {
    if (w.empty()) return false;
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), *value);
    return ec == std::errc() && ptr == w.data() + w.size();
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted text: UTF-8 becomes code-page bytes; escapes give bytes as they stand. The bytes
// go to `out` (from the memory manager).
bool QuotedText(Parser* ps, char** out, int32_t* n) {
    SkipSpaces(ps);
    // On success the caller owns the bytes and must free them; on failure nothing is handed out.
    // The bytes carry no closing null, so the count has to travel with them.
    if (ps->p >= ps->end || *ps->p != '"') return Fail(ps, "expected a text in double quotes");
    ++ps->p;
    // The rest of the line bounds the result: escapes shrink, as \x41 takes four characters and
    // gives one byte. The size also counts on the conversion giving no more bytes than it reads.
    auto* bytes = static_cast<char*>(Allocate(int32_t(ps->end - ps->p) + 1));
    int32_t k = 0;
    const char* run = ps->p;  // start of the UTF-8 run not yet converted
    // Converts the plain characters since the last escape in one go, so a character of several
    // UTF-8 bytes is never split. Quote and backslash are ASCII and can't occur inside such a
    // character, which is why the scan may go byte by byte.
    auto flush = [&](const char* upto) {
        k += Utf8ToCodePage(run, int32_t(upto - run), bytes + k);
    };
    while (true) {
        if (ps->p >= ps->end) {
            Free(bytes);
            return Fail(ps, "the text has no closing double quote");
        }
        char c = *ps->p;
        if (c == '"') {
            flush(ps->p);
            ++ps->p;
            break;
        }
        if (c != '\\') {
            ++ps->p;
            continue;
        }
        // The run before the escape must go out first, or the escape's byte would land ahead of
        // it.
        flush(ps->p);
        if (ps->p + 1 >= ps->end) {
            Free(bytes);
            return Fail(ps, "the text ends in the middle of an escape");
        }
        char e = ps->p[1];
        ps->p += 2;
        switch (e) {
            case '"':
                bytes[k++] = '"';
                break;
            case '\\':
                bytes[k++] = '\\';
                break;
            case 'r':
                bytes[k++] = '\r';
                break;
            case 'n':
                bytes[k++] = '\n';
                break;
            case 't':
                bytes[k++] = '\t';
                break;
            case 'x': {
                // p already stands after the x; both digits are checked against the line's end
                // before they are read.
                int32_t hi = ps->p < ps->end ? HexDigit(ps->p[0]) : -1;
                int32_t lo = ps->p + 1 < ps->end ? HexDigit(ps->p[1]) : -1;
                if (hi < 0 || lo < 0) {
                    Free(bytes);
                    return Fail(ps, "\\x needs two hexadecimal digits");
                }
                // For \x4F this is 4 * 16 + 15 = 79. The byte skips the UTF-8 conversion, so a
                // script can name any code-page byte, zero included.
                bytes[k++] = char(hi * 16 + lo);
                ps->p += 2;
                break;
            }
            default:
                Free(bytes);
                return Fail(ps, "unknown escape '\\%c'", e);
        }
        // The next run starts after the escape, so the escape's own characters are never converted
        // as text.
        run = ps->p;
    }
    *out = bytes;
    *n = k;
    return true;
}

// A growing array, filled in script order; ParseInputScript hands it to the script once every line
// has parsed.
struct LineTable {
    ScriptLine* lines;
    int32_t count;
    int32_t capacity;
};

// Appends a cleared line and returns a pointer to it. The pointer holds only until the next
// AddLine, since growing may move the array.
ScriptLine* AddLine(LineTable* t, int64_t tick, ScriptVerb verb) {
    if (t->count == t->capacity) {
        // Capacity runs 0, 64, 128, 256 and so on, so that long scripts seldom need to move the
        // array.
        t->capacity = t->capacity == 0 ? 64 : t->capacity * 2;
        t->lines = static_cast<ScriptLine*>(
            Reallocate(t->lines, int32_t(size_t(t->capacity) * sizeof(ScriptLine))));
    }
    ScriptLine* line = &t->lines[t->count++];
    *line = ScriptLine{};
    line->tick = tick;
    line->verb = verb;
    // The tick is kept both in the line and in its event.
    line->event.tick = tick;
    return line;
}

// Copying the event overwrites the tick that AddLine set in it, so it is set once more.
void AddEvent(LineTable* t, int64_t tick, const PlatformEvent& e) {
    ScriptLine* line = AddLine(t, tick, ScriptVerb::kEvent);
    line->event = e;
    line->event.tick = tick;
}

bool KeyArgument(Parser* ps, int32_t* code) {
    std::string_view w = Word(ps);
    if (w.empty()) return Fail(ps, "expected a key");
    *code = KeyCodeOfName(w.data(), int32_t(w.size()));
    // KeyCodeOfName returns 0 for a name it doesn't know, and no key has that code.
    if (*code == 0) return Fail(ps, "unknown key '%.*s'", int(w.size()), w.data());
    return true;
}

// Sets left to false for the right button; any other word, or none, is an error.
bool ButtonArgument(Parser* ps, bool* left) {
    std::string_view w = Word(ps);
    if (w == "left") {
        *left = true;
    } else if (w == "right") {
        *left = false;
    } else {
        return Fail(ps, "expected left or right");
    }
    return true;
}

// The reverse of the path a real key takes: from a key code back to the virtual key and message
// data that the platform would deliver.
PlatformEvent KeyEvent(bool down, int32_t code) {
    int32_t vk = 0;
    int32_t data = 0;
    KeyEventForCode(code, &vk, &data);
    return MakeEvent(down ? PlatformEventKind::kKeyDown : PlatformEventKind::kKeyUp, vk, data);
}

// click W, type W "TEXT", select W "TEXT", close W: a user's action on the window or
// control the program got number W for. close 0 is the main window's close box.
bool ControlActionLine(Parser* ps, LineTable* t, int64_t tick, std::string_view verb) {
    int64_t number = 0;
    // Window numbers are stored in 32 bits, so larger ones are refused here instead of being cut
    // by the cast below.
    if (!ParseInteger(Word(ps), &number) || number < 0 || number > INT32_MAX) {
        return Fail(ps, "expected a window number 0 ... 2147483647");
    }
    if (verb == "close" && number == 0) {
        AddEvent(t, tick, MakeEvent(PlatformEventKind::kQuit));
        return true;
    }
    // The last case takes whatever is left, so a new verb let in by ParseLine needs its own case
    // here or it would act as close.
    ControlAction action = verb == "click"    ? ControlAction::kClick
                           : verb == "type"   ? ControlAction::kType
                           : verb == "select" ? ControlAction::kSelect
                                              : ControlAction::kClose;
    ScriptLine* line = AddLine(t, tick, ScriptVerb::kControl);
    line->number = int32_t(number);
    line->index = int32_t(action);
    // Click and close carry an empty text rather than a null pointer.
    line->text = "";
    if (action == ControlAction::kType || action == ControlAction::kSelect) {
        char* bytes = nullptr;
        int32_t n = 0;
        // The line is already in the table at this point. That does no harm on failure, because
        // ParseInputScript then drops the whole table.
        if (!QuotedText(ps, &bytes, &n)) return false;
        // The widgets hold UTF-8, as the platform's do.
        auto* utf8 = static_cast<char*>(Allocate(n * kMaxUtf8BytesPerChar + 1));
        int32_t length = CodePageToUtf8(bytes, n, utf8);
        utf8[length] = 0;
        Free(bytes);
        line->text = utf8;
        line->text_bytes = length;
    }
    return true;
}

// Parses one line that is neither blank nor a comment, and checks that nothing follows its
// arguments. Lines may be added before an error is found, so a false result must end the whole
// parse.
bool ParseLine(Parser* ps, LineTable* t, InputScript* script, int64_t* last_tick) {
    std::string_view tick_word = Word(ps);
    int64_t tick = 0;
    if (!ParseInteger(tick_word, &tick) || tick < 0) {
        return Fail(ps, "expected a tick (a whole number from 0) at the start of the line");
    }
    // Equal ticks are allowed and keep their script order. The table is therefore sorted by tick
    // without a sort.
    if (tick < *last_tick) {
        return Fail(ps, "tick %lld comes after tick %lld: ticks never decrease", (long long)tick,
                    (long long)*last_tick);
    }
    *last_tick = tick;
    std::string_view verb = Word(ps);
    using Kind = PlatformEventKind;
    if (verb == "down" || verb == "up" || verb == "key") {
        int32_t code = 0;
        if (!KeyArgument(ps, &code)) return false;
        // The two tests cover three verbs: down adds the press, up adds the release, and key adds
        // both in that order within one tick.
        if (verb != "up") AddEvent(t, tick, KeyEvent(true, code));
        if (verb != "down") AddEvent(t, tick, KeyEvent(false, code));
    } else if (verb == "text") {
        char* bytes = nullptr;
        int32_t n = 0;
        if (!QuotedText(ps, &bytes, &n)) return false;
        // One character event for each code-page byte. The cast to uint8_t keeps bytes from 128 up
        // positive: 0xE9 becomes 233, not -23.
        for (int32_t k = 0; k < n; ++k)
            AddEvent(t, tick, MakeEvent(Kind::kChar, uint8_t(bytes[k])));
        Free(bytes);
    } else if (verb == "move") {
        double x = 0;
        double y = 0;
        std::string_view wx = Word(ps);
        std::string_view wy = Word(ps);
        if (!ParseDecimal(wx, &x) || !ParseDecimal(wy, &y)) {
            return Fail(ps, "expected the pointer's frame pixel: move X Y");
        }
        PlatformEvent e = MakeEvent(Kind::kMouseMove);
        e.x = x;
        e.y = y;
        AddEvent(t, tick, e);
    } else if ((verb == "click" || verb == "type" || verb == "select" || verb == "close") &&
               !AtEnd(ps) && *ps->p >= '0' && *ps->p <= '9') {
        // A digit after the verb means a window number, so click 3 comes here while click left
        // goes on to the mouse branch, and close without a number goes on to the main window's
        // close.
        if (!ControlActionLine(ps, t, tick, verb)) return false;
    } else if (verb == "type" || verb == "select") {
        // These two verbs have no form without a number, unlike click and close, so this branch
        // gives a message that shows the right form.
        return Fail(ps, "expected a window number: %.*s W \"TEXT\"", int(verb.size()), verb.data());
    } else if (verb == "press" || verb == "release" || verb == "click" || verb == "dclick") {
        bool left = true;
        if (!ButtonArgument(ps, &left)) return false;
        Kind down = left ? Kind::kLeftDown : Kind::kRightDown;
        Kind up = left ? Kind::kLeftUp : Kind::kRightUp;
        Kind twice = left ? Kind::kLeftDouble : Kind::kRightDouble;
        // The tests build the sequence: press gives down, release gives up, click gives down and
        // up, and dclick gives down, up, double, up. RecordEvent depends on this expansion when it
        // folds a double click into one line.
        if (verb != "release") AddEvent(t, tick, MakeEvent(down));
        if (verb != "press") AddEvent(t, tick, MakeEvent(up));
        if (verb == "dclick") {
            AddEvent(t, tick, MakeEvent(twice));
            AddEvent(t, tick, MakeEvent(up));
        }
    } else if (verb == "joy") {
        int64_t n = 0;
        if (!ParseInteger(Word(ps), &n) || n < 0 || n > 3) {
            return Fail(ps, "expected a joystick number 0 ... 3");
        }
        std::string_view what = Word(ps);
        if (what == "x" || what == "y" || what == "z") {
            int64_t p = 0;
            // The raw range of a signed 16-bit reading; RecordJoystick writes the position in the
            // same raw form.
            if (!ParseInteger(Word(ps), &p) || p < -32768 || p > 32767) {
                return Fail(ps, "expected an axis reading -32768 ... 32767");
            }
            ScriptLine* line = AddLine(t, tick, ScriptVerb::kJoyAxis);
            line->number = int32_t(n);
            line->index = what == "x" ? 0 : what == "y" ? 1 : 2;
            line->value = int32_t(p);
        } else if (what == "button") {
            int64_t k = 0;
            if (!ParseInteger(Word(ps), &k) || k < 1 || k > 4) {
                return Fail(ps, "expected a button number 1 ... 4");
            }
            std::string_view state = Word(ps);
            if (state != "down" && state != "up") return Fail(ps, "expected down or up");
            ScriptLine* line = AddLine(t, tick, ScriptVerb::kJoyButton);
            line->number = int32_t(n);
            // Scripts count buttons from 1 and the table from 0, so button 4 is stored as index 3.
            line->index = int32_t(k - 1);
            line->value = state == "down" ? 1 : 0;
        } else {
            return Fail(ps, "expected x, y, z or button after the joystick number");
        }
    } else if (verb == "lock") {
        std::string_view which = Word(ps);
        int32_t vk = which == "num"      ? kVkNumLock
                     : which == "caps"   ? kVkCapital
                     : which == "scroll" ? kVkScroll
                     : which == "insert" ? kVkInsert
                                         : 0;
        // Zero stands for a word that matched none of the four names.
        if (vk == 0) return Fail(ps, "expected num, caps, scroll or insert");
        std::string_view state = Word(ps);
        if (state != "on" && state != "off") return Fail(ps, "expected on or off");
        ScriptLine* line = AddLine(t, tick, ScriptVerb::kLock);
        line->index = vk;
        line->value = state == "on" ? 1 : 0;
    } else if (verb == "focus") {
        AddEvent(t, tick, MakeEvent(Kind::kFocus));
    } else if (verb == "close") {
        AddEvent(t, tick, MakeEvent(Kind::kQuit));
    } else if (verb == "answer") {
        SkipSpaces(ps);
        // The quote alone tells a text answer from a button number or cancel, so an answer text of
        // 3 must be written "3" in quotes.
        if (ps->p < ps->end && *ps->p == '"') {
            char* bytes = nullptr;
            int32_t n = 0;
            if (!QuotedText(ps, &bytes, &n)) return false;
            // The dialogs answer in UTF-8.
            auto* utf8 = static_cast<char*>(Allocate(n * kMaxUtf8BytesPerChar + 1));
            int32_t length = CodePageToUtf8(bytes, n, utf8);
            Free(bytes);
            ScriptLine* line = AddLine(t, tick, ScriptVerb::kAnswerText);
            line->text = utf8;
            line->text_bytes = length;
        } else {
            std::string_view w = Word(ps);
            int64_t button = 0;
            if (w == "cancel") {
                AddLine(t, tick, ScriptVerb::kAnswerCancel);
            } else if (ParseInteger(w, &button) && button >= 1 && button <= 7) {
                AddLine(t, tick, ScriptVerb::kAnswerNumber)->value = int32_t(button);
            } else {
                return Fail(ps, "expected a button 1 ... 7, a text in double quotes or cancel");
            }
        }
    } else if (verb == "seed" || verb == "clock") {
        // Seed and clock set up the run as a whole. They go into the script's own fields and add
        // no line to the table; if one is given twice, the last one counts.
        if (tick != 0) return Fail(ps, "%.*s belongs to tick 0", int(verb.size()), verb.data());
        std::string_view w = Word(ps);
        if (verb == "seed") {
            int64_t seed = 0;
            if (!ParseInteger(w, &seed) || seed < 0 || seed > int64_t(UINT32_MAX)) {
                return Fail(ps, "expected a seed 0 ... 4294967295");
            }
            script->seed_given = true;
            script->seed = uint32_t(seed);
        } else {
            char time[32];
            std::snprintf(time, sizeof time, "%.*s", int(w.size()), w.data());
            // ParseClockText gets a copy closed by a null, as the word itself has none. A word of
            // 32 characters or more was cut by the copy, so its length is tested before the copy
            // is parsed.
            if (w.size() >= sizeof time || !ParseClockText(time, &script->clock_start)) {
                return Fail(ps, "expected a time YYYY-MM-DDTHH:MM:SS[.mmm]");
            }
            script->clock_given = true;
        }
    } else if (verb.empty()) {
        return Fail(ps, "expected a verb after the tick");
    } else {
        return Fail(ps, "unknown verb '%.*s'", int(verb.size()), verb.data());
    }
    // Extra words are an error rather than ignored, so that a mistyped line doesn't replay as
    // something else.
    if (!AtEnd(ps))
        return Fail(ps, "unexpected '%.*s' after the line's arguments", int(ps->end - ps->p),
                    ps->p);
    return true;
}

}  // namespace

// Turns a key's name, or # and a number, into its code, and gives 0 if there is none. #65 gives
// 65, while #0, #256 and #6x give 0. Names must match in full and in case; name need not end in a
// null.
int32_t KeyCodeOfName(const char* name, int32_t n) {
    if (n >= 2 && name[0] == '#') {
        int64_t code = 0;
        if (!ParseInteger({name + 1, size_t(n - 1)}, &code) || code < 1 || code > 255) return 0;
        return int32_t(code);
    }
    BuildKeyNames();
    for (int32_t code = 1; code < 256; ++code) {
        const char* key = KeyNames[code];
        if (key != nullptr && std::strlen(key) == size_t(n) &&
            std::memcmp(key, name, size_t(n)) == 0) {
            return code;
        }
    }
    return 0;
}

// The counterpart of KeyCodeOfName, used for recording: a code without a name is written as # and
// its number, such as #200, which the parser reads back as 200.
void KeyNameOfCode(int32_t code, char* out, int32_t out_size) {
    BuildKeyNames();
    if (code > 0 && code < 256 && KeyNames[code] != nullptr) {
        std::snprintf(out, size_t(out_size), "%s", KeyNames[code]);
    } else {
        std::snprintf(out, size_t(out_size), "#%d", int(code));
    }
}

// Parses n bytes of script text. The seed and clock are stored while parsing, so after a false
// result the script may already hold them, but it has no lines. An empty text is a valid script
// with no lines.
bool ParseInputScript(const char* text, int32_t n, const char* name, InputScript* script,
                      char* error, int32_t error_size) {
    *script = InputScript{};
    LineTable table = {nullptr, 0, 0};
    int64_t last_tick = 0;
    const char* end = text + n;
    int32_t line_number = 0;
    for (const char* line = text; line < end;) {
        const char* line_end =
            static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        // The last line may lack its newline.
        if (line_end == nullptr) line_end = end;
        // Blank lines and comments count too, so that messages give the number an editor shows.
        ++line_number;
        const char* stop = line_end;
        // Accepts files with CR LF line ends; the CR would otherwise stick to the line's last
        // word.
        if (stop > line && stop[-1] == '\r') --stop;
        Parser ps = {line, stop, name, line_number, error, error_size};
        SkipSpaces(&ps);
        // A # starts a comment only as the line's first character after spaces. Elsewhere it
        // belongs to a word, as in down #65.
        if (ps.p < ps.end && *ps.p != '#' && !ParseLine(&ps, &table, script, &last_tick)) {
            Free(table.lines);
            return false;
        }
        line = line_end + 1;
    }
    script->lines = table.lines;
    script->count = table.count;
    return true;
}

// Reads the whole file in binary mode, since the parser deals with both kinds of line end itself.
bool ReadInputScript(const char* path, InputScript* script, char* error, int32_t error_size) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::snprintf(error, size_t(error_size), "%s: %s", path, std::strerror(errno));
        return false;
    }
    int32_t capacity = 4096;
    int32_t n = 0;
    auto* bytes = static_cast<char*>(Allocate(capacity));
    while (true) {
        if (n == capacity) {
            // The buffer doubles from 4096 up to 2^30 bytes. One more doubling would overflow
            // int32_t, so a file that fills 2^30 bytes is refused.
            if (capacity > (1 << 29)) {
                std::fclose(file);
                Free(bytes);
                std::snprintf(error, size_t(error_size), "%s: the file is too large", path);
                return false;
            }
            capacity *= 2;
            bytes = static_cast<char*>(Reallocate(bytes, capacity));
        }
        size_t got = std::fread(bytes + n, 1, size_t(capacity - n), file);
        if (got == 0) break;
        n += int32_t(got);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the file is closed.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        Free(bytes);
        std::snprintf(error, size_t(error_size), "%s: cannot be read", path);
        return false;
    }
    bool ok = ParseInputScript(bytes, n, path, script, error, error_size);
    // The buffer may go now, because the script's texts are separate allocations or constants and
    // don't point into it.
    Free(bytes);
    return ok;
}

// ---- recording ----

namespace {

// All that recording remembers between events. A null out means that no recording is open.
struct Recorder {
    FILE* out;
    // The highest tick used so far; LineTick never lets a later line go below it.
    int64_t last_tick;
    double pointer_x;  // the last written pointer, frame pixels
    double pointer_y;
    bool pointer_written;
    bool swallow_release[2];  // left, right: the release a written dclick already holds
    // What a replay's keyboard would know: its lock states and the lock keys it holds.
    bool locks[kLockCount];
    // Tells a first press from the repeats that the system sends while a key is held, since a
    // repeat must not toggle the lock again.
    uint8_t lock_key_held[kLockCount];
    // Lock-key presses written in the current tick: a lock line of that tick comes into
    // force before them in a replay.
    int64_t toggles_tick;
    // 1 after an odd number of presses in the tick, 0 after an even number, as two presses cancel
    // out.
    uint8_t toggled[kLockCount];
    bool joystick_present[kJoysticks];
    PlatformJoystick joystick[kJoysticks];
    int64_t event_tick;  // the tick of the last event written; -1 before the first
    // A press and release of one button written last, in one tick, held back: a double
    // click that follows in that tick turns them into one dclick line.
    char pending[2][48];
    // 0 for nothing held back, 1 for a press, 2 for a press and its release.
    int32_t pending_lines;
    int64_t pending_tick;
    int32_t pending_button;
};
Recorder Rec = {};

// The lock's index in the arrays of Rec, or -1 for a key that is no lock key.
int32_t LockIndex(int32_t vk) {
    for (int32_t k = 0; k < kLockCount; ++k)
        if (kLockVirtualKeys[k] == vk) return k;
    return -1;
}

// Gives the tick to write and notes it. An event stamped 7 after a line of tick 9 is written as 9,
// because the parser refuses falling ticks. A new tick also clears the toggles counted for the old
// one.
int64_t LineTick(int64_t tick) {
    if (tick < Rec.last_tick) tick = Rec.last_tick;
    Rec.last_tick = tick;
    if (tick != Rec.toggles_tick) {
        Rec.toggles_tick = tick;
        std::memset(Rec.toggled, 0, sizeof Rec.toggled);
    }
    return tick;
}

// Must run before any other line is written, or the held-back press and release would come after
// input that followed them.
void FlushPending() {
    for (int32_t k = 0; k < Rec.pending_lines; ++k) std::fputs(Rec.pending[k], Rec.out);
    Rec.pending_lines = 0;
}

// The way out for nearly every recorded line. It does nothing when no recording is open, so
// callers need their own test only if they touch other state or do work first.
void WriteLine(int64_t tick, const char* format, ...) {
    if (Rec.out == nullptr) return;
    FlushPending();
    std::fprintf(Rec.out, "%lld ", (long long)LineTick(tick));
    va_list args;
    va_start(args, format);
    std::vfprintf(Rec.out, format, args);
    va_end(args);
    std::fputc('\n', Rec.out);
}

// A text in double quotes: printable bytes as UTF-8, the others escaped.
void WriteQuoted(const char* bytes, int32_t n, char* out, int32_t out_size) {
    int32_t k = 0;
    out[k++] = '"';
    // The margin of 8 leaves room for the longest piece one byte can give, plus the closing quote
    // and the null. Text that doesn't fit is cut between bytes, never inside an escape.
    for (int32_t i = 0; i < n && k < out_size - 8; ++i) {
        uint8_t c = uint8_t(bytes[i]);
        if (c == '"' || c == '\\') {
            out[k++] = '\\';
            out[k++] = char(c);
        } else if (c == '\r') {
            out[k++] = '\\', out[k++] = 'r';
        } else if (c == '\n') {
            out[k++] = '\\', out[k++] = 'n';
        } else if (c == '\t') {
            out[k++] = '\\', out[k++] = 't';
        } else if (c < 32 || c == 127) {
            // Byte 1 becomes \x01: always two digits, as QuotedText demands.
            k += std::snprintf(out + k, size_t(out_size - k), "\\x%02X", c);
        } else {
            char b = char(c);
            k += CodePageToUtf8(&b, 1, out + k);
        }
    }
    out[k++] = '"';
    out[k] = 0;
}

void FormatNumber(double v, char* out, int32_t out_size) {
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, so the replayed pointer lands exactly where it was. One character is kept for the
    // null.
    auto [end, ec] = std::to_chars(out, out + out_size - 1, v);
    *end = 0;
}

// Writes the pointer in frame pixels, so that a replay doesn't depend on the window's zoom or
// offset: window x 110 with offset 10 and zoom 2 gives 50. An unchanged position writes nothing,
// which also leaves a held-back click in place.
void WritePointer(const PlatformEvent& e) {
    const MainWindowState& w = MainWindow;
    double x = (e.x - w.offset_x) / w.zoom;
    double y = (e.y - w.offset_y) / w.zoom;
    if (Rec.pointer_written && x == Rec.pointer_x && y == Rec.pointer_y) return;
    Rec.pointer_written = true;
    Rec.pointer_x = x;
    Rec.pointer_y = y;
    char sx[40];
    char sy[40];
    FormatNumber(x, sx, sizeof sx);
    FormatNumber(y, sy, sizeof sy);
    WriteLine(e.tick, "move %s %s", sx, sy);
}

}  // namespace

bool OpenRecording(const char* path, char* error, int32_t error_size) {
    // Closes an earlier recording first. It stays closed even if the new file can't be created.
    StopRecording();
    FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        std::snprintf(error, size_t(error_size), "%s: cannot create the recording: %s", path,
                      std::strerror(errno));
        return false;
    }
    // A line at a time, so that a run that ends badly leaves its events behind.
    std::setvbuf(out, nullptr, _IOLBF, 0);
    // Clears the state of the earlier recording, such as its ticks, pointer and joysticks, so the
    // first readings are written in full.
    Rec = {};
    Rec.out = out;
    Rec.event_tick = -1;
    return true;
}

// Writes the lines that belong to tick 0. It has to run before input of a later tick is recorded,
// since the parser takes seed and clock at tick 0 alone.
void BeginRecording(uint32_t seed, int64_t clock_start) {
    FILE* out = Rec.out;
    if (out == nullptr) return;
    std::fprintf(out, "# wexel input, recorded\n0 seed %u\n", seed);
    // The local time back to its calendar form.
    int64_t seconds = clock_start / 10000000 - 11644473600;
    time_t t = time_t(seconds);
    tm f{};
    gmtime_r(&t, &f);
    std::fprintf(out, "0 clock %04d-%02d-%02dT%02d:%02d:%02d.%03d\n", f.tm_year + 1900,
                 f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                 int(clock_start / 10000 % 1000));
}

bool Recording() {
    return Rec.out != nullptr;
}

// Writes one platform event as the script line that would bring it about again. Kinds that the
// script language has no verb for are left out.
void RecordEvent(const PlatformEvent& e) {
    if (Rec.out == nullptr) return;
    using Kind = PlatformEventKind;
    char name[32];
    switch (e.kind) {
        case Kind::kKeyDown:
        case Kind::kSysKeyDown:
        case Kind::kKeyUp:
        case Kind::kSysKeyUp: {
            bool down = e.kind == Kind::kKeyDown || e.kind == Kind::kSysKeyDown;
            // The name comes from the translated key code, while the lock test below uses the
            // virtual key itself.
            KeyNameOfCode(TranslateKey(e.code, e.data), name, sizeof name);
            WriteLine(e.tick, "%s %s", down ? "down" : "up", name);
            int32_t lock = LockIndex(e.code);
            if (lock >= 0) {
                // A replay's keyboard toggles the lock when the key goes down.
                if (down && Rec.lock_key_held[lock] == 0) {
                    Rec.locks[lock] = !Rec.locks[lock];
                    Rec.toggled[lock] ^= 1;
                }
                Rec.lock_key_held[lock] = down ? 1 : 0;
            }
            break;
        }
        case Kind::kChar: {
            char c = char(e.code);
            char quoted[16];
            WriteQuoted(&c, 1, quoted, sizeof quoted);
            WriteLine(e.tick, "text %s", quoted);
            break;
        }
        case Kind::kMouseMove:
            WritePointer(e);
            break;
        case Kind::kLeftDown:
        case Kind::kRightDown:
        case Kind::kLeftUp:
        case Kind::kRightUp:
        case Kind::kLeftDouble:
        case Kind::kRightDouble: {
            // The pointer goes first, so that the replayed button acts at the right place. If it
            // moved since a held-back press, its line flushes that press, and the click can no
            // longer be folded into a dclick.
            WritePointer(e);
            bool left =
                e.kind == Kind::kLeftDown || e.kind == Kind::kLeftUp || e.kind == Kind::kLeftDouble;
            const char* button = left ? "left" : "right";
            int32_t b = left ? 0 : 1;
            // Held-back lines are formatted here and bypass WriteLine, so the tick is raised to
            // the last written one by hand.
            int64_t tick = e.tick < Rec.last_tick ? Rec.last_tick : e.tick;
            if (e.kind == Kind::kLeftDown || e.kind == Kind::kRightDown) {
                FlushPending();
                // Notes the tick now, although the press is written later, so that nothing in
                // between can get a lower one.
                LineTick(tick);
                std::snprintf(Rec.pending[0], sizeof Rec.pending[0], "%lld press %s\n",
                              (long long)tick, button);
                Rec.pending_lines = 1;
                Rec.pending_tick = tick;
                Rec.pending_button = b;
            } else if (e.kind == Kind::kLeftUp || e.kind == Kind::kRightUp) {
                // The replay's dclick already ends with a release, so writing this one would
                // release the button twice.
                if (Rec.swallow_release[b]) {
                    Rec.swallow_release[b] = false;
                } else if (Rec.pending_lines == 1 && Rec.pending_tick == tick &&
                           Rec.pending_button == b) {
                    std::snprintf(Rec.pending[1], sizeof Rec.pending[1], "%lld release %s\n",
                                  (long long)tick, button);
                    Rec.pending_lines = 2;
                } else {
                    WriteLine(tick, "release %s", button);
                }
            } else {
                // The system's second press of a double click. A press and release of the
                // same tick before it are the dclick's; otherwise the replay's dclick brings
                // one press and release more. The release that follows belongs to it.
                if (Rec.pending_lines == 2 && Rec.pending_tick == tick && Rec.pending_button == b) {
                    Rec.pending_lines = 0;
                }
                WriteLine(tick, "dclick %s", button);
                Rec.swallow_release[b] = true;
            }
            break;
        }
        case Kind::kFocus:
            // A replay's window takes the focus it asks for by itself.
            if (e.code == kFocusRequested) return;
            WriteLine(e.tick, "focus");
            break;
        case Kind::kQuit:
            // A close request may come without a tick, marked by a negative one; it is then placed
            // in the next tick.
            WriteLine(e.tick < 0 ? ElapsedTicks + 1 : e.tick, "close");
            break;
        default:
            return;
    }
    // RecordLockRead puts its line at this tick, so that a lock read while an event is handled
    // takes effect along with that event.
    Rec.event_tick = e.tick;
}

// Writes the text that a key event carries as one line; the parser turns it back into one
// character event per byte.
void RecordTypedText(const PlatformEvent& key_event) {
    if (Rec.out == nullptr) return;
    char quoted[64];
    WriteQuoted(key_event.text, key_event.text_bytes, quoted, sizeof quoted);
    WriteLine(key_event.tick, "text %s", quoted);
}

// Called with a lock state the program has read. A line is written only if the state differs from
// what a replay's keyboard would hold, as when the lock was switched outside the program.
void RecordLockRead(int32_t virtual_key, bool on) {
    int32_t lock = LockIndex(virtual_key);
    if (Rec.out == nullptr || lock < 0 || Rec.locks[lock] == on) return;
    static const char* const kNames[kLockCount] = {"num", "caps", "scroll", "insert"};
    // Must come before toggled is read, since a new tick clears it.
    int64_t tick = LineTick(Rec.event_tick >= 0 ? Rec.event_tick : ElapsedTicks);
    // In a replay the line takes effect before the lock presses of its tick toggle it.
    bool before = on != (Rec.toggled[lock] != 0);
    WriteLine(tick, "lock %s %s", kNames[lock], before ? "on" : "off");
    Rec.locks[lock] = on;
}

// Writes no line, because a replayed program sets the lock itself. The state is noted so that the
// next RecordLockRead doesn't take it for a change from outside.
void RecordLockSet(int32_t virtual_key, bool on) {
    int32_t lock = LockIndex(virtual_key);
    if (lock >= 0) Rec.locks[lock] = on;
}

// Writes the changes since the last reading, as a replay keeps the earlier values. An absent
// joystick writes nothing and leaves the last reading as it was.
void RecordJoystick(int32_t n, bool present, const PlatformJoystick& reading) {
    if (Rec.out == nullptr || n < 0 || n >= kJoysticks || !present) return;
    static const char kAxes[kJoystickAxes] = {'x', 'y', 'z'};
    bool first = !Rec.joystick_present[n];
    PlatformJoystick& last = Rec.joystick[n];
    for (int32_t a = 0; a < kJoystickAxes; ++a) {
        // The first reading gives every axis, since there is no earlier one to compare with.
        if (first || reading.position[a] != last.position[a]) {
            WriteLine(ElapsedTicks, "joy %d %c %d", int(n), kAxes[a], int(reading.position[a]));
        }
    }
    for (int32_t b = 0; b < kJoystickButtons; ++b) {
        uint32_t bit = 1u << b;
        // On the first reading only held buttons are written; later, XOR finds those that changed.
        // If the buttons go from binary 01 to 11, bit 1 differs and button 2 down is written.
        if ((first && (reading.buttons & bit) != 0) ||
            (!first && ((reading.buttons ^ last.buttons) & bit) != 0)) {
            WriteLine(ElapsedTicks, "joy %d button %d %s", int(n), int(b + 1),
                      (reading.buttons & bit) != 0 ? "down" : "up");
        }
    }
    Rec.joystick_present[n] = true;
    last = reading;
}

void RecordAnswerNumber(int32_t button) {
    WriteLine(ElapsedTicks, "answer %d", int(button));
}

void RecordAnswerText(const char* bytes, int32_t n) {
    if (Rec.out == nullptr) return;
    // A byte takes at most four characters, as in \x01, and the 8 more match the margin in
    // WriteQuoted, so no answer is cut. With two such bytes the size is 16 and the text takes 10
    // characters with its quotes.
    int32_t size = n * 4 + 8;
    auto* quoted = static_cast<char*>(Allocate(size));
    WriteQuoted(bytes, n, quoted, size);
    WriteLine(ElapsedTicks, "answer %s", quoted);
    Free(quoted);
}

void RecordAnswerCancel() {
    WriteLine(ElapsedTicks, "answer cancel");
}

// Writes a user's action on a numbered window or control. The text is null for verbs that take
// none; an empty text is still written, as "".
void RecordControlAction(const char* verb, int32_t number, const char* text) {
    if (Rec.out == nullptr) return;
    // The action came with the input of the next tick, before that tick's timer event.
    int64_t tick = ElapsedTicks + 1;
    if (text == nullptr) {
        WriteLine(tick, "%s %d", verb, int(number));
        return;
    }
    int32_t n = int32_t(std::strlen(text));
    auto* bytes = static_cast<char*>(Allocate(n + 1));
    // The widget's UTF-8 goes to the code page first because WriteQuoted takes code-page bytes and
    // turns them into UTF-8 itself.
    int32_t length = Utf8ToCodePage(text, n, bytes);
    int32_t size = length * 4 + 8;
    auto* quoted = static_cast<char*>(Allocate(size));
    WriteQuoted(bytes, length, quoted, size);
    WriteLine(tick, "%s %d %s", verb, int(number), quoted);
    Free(quoted);
    Free(bytes);
}

// May be called with no recording open. A press or click still held back is written before the
// file closes, or the last click of a run would be lost.
void StopRecording() {
    if (Rec.out != nullptr) {
        FlushPending();
        std::fclose(Rec.out);
    }
    Rec.out = nullptr;
}
