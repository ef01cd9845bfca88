// Helpers of the file tests: a scratch directory per test program, whole-file reads and
// writes, and a small file system of its own that fills up, mounted in a private mount
// namespace so that nothing outlives the test.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "startup/base/memory.h"
#include "system/data_files.h"

namespace file_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The scratch directory goes when the test program ends (not when a forked child does).
struct ScratchRemover {
    fs::path dir;
    pid_t owner;
    ~ScratchRemover() {
        std::error_code ignored;
        if (getpid() == owner) fs::remove_all(dir, ignored);
    }
};

// One folder per test program and process: ctest runs test programs side by side.
inline fs::path ScratchDir(const std::string& program) {
    const char* tmp = std::getenv("WEXEL_TEST_TMP");
    fs::path dir =
        fs::path(tmp && *tmp ? tmp : "/tmp") / (program + "." + std::to_string(getpid()));
    fs::create_directories(dir);
    static ScratchRemover remover{dir, getpid()};
    return dir;
}

inline Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs `body` in a child process that has a tmpfs of `size_kib` KiB mounted at a fresh
// directory of its own mount namespace. The body returns an empty text when all is well,
// else what went wrong. Skips the test when the system lets no such file system be made
// (no root, no mount namespaces).
inline void InPrivateTmpfs(int size_kib, const fs::path& mount_point,
                           const std::function<std::string(const fs::path&)>& body) {
    fs::create_directories(mount_point);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(report[0]);
        std::string options = "size=" + std::to_string(size_kib) + "k";
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mount_point.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            _exit(77);
        }
        std::string problem = body(mount_point);
        ssize_t ignored = write(report[1], problem.data(), problem.size());
        (void)ignored;
        _exit(problem.empty() ? 0 : 1);
    }
    close(report[1]);
    std::string problem;
    char buffer[512];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0) problem.append(buffer, size_t(n));
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no private tmpfs can be mounted here";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << problem;
}

// Starts every test with both data-file sides closed, empty and without an error.
class DataFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CreateMemoryManager()); }
    void SetUp() override { ResetDataFiles(); }
    void TearDown() override { ResetDataFiles(); }
};

}  // namespace file_test
