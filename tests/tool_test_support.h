// What the tools' tests share: a folder of its own for every test, a file's bytes, and a
// command run through the shell as a user runs it, with its exit code and both outputs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tool_test {

// WEXEL_TEST_TMP/PREFIX<the test's name>: ctest runs the tests of one file in parallel
// processes, so each takes a folder of its own.
inline std::string TestFolder(const std::string& prefix) {
    const char* env = std::getenv("WEXEL_TEST_TMP");
    std::string base = env ? env : "build-test-tmp";
    mkdir(base.c_str(), 0777);
    std::string dir =
        base + "/" + prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0777);
    return dir;
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ShellResult {
    int code;  // the exit status, or -1 for a run ended by a signal
    std::string out;
    std::string err;
};

// Runs `command` through the shell, its standard output and error caught in `dir`; `out`
// sends standard output elsewhere instead (/dev/null, /dev/full), and the result's `out`
// is then empty.
inline ShellResult RunShell(const std::string& command, const std::string& dir,
                            const std::string& out = "") {
    std::string out_path = out.empty() ? dir + "/out.txt" : out;
    int status = std::system((command + " >" + out_path + " 2>" + dir + "/err.txt").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out.empty() ? Slurp(out_path) : "",
            Slurp(dir + "/err.txt")};
}

}  // namespace tool_test
