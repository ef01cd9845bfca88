/*
 * Holds the decoder pointer, null at start, so test it before use.
 */
#include "platform/sound_decoder.h"

const SoundDecoder* CurrentSoundDecoder = nullptr;
