#include "system/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/bindings.h"
#include "engine/control.h"
#include "engine/exec.h"
#include "platform/platform.h"
#include "startup/base/memory.h"
#include "startup/base/process.h"
#include "system/console.h"
#include "system/console_title.h"
#include "system/data_files.h"
#include "system/file_system.h"
#include "system/quit_wait.h"
#include "system/windows_names.h"
#include "values/text/codepage.h"

extern char** environ;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// ---- finding the program ----

bool IsExecutableFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// A program named without a directory is looked for in the running program's directory,
// the current directory, then the PATH, in that order, as Windows looks.
bool FindInDirectories(const Text& utf8_name, Text* path) {
    Text own_directory = Text::FromBytes(ProgramFileName, ProgramFileNameLength);
    int32_t slash = own_directory.FindLastChar('\\') > own_directory.FindLastChar('/')
                        ? own_directory.FindLastChar('\\')
                        : own_directory.FindLastChar('/');
    if (slash > 0) {
        Text candidate = ToUtf8(own_directory.Left(slash));
        candidate.Append('/');
        candidate.Append(utf8_name);
        if (IsExecutableFile(candidate.Bytes())) {
            *path = candidate;
            return true;
        }
    }
    Text here = Text::FromCString("./");
    here.Append(utf8_name);
    if (IsExecutableFile(here.Bytes())) {
        *path = here;
        return true;
    }
    // A "cd" program of the PATH (some distributions ship one) runs in a process of its own
    // and cannot move this one; a "cd" line then changes the directory, as on the systems the
    // programs were made for, which have no such program.
    if (utf8_name.Length() == 2 && (utf8_name.Bytes()[0] | 0x20) == 'c' &&
        (utf8_name.Bytes()[1] | 0x20) == 'd') {
        return false;
    }
    const char* search = std::getenv("PATH");
    if (search == nullptr) search = "/usr/local/bin:/usr/bin:/bin";
    while (*search != 0) {
        const char* end = std::strchr(search, ':');
        int32_t n = end == nullptr ? int32_t(std::strlen(search)) : int32_t(end - search);
        Text candidate = n == 0 ? Text::FromCString(".") : Text::FromBytes(search, n);
        candidate.Append('/');
        candidate.Append(utf8_name);
        if (IsExecutableFile(candidate.Bytes())) {
            *path = candidate;
            return true;
        }
        if (end == nullptr) break;
        search = end + 1;
    }
    return false;
}

// The program a name (code page) stands for.
bool FindProgram(const Text& name, Text* path) {
    bool has_directory = false;
    for (int32_t k = 0; k < name.Length(); ++k) {
        char c = name.Bytes()[k];
        if (IsNameSeparator(c) || c == ':') has_directory = true;
    }
    if (has_directory) {
        return LinuxPathOf(name, path) && path->Length() > 0 && IsExecutableFile(path->Bytes());
    }
    return name.Length() > 0 && FindInDirectories(ToUtf8(name), path);
}

// The program of a command line, its name as written and where its arguments start: a
// quoted name up to its closing quote; an unquoted one is tried at each blank in turn ("my
// prog arg" tries "my", then "my prog"), as Windows does for names with spaces.
bool FindCommandProgram(const Text& line, Text* path, Text* name, int32_t* arguments_start) {
    const char* s = line.Bytes();
    int32_t n = line.Length();
    if (n > 0 && s[0] == '"') {
        int32_t close = 1;
        while (close < n && s[close] != '"') ++close;
        *arguments_start = close < n ? close + 1 : n;
        *name = line.Mid(1, close - 1);
        return FindProgram(*name, path);
    }
    for (int32_t end = 1; end <= n; ++end) {
        if (end < n && !IsBlank(s[end])) continue;
        if (!IsBlank(s[end - 1]) && FindProgram(line.Left(end), path)) {
            *arguments_start = end;
            *name = line.Left(end);
            return true;
        }
    }
    return false;
}

// ---- starting it ----

void CloseFrom(int first) {
    syscall(SYS_close_range, unsigned(first), ~0u, 0u);
}

// In the new process, between fork and exec: only calls that are safe there.
[[noreturn]] void ExecChild(const char* path, char* const* argv, bool detached, int report_fd) {
    // No handle of this process is inherited but the standard streams; the report pipe
    // moves out of their way and closes itself on exec.
    if (report_fd != 3) {
        dup3(report_fd, 3, O_CLOEXEC);
        report_fd = 3;
    }
    CloseFrom(4);
    if (detached) {
        setsid();
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            if (null_fd > 3) close(null_fd);
        }
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
        sigaction(signal_number, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path, argv, environ);
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

bool WaitPid(pid_t pid, int* status) {
    while (true) {
        pid_t r = waitpid(pid, status, 0);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

// Starts a program; false when it could not start. A detached program is started through
// an intermediate process that ends at once, so the program is adopted by init, which reaps
// it: it never stays behind as a zombie of this process.
bool StartProgram(const char* path, char* const* argv, bool detached, pid_t* child) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        close(report[0]);
        if (detached) {
            pid_t grandchild = fork();
            if (grandchild != 0) _exit(grandchild < 0 ? 127 : 0);
        }
        ExecChild(path, argv, detached, report[1]);
    }
    close(report[1]);
    bool started = true;
    if (detached) {
        int status = 0;
        if (!WaitPid(pid, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            started = false;
        }
    }
    int error = 0;
    ssize_t r;
    do {
        r = read(report[0], &error, sizeof error);
    } while (r < 0 && errno == EINTR);
    close(report[0]);
    if (r > 0) {
        // The exec failed: the process has ended (or is ending) with 127.
        if (!detached) {
            int status;
            WaitPid(pid, &status);
        }
        started = false;
    }
    *child = pid;
    return started;
}

// Waits for the program's end; its exit code, or 0 when a quit stopped the waiting.
int32_t WaitForProgram(pid_t pid) {
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    int32_t result = 0;
    while (true) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) result = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
            break;
        }
        if (r < 0 && errno != EINTR) break;
        if (QuitRequested()) break;
        if (pidfd >= 0) {
            // Wakes at the program's end, at a signal, or to look at the platform's events.
            pollfd wake = {pidfd, POLLIN, 0};
            poll(&wake, 1, kQuitPollInterval_ms);
        } else {
            timespec pause = {0, 5 * 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    if (pidfd >= 0) close(pidfd);
    return result;
}

// Runs a program with its arguments (zero-separated UTF-8 in `arguments`); false when it did
// not start.
bool RunArguments(const char* path, const Text& arguments, int32_t count, bool wait,
                  int32_t* result) {
    char** argv = static_cast<char**>(Allocate(int32_t(sizeof(char*)) * (count + 1)));
    const char* p = arguments.Bytes();
    for (int32_t k = 0; k < count; ++k) {
        argv[k] = const_cast<char*>(p);
        p += std::strlen(p) + 1;
    }
    argv[count] = nullptr;
    pid_t pid = 0;
    bool started = StartProgram(path, argv, !wait, &pid);
    Free(argv);
    if (!started) return false;
    *result = wait ? WaitForProgram(pid) : 0;
    return true;
}

bool RunDirectly(const Text& line, bool wait, int32_t* result) {
    Text path, name;
    int32_t arguments_start = 0;
    if (!FindCommandProgram(line, &path, &name, &arguments_start)) return false;
    // The program's name as the line wrote it, then the arguments.
    Text arguments = ToUtf8(name);
    arguments.Append('\0');
    Text rest = ToUtf8(line.Mid(arguments_start, line.Length() - arguments_start));
    int32_t count = 1 + SplitCommandLine(rest.Bytes(), rest.Length(), &arguments);
    return RunArguments(path.Bytes(), arguments, count, wait, result);
}

bool RunShell(const Text& line, bool wait, int32_t* result) {
    Text arguments = Text::FromCString("/bin/sh");
    arguments.Append('\0');
    arguments.Append("-c");
    arguments.Append('\0');
    arguments.Append(ToUtf8(line));
    arguments.Append('\0');
    return RunArguments("/bin/sh", arguments, 3, wait, result);
}

int32_t ChangeDirectory(const Text& name) {
    return SetCurrentDirectoryNamed(name) ? 0 : 1;
}

int32_t RunWithoutTitle(const Text& text, bool wait) {
    Text line = text;
    line.TrimLeft();
    if (line.Length() == 0) return 0;
    int32_t result = 0;
    if (RunDirectly(line, wait, &result)) return result;
    const char* s = line.Bytes();
    int32_t n = line.Length();
    // A drive ("D:") becomes the current directory.
    if (n == 2 && s[1] == ':') return ChangeDirectory(line);
    // "cd" followed by a blank, "." or "\" changes the directory.
    if (n > 2 && (s[0] == 'c' || s[0] == 'C') && (s[1] == 'd' || s[1] == 'D') &&
        (IsBlank(s[2]) || s[2] == '.' || s[2] == '\\')) {
        Text directory = line.Mid(2, n - 2);
        directory.TrimLeft();
        directory.TrimRight();
        return ChangeDirectory(directory);
    }
    if (RunShell(line, wait, &result)) return result;
    FileError = 1;
    return 1;
}

// ---- elements ----

void Run(const ExecItem*) {  // run: starts a program and goes on
    Text t;
    RunNextText(&t);
    RunCommand(t, false);
}
void RunWaitCmd(const ExecItem*) {  // run_wait: runs a program to its end
    Text t;
    RunNextText(&t);
    RunCommand(t, true);
}
long double RunWait(const ExecItem*) {  // run_wait: runs a program; its exit code
    Text t;
    RunNextText(&t);
    return RunCommand(t, true);
}

using enum Context;

// Running programs, one line each: element, context, handler.
constexpr ElementBinding kProcessBindings[] = {
    Bind(582, Cmd, Run),         // run: start a program without waiting
    Bind(583, Cmd, RunWaitCmd),  // run_wait: run a program to its end
    Bind(583, Num, RunWait),     // run_wait: run a program; its exit code
};

}  // namespace

int32_t RunCommand(const Text& command_line, bool wait) {
    int32_t result = RunWithoutTitle(command_line, wait);
    // A program may have changed the console's title.
    UpdateConsoleTitle();
    return result;
}

int32_t SplitCommandLine(const char* s, int32_t n, Text* out) {
    int32_t count = 0;
    int32_t k = 0;
    while (true) {
        while (k < n && IsBlank(s[k])) ++k;
        if (k >= n) break;
        bool quoted = false;
        while (k < n && (quoted || !IsBlank(s[k]))) {
            if (s[k] == '\\') {
                int32_t slashes = 0;
                while (k < n && s[k] == '\\') ++slashes, ++k;
                if (k < n && s[k] == '"') {
                    for (int32_t j = 0; j < slashes / 2; ++j) out->Append('\\');
                    if (slashes % 2 == 1) {
                        out->Append('"');
                        ++k;
                    }
                } else {
                    for (int32_t j = 0; j < slashes; ++j) out->Append('\\');
                }
            } else if (s[k] == '"') {
                if (quoted && k + 1 < n && s[k + 1] == '"') {
                    out->Append('"');
                    k += 2;
                } else {
                    quoted = !quoted;
                    ++k;
                }
            } else {
                out->Append(s[k++]);
            }
        }
        out->Append('\0');
        ++count;
    }
    return count;
}

void RegisterProcessBindings() {
    RegisterBindings(kProcessBindings);
}
