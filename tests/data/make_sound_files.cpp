// Writes the compressed sound files the desktop tests decode: half a second of a 440 Hz
// sine at 22050 Hz, mono, as MPEG Layer-3, IMA ADPCM and MS ADPCM. Built by hand:
//   g++ make_sound_files.cpp $(pkg-config --cflags --libs sndfile) && ./a.out
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main() {
    const int rate = 22050, frames = rate / 2;
    std::vector<short> tone(frames);
    for (int i = 0; i < frames; ++i) tone[i] = short(16000 * std::sin(2 * M_PI * 440 * i / rate));
    struct Out {
        const char* name;
        int format;
    } outs[] = {
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"tone_ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
        {"tone_ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
    };
    for (const Out& o : outs) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = o.format;
        SNDFILE* f = sf_open(o.name, SFM_WRITE, &info);
        if (f == nullptr) {
            std::fprintf(stderr, "%s: %s\n", o.name, sf_strerror(nullptr));
            return 1;
        }
        sf_writef_short(f, tone.data(), frames);
        sf_close(f);
    }
    return 0;
}
