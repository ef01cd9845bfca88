// Nothing written is lost when the run-time is told to end: a quit signal in the middle of
// buffered writes, or while the program waits for another program, unwinds the run, and the
// tear-down writes every buffered byte to its file. The run-time runs as its own process
// here, headless, and the file is checked byte for byte.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "file_test_support.h"

namespace {

using namespace file_test;

fs::path Dir() {
    static fs::path dir = ScratchDir("nothing_lost_tests");
    return dir;
}

// Assembles a program text into an image; its path.
fs::path Assemble(const std::string& name, const std::string& program) {
    fs::path source = Dir() / (name + ".wxs");
    fs::path image = Dir() / (name + ".wxl");
    std::ofstream(source) << program;
    std::string command =
        std::string(WEXEL_TOOL_BINARY) + " asm -o " + image.string() + " " + source.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return image;
}

struct Running {
    pid_t pid;
    int output_fd;
    int input_fd;  // its standard input, held open: a read of it waits
};

// Starts the run-time headless on an image, in its own process group, in `dir`, with its
// standard output and input on pipes.
Running Start(const fs::path& image, const fs::path& dir) {
    int out[2], in[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(in), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], 1);
        dup2(in[0], 0);
        close(out[0]);
        close(out[1]);
        close(in[0]);
        close(in[1]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl(WEXEL_BINARY, WEXEL_BINARY, "--headless", image.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(in[0]);
    return {pid, out[0], in[1]};
}

// Reads standard output until a line arrives.
std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n') break;
        if (c != '\r') line += c;
    }
    return line;
}

// Waits for the end of the run-time; its exit status, or -1 when it did not end in time. The
// rest of its process group (a program it ran) is ended afterwards.
int WaitForEnd(const Running& run, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    int result = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (result < 0) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
    }
    kill(-run.pid, SIGKILL);
    close(run.output_fd);
    close(run.input_fd);
    return result;
}

uint32_t Uint32At(const Bytes& bytes, size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
           uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

// The file holds the marker byte, then 0, 1, 2 … as file_uint32, without a gap.
void ExpectCountingFile(const fs::path& file, size_t expected_values) {
    Bytes bytes = ReadBytes(file);
    ASSERT_GE(bytes.size(), 1u);
    EXPECT_EQ(bytes[0], 255);
    ASSERT_EQ((bytes.size() - 1) % 4, 0u) << bytes.size();
    size_t values = (bytes.size() - 1) / 4;
    if (expected_values > 0) {
        EXPECT_EQ(values, expected_values);
    }
    for (size_t k = 0; k < values; ++k) {
        ASSERT_EQ(Uint32At(bytes, 1 + 4 * k), k) << "value " << k;
    }
}

class NothingLost : public ::testing::TestWithParam<int> {};

// 100000 values leave 31361 bytes in the write buffer when the program blocks.
TEST_P(NothingLost, AQuitSignalDuringAWaitForAnotherProgramFlushesTheBuffer) {
    fs::path image = Assemble("blocked", R"((program "Blocked"
  (globals (real i 0))
  (main
    (body
      console
      (file_write "out.bin")
      (file_uint8 255)
      (repeat (count 100000) (body (file_uint32 i) (set i (+ i 1))))
      (console_out (text_add "written" new_line))
      (run_wait "sleep 60")
      (file_uint8 1))))
)");
    fs::path dir = Dir() / ("blocked." + std::to_string(GetParam()));
    fs::create_directories(dir);
    fs::remove(dir / "out.bin");
    Running run = Start(image, dir);
    ASSERT_EQ(ReadLine(run.output_fd), "written");
    // The wait for the other program has begun once the line is out; the signal ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(run.pid, GetParam());
    EXPECT_EQ(WaitForEnd(run, std::chrono::seconds(20)), 0);
    ExpectCountingFile(dir / "out.bin", 100000);
}

TEST_P(NothingLost, AQuitSignalDuringAWaitForALineOfInputFlushesTheBuffer) {
    fs::path image = Assemble("reading", R"((program "Reading"
  (globals (real i 0) (text t ""))
  (main
    (body
      console
      (file_write "out.bin")
      (file_uint8 255)
      (repeat (count 1000) (body (file_uint32 i) (set i (+ i 1))))
      (console_out (text_add "waiting" new_line))
      (set t console_in)
      (file_uint32 i))))
)");
    fs::path dir = Dir() / ("reading." + std::to_string(GetParam()));
    fs::create_directories(dir);
    fs::remove(dir / "out.bin");
    Running run = Start(image, dir);
    ASSERT_EQ(ReadLine(run.output_fd), "waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(run.pid, GetParam());
    EXPECT_EQ(WaitForEnd(run, std::chrono::seconds(20)), 0);
    // The command after the read never ran: the quit unwound the run.
    ExpectCountingFile(dir / "out.bin", 1000);
}

TEST_P(NothingLost, AQuitSignalInTheMiddleOfBufferedWritesKeepsEveryByteWritten) {
    fs::path image = Assemble("endless", R"((program "Endless"
  (globals (real i 0))
  (main
    (body
      console
      (file_write "out.bin")
      (file_uint8 255)
      (console_out (text_add "writing" new_line))
      (while (cond true) (body (file_uint32 i) (set i (+ i 1)))))))
)");
    fs::path dir = Dir() / ("endless." + std::to_string(GetParam()));
    fs::create_directories(dir);
    fs::remove(dir / "out.bin");
    Running run = Start(image, dir);
    ASSERT_EQ(ReadLine(run.output_fd), "writing");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(run.pid, GetParam());
    EXPECT_EQ(WaitForEnd(run, std::chrono::seconds(20)), 0);
    // With the marker byte the file can never end at a buffer boundary: a lost last buffer
    // would leave a multiple of 61440 bytes.
    Bytes bytes = ReadBytes(dir / "out.bin");
    EXPECT_GT(bytes.size(), 61440u);
    EXPECT_NE(bytes.size() % 61440, 0u);
    ExpectCountingFile(dir / "out.bin", 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, NothingLost, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return std::string(signal.param == SIGTERM  ? "SIGTERM"
                                                : signal.param == SIGINT ? "SIGINT"
                                                                         : "SIGHUP");
                         });

}  // namespace
