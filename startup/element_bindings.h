// Every subsystem's element bindings, registered once before anything compiles.
#pragma once

// Registers the bindings of every subsystem (engine/bindings.h) with their handler facts and
// names; idempotent. Start-up calls it before compiling the program, and so does every test
// that compiles.
void RegisterElementBindings();
