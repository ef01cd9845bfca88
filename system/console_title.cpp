/*
 * Reduces a caption to its printable first line and hands it as UTF-8 to the current title output,
 * in console mode only.
 */
#include "system/console_title.h"

#include "platform/console_title.h"
#include "system/console.h"
#include "values/text/codepage.h"

namespace {

CaptionSource Source = nullptr;

}  // namespace

void SetCaptionSource(CaptionSource source) {
    Source = source;
}

void SetConsoleTitleFromCaption(const Text& caption) {
    if (ConsoleMode == 0) return;
    int32_t cut = caption.FindChar('\r');
    Text shown = cut < 0 ? caption : caption.Left(cut);
    // Control characters (C1 ones too) would act on the terminal instead of showing.
    char* bytes = shown.MutableBytes();
    // Filters in place: n never passes k, so no unread byte is overwritten.
    int32_t n = 0;
    for (int32_t k = 0; k < shown.Length(); ++k) {
        uint16_t c = CodePageToUnicode(uint8_t(bytes[k]));
        if (c >= 32 && !(c >= 127 && c < 160)) bytes[n++] = bytes[k];
    }
    shown.SetLength(n);
    Text utf8 = ToUtf8(shown);
    CurrentConsoleTitleOutput->set_title(utf8.Bytes(), utf8.Length());
}

void UpdateConsoleTitle() {
    if (ConsoleMode == 0) return;
    // With no source installed, set_title is still called, with an empty title.
    SetConsoleTitleFromCaption(Source != nullptr ? Source() : Text());
}
