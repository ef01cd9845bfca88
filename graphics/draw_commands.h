// The drawing commands and the grab expressions of the language, bound to their elements.
#pragma once

// Binds draw_point … draw_picture, backdrop_picture, backdrop_icon and point_colour.
void RegisterDrawingBindings();
