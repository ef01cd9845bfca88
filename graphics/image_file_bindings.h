// icon_file and picture_file: icons and pictures loaded at the data files' read position and
// saved at their write position (the ICON and PIC expressions and the commands).
#pragma once

// Adds the bindings of icon_file and picture_file to the element binding table.
void RegisterImageFileBindings();
