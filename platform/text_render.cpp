/*
 * Holds the renderer pointer; unlike SetMidiSynth, its setter stores null unchanged.
 */
#include "platform/text_render.h"

const TextRenderer* CurrentTextRenderer = nullptr;

void SetTextRenderer(const TextRenderer* renderer) {
    CurrentTextRenderer = renderer;
}
