/*
 * Makes the platform's window icon and cursor for an icon when first asked and keeps each in the
 * icon, so later calls return the same handle. Making either one also sets the hook that hands
 * both back to the platform.
 */
#include "display/icon_handles.h"

#include "graphics/icon_forms.h"
#include "graphics/media/icon.h"
#include "platform/controls.h"
#include "platform/platform.h"

namespace {

// Both handles go back to the platform that made them when the icon is freed.
void ReleasePlatformHandles(Icon* icon) {
    if (icon->window_icon != nullptr) {
        Controls().release_icon(icon->window_icon);
        icon->window_icon = nullptr;
    }
    if (icon->cursor != nullptr) {
        CurrentPlatform->window->release_cursor(icon->cursor);
        icon->cursor = nullptr;
    }
}

}  // namespace

void* IconToWindowIcon(Icon* icon) {
    if (icon->window_icon == nullptr) {
        WindowIconImage image;
        IconToWindowIconImage(icon, &image);
        // A null result is not remembered as a failure: the next call converts the icon and asks
        // the platform again.
        icon->window_icon = Controls().make_icon(image.argb);
        ReleaseIconHandles = ReleasePlatformHandles;
    }
    return icon->window_icon;
}

void* IconToCursor(Icon* icon) {
    if (icon->cursor == nullptr) {
        CursorPlanes planes;
        IconToCursorPlanes(icon, &planes);
        icon->cursor = CurrentPlatform->window->make_cursor(planes.and_plane, planes.xor_plane,
                                                            planes.hot_x, planes.hot_y);
        ReleaseIconHandles = ReleasePlatformHandles;
    }
    return icon->cursor;
}
