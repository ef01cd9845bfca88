// The whole run-time with its desktop realisations: a headless run that plays a tone, a WAV
// sound and MIDI music writes all three into its --audio capture, and the same run twice
// writes the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string TempDir() {
    const char* dir = std::getenv("WEXEL_TEST_TMP");
    std::string d = std::string(dir != nullptr ? dir : "/tmp") + "/music_capture";
    mkdir(d.substr(0, d.rfind('/')).c_str(), 0755);
    mkdir(d.c_str(), 0755);
    return d;
}

int Shell(const std::string& command) {
    return std::system((command + " 2>&1").c_str());
}

// The loudest sample of a captured 16-bit stereo 22050 Hz WAV between two times.
int32_t Peak(const Bytes& wav, double from_s, double to_s) {
    const size_t header = 44;
    size_t first = header + size_t(from_s * 22050) * 4;
    size_t last = std::min(wav.size(), header + size_t(to_s * 22050) * 4);
    int32_t peak = 0;
    for (size_t k = first; k + 1 < last; k += 2) {
        int16_t v = int16_t(wav[k] | wav[k + 1] << 8);
        peak = std::max(peak, std::abs(int32_t(v)));
    }
    return peak;
}

TEST(MusicCapture, AToneAWavSoundAndMusicAreAllInTheCaptureTheSameEachRun) {
    std::string dir = TempDir();
    std::string media = std::string(WEXEL_SOURCE_DIR) + "/examples/media/";
    {
        std::ofstream program(dir + "/all.wxs");
        program << "(program \"All\"\n"
                   "  (media (sound step (wav \""
                << media << "step.wav\")) (music tune (midi \"" << media
                << "tune.mid\")))\n"
                   "  (globals (sound s step) (music melody tune))\n"
                   "  (main (body\n"
                   "    (sound_play (sound (sound_tone (frequency 440) (duration 0.5))))\n"
                   "    (wait 0.7)\n"
                   "    (sound_play (sound s))\n"
                   "    (wait 0.5)\n"
                   "    (music_play melody)\n"
                   "    (wait 3))))\n";
    }
    ASSERT_EQ(
        Shell(std::string(WEXEL_TOOL_BINARY) + " asm -o " + dir + "/all.wxl " + dir + "/all.wxs"),
        0);
    for (const char* out : {"/one.wav", "/two.wav"}) {
        ASSERT_EQ(Shell(std::string(WEXEL_BINARY) + " --headless --audio " + dir + out + " " + dir +
                        "/all.wxl"),
                  0);
    }
    Bytes one = ReadFile(dir + "/one.wav");
    Bytes two = ReadFile(dir + "/two.wav");
    ASSERT_GT(one.size(), 44u + 4 * 22050 * 4);  // 4 s and more
    EXPECT_TRUE(one == two) << "the same run wrote different bytes";

    EXPECT_GT(Peak(one, 0.05, 0.45), 10000);  // the tone
    EXPECT_GT(Peak(one, 0.72, 1.1), 3000);    // the step
    EXPECT_LT(Peak(one, 1.1, 1.2), 50);       // quiet before the music
    // Each of the tune's four half-second notes (from the tick after the command, 1.26 s).
    for (double note = 1.3; note < 3.2; note += 0.5) {
        EXPECT_GT(Peak(one, note, note + 0.4), 1000) << note;
    }
    EXPECT_LT(Peak(one, 3.9, 4.1), 50);  // the music is over
}

}  // namespace
