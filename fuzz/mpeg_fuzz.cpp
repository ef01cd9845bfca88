// The MPEG Layer-3 reader on arbitrary bytes (its frame header checks, the ID3v1 tag), and
// libmpg123 decoding what it accepted from the sound's bytes.
#include "fuzz/sound_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A RIFF start would take the WAV path, which wav_fuzz covers.
    if (size >= 4 && data[0] == 'R' && data[1] == 'I' && data[2] == 'F' && data[3] == 'F') {
        return 0;
    }
    ExerciseSound(data, size);
    return 0;
}
