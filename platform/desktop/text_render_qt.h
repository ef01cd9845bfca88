// The text renderer realised with Qt: glyphs rasterised without antialiasing into a
// monochrome image, faces resolved through fontconfig.
#pragma once

// Makes the Qt renderer the current text renderer. It works whether or not a Qt application
// object exists: when none does at the first text, it creates a QGuiApplication on Qt's
// offscreen platform (a run without a window renders the same pixels as one with it).
void InstallQtTextRenderer();
// The Qt renderer itself, for the run-time that installs it when it first draws text.
struct TextRenderer;
const TextRenderer* QtTextRenderer();

// The family fontconfig resolves a face name to ("Arial" gives "Liberation Sans" where the
// Liberation fonts stand in for it); for tests and goldens.
const char* ResolvedFontFamily(const char* face);
