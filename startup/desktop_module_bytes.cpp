// The desktop realisation's module (built as a shared module, stripped of what dynamic
// linking does not need), carried in the run-time's read-only data: one executable file
// holds everything, so a packed program needs nothing beside it. WEXEL_DESKTOP_MODULE_FILE names
// the file the build made.
#ifndef WEXEL_DESKTOP_MODULE_FILE
#error "WEXEL_DESKTOP_MODULE_FILE must name the desktop module"
#endif

asm(".pushsection .rodata\n"
    ".balign 64\n"
    ".globl WexelDesktopModuleBytes\n"
    ".hidden WexelDesktopModuleBytes\n"
    "WexelDesktopModuleBytes:\n"
    ".incbin \"" WEXEL_DESKTOP_MODULE_FILE
    "\"\n"
    ".globl WexelDesktopModuleBytesEnd\n"
    ".hidden WexelDesktopModuleBytesEnd\n"
    "WexelDesktopModuleBytesEnd:\n"
    ".popsection\n");
