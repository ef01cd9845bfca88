// A program in a real window: the run-time started on an X server, its caption and window
// class, keys pressed through the server's test extension, and the frame read back from the
// window compared with what the same program and input show in a run without a window;
// without a display the run-time exits 252 with one line naming --headless.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/desktop/desktop_internal.h"

namespace {

// The tests run the built tool and run-time as separate processes and judge them by exit codes,
// written files and pixels read from the screen. Each writes a small program text into one shared
// scratch directory, assembles it to an image with the tool and runs that image. The window test
// first makes a reference picture headless, then forks a windowed run, which it drives with
// xdotool and reads through Qt in the parent. Its steps depend on order: the window must be found
// and sized before a key is sent, and the second key ends the child.
std::string TempDir() {
    const char* base = std::getenv("WEXEL_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/desktop_program_tests";
    std::string command = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir;
}

// The stream is a temporary, closed at the end of the statement, so the text is on file before a
// later command reads it.
void Spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard output of a shell command, without its last line break.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Unpacks a wait status from std::system or waitpid: on Linux exit code 3 arrives as 768. A
// process ended by a signal gives -1, which no expected code equals.
int Exit(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Sleep10ms() {
    timespec pause = {0, 10000000};
    nanosleep(&pause, nullptr);
}

// Tries up to 1000 times with 10 ms pauses, so about 10 s plus the time spent in the condition.
// The condition runs repeatedly and must bear that. Qt events are handled between tries, and one
// last check follows the final pause.
bool WaitFor(const std::function<bool()>& done) {
    for (int k = 0; k < 1000; ++k) {
        if (done()) return true;
        QCoreApplication::processEvents();
        Sleep10ms();
    }
    return done();
}

// MEDIA is a placeholder that the test replaces with a real path. The first key switches from the
// 5 x 4 map to the 3 x 2 one, the second ends the program with code 3. At 32 pixels a cell the
// window goes from 160 x 128 to 96 x 64.
const char kProgram[] =
    "(program \"Keys and maps\"\n"
    "  (media\n"
    "    (picture corner (png \"MEDIA/corner.png\"))\n"
    "    (picture solid (png \"MEDIA/solid.png\"))\n"
    "    (picture stripe (png \"MEDIA/stripe.png\"))\n"
    "    (map big (grid \"solid solid solid solid solid\" \"solid corner corner corner solid\"\n"
    "                   \"solid stripe stripe stripe solid\" \"solid solid solid solid solid\"))\n"
    "    (map small (grid \"stripe corner solid\" \"corner solid stripe\")))\n"
    "  (globals (map level big) (map other small))\n"
    "  (main (body key_wait (set level other) key_wait (return_code 3))))\n";

TEST(DesktopProgram, KeysInARealWindowShowWhatAHeadlessRunShows) {
    std::string dir = TempDir();
    std::string text = kProgram;
    std::string media = std::string(WEXEL_SOURCE_DIR) + "/tests/programs/media";
    // Each search starts again at the front, so the inserted path must not contain the capitalised
    // word; its own lower-case "media" does not match.
    for (size_t at = text.find("MEDIA"); at != std::string::npos; at = text.find("MEDIA"))
        text.replace(at, 5, media);
    Spit(dir + "/maps.wxs", text);
    std::string image = dir + "/maps.wxl";
    ASSERT_EQ(Exit(std::system(
                  (std::string(WEXEL_TOOL_BINARY) + " asm -o " + image + " " + dir + "/maps.wxs")
                      .c_str())),
              0);
    // The reference: one key at tick 1, then the run ends by its tick limit.
    Spit(dir + "/key.input", "1 key a\n");
    std::string reference = dir + "/reference.png";
    // The single key passes the first key_wait, so the small map is showing while the program
    // waits for a second key. The tick limit then ends the run with 0, not 3.
    ASSERT_EQ(Exit(std::system((std::string(WEXEL_BINARY) + " --headless --max-ticks 40 --input " +
                                dir + "/key.input --screenshot " + reference + " " + image)
                                   .c_str())),
              0);

    // Forked before this process makes its Qt application, so the child inherits no display
    // connection from it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string record = dir + "/session.input";
        std::string shot = dir + "/desktop.png";
        execl(WEXEL_BINARY, WEXEL_BINARY, "--record", record.c_str(), "--screenshot", shot.c_str(),
              image.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit keeps the copied test process from running the
        // parent's exit handlers or going on with the tests.
        _exit(127);
    }
    char error[256];
    ASSERT_TRUE(desktop::EnsureApplication(error, int32_t(sizeof error))) << error;
    std::string window;
    ASSERT_TRUE(WaitFor([&] {
        window =
            Output("xdotool search --onlyvisible --class WexelProgClass 2>/dev/null | head -1");
        return !window.empty();
    }));
    EXPECT_EQ(Output("xdotool getwindowname " + window), "Keys and maps");
    // xdotool prints the X window id in decimal, and Qt takes the same id on X11.
    WId id = WId(std::stoul(window));
    QScreen* screen = QGuiApplication::primaryScreen();
    // The big map at zoom 1: 160 x 128.
    ASSERT_TRUE(WaitFor([&] { return screen->grabWindow(id).width() == 160; }));
    EXPECT_EQ(screen->grabWindow(id).height(), 128);
    // With no window named, xdotool sends the key to whichever window has the input focus.
    ASSERT_EQ(Exit(std::system("xdotool key a")), 0);
    ASSERT_TRUE(WaitFor([&] { return screen->grabWindow(id).size() == QSize(96, 64); }));
    // Drawn after the resize: wait until what the window shows stops changing.
    QImage expected =
        QImage(QString::fromStdString(reference)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(96, 64));
    int32_t wrong = -1;
    // The result is ignored on purpose: after a timeout the check below reports how many pixels
    // still differ.
    WaitFor([&] {
        QImage shown = screen->grabWindow(id).toImage().convertToFormat(QImage::Format_RGB32);
        wrong = 0;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 96; ++x) {
                // Alpha is forced to full on both sides so only the colours count. Each mismatch
                // adds 1, up to 6144.
                wrong += (shown.pixel(x, y) | 0xFF000000u) != (expected.pixel(x, y) | 0xFF000000u);
            }
        }
        return wrong == 0;
    });
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(Exit(std::system("xdotool key b")), 0);
    int status = 0;
    for (int k = 0; k < 1000 && waitpid(child, &status, WNOHANG) == 0; ++k) Sleep10ms();
    // If the loop already reaped the child, this call returns -1 rather than 0 and leaves status
    // as it was. Only a child still running is killed, then waited for so that no zombie stays
    // behind.
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not end";
    }
    EXPECT_EQ(Exit(status), 3);
    // The window's run keeps its last frame as the headless run does: the same file.
    EXPECT_EQ(Slurp(dir + "/desktop.png"), Slurp(reference));
    // The session replays without a window: the same keys end it the same way.
    std::string session = Slurp(dir + "/session.input");
    EXPECT_NE(session.find(" down a\n"), std::string::npos) << session;
    EXPECT_NE(session.find(" down b\n"), std::string::npos) << session;
    // The limit is far above what the session needs, so code 3 shows that the replayed keys
    // reached return_code.
    EXPECT_EQ(
        Exit(std::system((std::string(WEXEL_BINARY) + " --headless --max-ticks 100000 --input " +
                          dir + "/session.input " + image)
                             .c_str())),
        3);
}

TEST(DesktopProgram, WithoutADisplayTheRunTimeExits252NamingHeadless) {
    std::string dir = TempDir();
    Spit(dir + "/quiet.wxs", "(program \"Quiet\" (main (body wait)))");
    std::string image = dir + "/quiet.wxl";
    ASSERT_EQ(Exit(std::system(
                  (std::string(WEXEL_TOOL_BINARY) + " asm -o " + image + " " + dir + "/quiet.wxs")
                      .c_str())),
              0);
    // QT_QPA_PLATFORM is cleared too, since it could select a Qt platform that needs no display.
    std::string run = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                      std::string(WEXEL_BINARY) + " " + image;
    int status = std::system((run + " >" + dir + "/out.txt 2>" + dir + "/err.txt").c_str());
    EXPECT_EQ(Exit(status), 252);
    std::string err = Slurp(dir + "/err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(Slurp(dir + "/out.txt"), "");
    // With --headless it runs.
    EXPECT_EQ(
        Exit(std::system((run.replace(run.find(WEXEL_BINARY), std::string(WEXEL_BINARY).size(),
                                      std::string(WEXEL_BINARY) + " --headless"))
                             .c_str())),
        0);
    // A display that cannot be opened is the same.
    status = std::system(("env DISPLAY=:999999 " + std::string(WEXEL_BINARY) + " " + image + " 2>" +
                          dir + "/err.txt")
                             .c_str());
    EXPECT_EQ(Exit(status), 252);
    // The redirection truncated err.txt, so it holds only this run's message.
    err = Slurp(dir + "/err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

}  // namespace
