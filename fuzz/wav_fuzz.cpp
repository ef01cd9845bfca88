// The WAV reader on arbitrary bytes, and what follows a successful read: conversions, the
// writer, mixing, and libsndfile decoding compressed wave formats from the sound's bytes.
#include "fuzz/sound_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExerciseSound(data, size);
    return 0;
}
