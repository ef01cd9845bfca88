// The platform's objects made from an icon: the window icon that windows, icon buttons and
// icon controls show, and the two-colour cursor of the cursor areas. Each is made on first
// use from the icon's forms (graphics/icon_forms.h), cached in the icon (`window_icon`,
// `cursor`) and destroyed with it through ReleaseIconHandles.
#pragma once

struct Icon;

// The icon's window icon (the controls' platform makes it); null when the platform has none.
void* IconToWindowIcon(Icon* icon);
// The icon's cursor (the window's platform makes it); null: the arrow.
void* IconToCursor(Icon* icon);
