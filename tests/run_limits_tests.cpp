// Whatever its nesting and however it computes, a program ends with a clear message and an
// exit code, never by a signal or a hang: nestings beyond what the compiler follows are a bad
// image (251); calls nested in arguments are bounded like any nesting; a recursion that
// never reaches a loop or a wait still ends on SIGTERM, SIGINT, SIGHUP and --max-ticks; a
// console read on an open pipe ends on a signal; a run that is blocked where nothing looks at
// the quit ends a second after the signal with 128 + its number, its data files written out.
// Each image is run by the real binary, also with a stack of 1 MiB, so a hidden recursion
// shows as a crash.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/elements.h"
#include "engine/run_guard.h"
#include "platform/platform.h"
#include "startup/base/image_format.h"
#include "startup/base/memory.h"
#include "system/data_files.h"
#include "tests/image_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path TestDir() {
    static fs::path dir = [] {
        const char* base = std::getenv("WEXEL_TEST_TMP");
        fs::path d =
            fs::path(base != nullptr ? base : "/tmp") / ("run_limits_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// ---- images ----

// A tree written as (depth, item) in pre-order; the flags follow from the depths, in one pass
// from the end (a chain thousands deep stays cheap).
struct Tree {
    std::vector<std::pair<int32_t, ProgItem>> items;
    void Add(int32_t depth, ProgItem item) { items.push_back({depth, item}); }
    void WriteTo(ImageBuilder& b, int32_t section) {
        std::vector<uint8_t> sibling_at;  // an item at that depth follows before a shallower one
        for (size_t i = items.size(); i-- > 0;) {
            int32_t d = items[i].first;
            ProgItem& item = items[i].second;
            if (i + 1 < items.size() && items[i + 1].first > d) item.flags |= kItemHasChildren;
            if (sibling_at.size() <= size_t(d)) sibling_at.resize(size_t(d) + 1, 0);
            if (sibling_at[size_t(d)]) item.flags |= kItemSiblingFollows;
            sibling_at[size_t(d)] = 1;
            sibling_at.resize(size_t(d) + 1);
        }
        for (auto& [depth, item] : items) b.AddItem(section, item);
    }
};

ProgItem Ref(int32_t function_id, int32_t ref_block, int32_t ref_index) {
    ProgItem item = MakeItem(function_id, 0);
    item.ref_block = ref_block;
    item.ref_index = ref_index;
    return item;
}

constexpr int32_t kPlus = 39, kNot = 38, kTrue = 65, kIf = 2, kWhile = 6, kTextAdd = 285,
                  kReturnCode = 245, kFunction = 47, kReal = 43, kDigit7 = 24, kDigit1 = 18,
                  kGroup = 1, kTextLength = 284, kTextConst = 64, kGreater = 33, kMinus = 40;

// The main function alone (GLOBAL 0, LOCAL 0) with the given body as PROGRAM 0; when
// `with_f`, a global function f(n) -> r (GLOBAL 1, LOCAL 1: iparam 2, n 3, oparam 4, r 5)
// whose body follows the main body.
struct Program {
    ImageBuilder b;
    Tree main_body;
    Tree f_body;
    bool with_f = false;
    std::vector<uint8_t> Build() {
        b.AddItem(kSectionGlobal,
                  MakeItem(kFunction, with_f ? kItemSiblingFollows : 0, kSectionLocal, 0));
        main_body.WriteTo(b, kSectionProgram);
        int32_t f_start = int32_t(main_body.items.size());
        Tree local;
        local.Add(0, MakeItem(kFunction, 0, kSectionProgram, 0));
        if (with_f) {
            b.AddItem(kSectionGlobal, MakeItem(kFunction, 0, kSectionLocal, 1));
            int32_t n = b.AddReal(0);
            int32_t r = b.AddReal(0);
            local.Add(0, MakeItem(kFunction, 0, kSectionProgram, f_start));
            local.Add(1, MakeItem(53, 0));
            local.Add(2, MakeItem(kReal, 0, kSectionReal, n));
            local.Add(1, MakeItem(54, 0));
            local.Add(2, MakeItem(kReal, 0, kSectionReal, r));
            f_body.WriteTo(b, kSectionProgram);
        }
        local.WriteTo(b, kSectionLocal);
        return b.Build();
    }
};

// return_code := (+ (+ ... 7)) nested `depth` deep.
std::vector<uint8_t> NestedPlus(int32_t depth) {
    Program p;
    p.main_body.Add(0, MakeItem(kFunction, 0));
    p.main_body.Add(1, MakeItem(kReturnCode, 0));
    for (int32_t k = 0; k < depth; ++k) p.main_body.Add(2 + k, MakeItem(kPlus, 0));
    p.main_body.Add(2 + depth, MakeItem(kDigit7, 0));
    return p.Build();
}

// return_code := text_length (text_add (text_add ... "")) nested `depth` deep, plus 7.
std::vector<uint8_t> NestedTextAdd(int32_t depth) {
    Program p;
    p.main_body.Add(0, MakeItem(kFunction, 0));
    p.main_body.Add(1, MakeItem(kReturnCode, 0));
    p.main_body.Add(2, MakeItem(kPlus, 0));
    p.main_body.Add(3, MakeItem(kDigit7, 0));
    p.main_body.Add(3, MakeItem(kTextLength, 0));
    for (int32_t k = 0; k < depth; ++k) p.main_body.Add(4 + k, MakeItem(kTextAdd, 0));
    p.main_body.Add(4 + depth, MakeItem(kTextConst, 0));
    return p.Build();
}

// `depth` nested ifs (condition true) or whiles (condition: not true), the innermost block
// setting the exit code to 7; a while's block never runs, so its program ends with 0.
std::vector<uint8_t> NestedBranches(int32_t function_id, int32_t depth) {
    bool loop = function_id == kWhile;
    Program p;
    p.main_body.Add(0, MakeItem(kFunction, 0));
    int32_t d = 1;
    for (int32_t k = 0; k < depth; ++k) {
        p.main_body.Add(d, MakeItem(function_id, 0));
        p.main_body.Add(d + 1, MakeItem(loop ? 7 : 3, 0));  // the condition slot
        p.main_body.Add(d + 2, MakeItem(loop ? kNot : kTrue, 0));
        if (loop) p.main_body.Add(d + 3, MakeItem(kTrue, 0));
        p.main_body.Add(d + 1, MakeItem(loop ? 8 : 4, 0));  // the block slot
        d += 2;
    }
    p.main_body.Add(d, MakeItem(kReturnCode, 0));
    p.main_body.Add(d + 1, MakeItem(kDigit7, 0));
    return p.Build();
}

// return_code := 7 inside `depth` nested groups.
std::vector<uint8_t> NestedGroups(int32_t depth) {
    Program p;
    p.main_body.Add(0, MakeItem(kFunction, 0));
    for (int32_t k = 0; k < depth; ++k) p.main_body.Add(1 + k, MakeItem(kGroup, 0));
    p.main_body.Add(1 + depth, MakeItem(kReturnCode, 0));
    p.main_body.Add(2 + depth, MakeItem(kDigit7, 0));
    return p.Build();
}

// return_code := f(n: f(n: ... f(n: 1))) nested `depth` deep, f(n) = n + 1: depth + 1.
std::vector<uint8_t> NestedArguments(int32_t depth) {
    Program p;
    p.with_f = true;
    p.main_body.Add(0, MakeItem(kFunction, 0));
    p.main_body.Add(1, MakeItem(kReturnCode, 0));
    int32_t d = 2;
    for (int32_t k = 0; k < depth; ++k) {
        p.main_body.Add(d, Ref(kFunction, 2, 1));
        p.main_body.Add(d + 1, Ref(kReal, 3, 3));  // the argument for n
        d += 2;
    }
    p.main_body.Add(d, MakeItem(kDigit1, 0));
    p.f_body.Add(0, MakeItem(kFunction, 0));
    p.f_body.Add(1, Ref(kReal, 3, 5));  // r := n + 1
    p.f_body.Add(2, MakeItem(kPlus, 0));
    p.f_body.Add(3, Ref(kReal, 3, 3));
    p.f_body.Add(3, MakeItem(kDigit1, 0));
    return p.Build();
}

// return_code := 3, then f(n: 60) where f calls itself twice with n - 1 while n > 0: a
// recursion that would take longer than the universe and never reaches a loop or a wait.
std::vector<uint8_t> ExponentialRecursion() {
    Program p;
    p.with_f = true;
    p.main_body.Add(0, MakeItem(kFunction, 0));
    p.main_body.Add(1, MakeItem(kReturnCode, 0));
    p.main_body.Add(2, MakeItem(20, 0));  // 3
    p.main_body.Add(1, Ref(kFunction, 2, 1));
    p.main_body.Add(2, Ref(kReal, 3, 3));
    p.main_body.Add(3, MakeItem(16, 0));  // 60
    p.main_body.Add(4, MakeItem(23, 0));
    p.main_body.Add(4, MakeItem(17, 0));
    p.f_body.Add(0, MakeItem(kFunction, 0));
    p.f_body.Add(1, MakeItem(kIf, 0));
    p.f_body.Add(2, MakeItem(3, 0));
    p.f_body.Add(3, MakeItem(kGreater, 0));
    p.f_body.Add(4, Ref(kReal, 3, 3));
    p.f_body.Add(4, MakeItem(17, 0));
    p.f_body.Add(2, MakeItem(4, 0));
    for (int call = 0; call < 2; ++call) {
        p.f_body.Add(3, Ref(kFunction, 2, 1));
        p.f_body.Add(4, Ref(kReal, 3, 3));
        p.f_body.Add(5, MakeItem(kMinus, 0));
        p.f_body.Add(6, Ref(kReal, 3, 3));
        p.f_body.Add(6, MakeItem(kDigit1, 0));
    }
    return p.Build();
}

// return_code := 4, then console mode and a line of standard input.
std::vector<uint8_t> ConsoleRead() {
    Program p;
    p.main_body.Add(0, MakeItem(kFunction, 0));
    p.main_body.Add(1, MakeItem(kReturnCode, 0));
    p.main_body.Add(2, MakeItem(21, 0));  // 4
    p.main_body.Add(1, MakeItem(576, 0));
    p.main_body.Add(1, MakeItem(577, 0));  // console_out console_in
    p.main_body.Add(2, MakeItem(578, 0));
    return p.Build();
}

fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path path = TestDir() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// ---- running the binary ----

struct Outcome {
    int exit_code = -1;  // -1: ended by a signal
    int signal = 0;
    bool hung = false;  // still running at the deadline (then killed)
    double seconds = 0;
    std::string err;
};

struct RunPlan {
    std::vector<std::string> args;
    rlim_t stack_bytes = 0;  // 0: as inherited
    int signal = 0;          // sent after signal_after_s
    double signal_after_s = 0;
    double deadline_s = 20;
    bool open_stdin_pipe = false;  // standard input: a pipe kept open (else /dev/null)
};

Outcome RunImage(const RunPlan& plan) {
    fs::path err_path = TestDir() / "run.err";
    int in_pipe[2] = {-1, -1};
    if (plan.open_stdin_pipe && pipe(in_pipe) != 0) return {};
    auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (plan.stack_bytes != 0) {
            rlimit limit = {plan.stack_bytes, plan.stack_bytes};
            setrlimit(RLIMIT_STACK, &limit);
        }
        int in = plan.open_stdin_pipe ? in_pipe[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        if (plan.open_stdin_pipe) close(in_pipe[1]);
        std::vector<char*> argv;
        std::string binary = WEXEL_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copies = plan.args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    if (plan.open_stdin_pipe) close(in_pipe[0]);
    Outcome o;
    bool signalled = plan.signal == 0;
    int status = 0;
    while (true) {
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (waitpid(child, &status, WNOHANG) == child) {
            o.seconds = elapsed;
            break;
        }
        if (!signalled && elapsed >= plan.signal_after_s) {
            kill(child, plan.signal);
            signalled = true;
        }
        if (elapsed > plan.deadline_s) {
            o.hung = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (plan.open_stdin_pipe) close(in_pipe[1]);
    if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    std::ifstream err(err_path);
    o.err.assign(std::istreambuf_iterator<char>(err), {});
    return o;
}

constexpr rlim_t kSmallStack = 1 << 20;

std::string Describe(const Outcome& o) {
    return "exit " + std::to_string(o.exit_code) + ", signal " + std::to_string(o.signal) +
           (o.hung ? ", hung" : "") + ", stderr: " + o.err;
}

// A nesting beyond what the compiler follows is a bad image with a line saying so; within
// it the program runs (or, where the stack is too small for it, is refused the same way).
void ExpectRunsOrRefused(const fs::path& image, int expected_exit, rlim_t stack) {
    Outcome o = RunImage({{"--headless", image.string()}, stack});
    SCOPED_TRACE(image.filename().string() + " with stack " + std::to_string(stack));
    ASSERT_FALSE(o.hung) << Describe(o);
    ASSERT_EQ(o.signal, 0) << Describe(o);
    if (o.exit_code == 251) {
        EXPECT_NE(o.err.find("nesting deeper than"), std::string::npos) << o.err;
    } else {
        EXPECT_EQ(o.exit_code, expected_exit) << Describe(o);
    }
}
void ExpectRefused(const fs::path& image, rlim_t stack) {
    Outcome o = RunImage({{"--headless", image.string()}, stack});
    SCOPED_TRACE(image.filename().string() + " with stack " + std::to_string(stack));
    ASSERT_FALSE(o.hung) << Describe(o);
    ASSERT_EQ(o.signal, 0) << Describe(o);
    EXPECT_EQ(o.exit_code, 251) << Describe(o);
    EXPECT_NE(o.err.find("nesting deeper than"), std::string::npos) << o.err;
}

TEST(RunLimits, EveryNestingTenTimesTheBudgetIsRefusedWithAMessage) {
    const int32_t ten_times = 10 * kMaxCompileNesting;
    const fs::path images[] = {
        Write("plus.wxl", NestedPlus(ten_times)),
        Write("text_add.wxl", NestedTextAdd(ten_times)),
        Write("if.wxl", NestedBranches(kIf, ten_times)),
        Write("while.wxl", NestedBranches(kWhile, ten_times)),
        Write("arguments.wxl", NestedArguments(ten_times)),
        // A reported crash: 16 000 nested + while compiling.
        Write("plus_16000.wxl", NestedPlus(16000)),
    };
    for (const fs::path& image : images) {
        ExpectRefused(image, 0);
        ExpectRefused(image, kSmallStack);
    }
}

TEST(RunLimits, NestingsOfTwoThousandEndCleanlyOnASmallStack) {
    // A reported crash with a 1 MiB stack: any image nested 2 000 deep.
    for (const fs::path& image :
         {Write("plus_2000.wxl", NestedPlus(2000)), Write("text_add_2000.wxl", NestedTextAdd(2000)),
          Write("if_2000.wxl", NestedBranches(kIf, 2000)),
          Write("while_2000.wxl", NestedBranches(kWhile, 2000))}) {
        ExpectRefused(image, kSmallStack);
    }
}

TEST(RunLimits, NestingsWithinTheBudgetRun) {
    const int32_t within = kMaxCompileNesting - 10;
    struct Case {
        fs::path image;
        int exit_code;
    } cases[] = {
        {Write("plus_within.wxl", NestedPlus(within)), 7},
        {Write("text_add_within.wxl", NestedTextAdd(within)), 7},
        {Write("if_within.wxl", NestedBranches(kIf, within / 2)), 7},
        {Write("while_within.wxl", NestedBranches(kWhile, within / 2)), 0},
        // A reported crash at run time: calls nested in arguments inside the call budget.
        {Write("arguments_within.wxl", NestedArguments(within / 2)), (within / 2 + 1) & 255},
        {Write("arguments_150.wxl", NestedArguments(150)), 151},
    };
    for (const Case& c : cases) {
        ExpectRunsOrRefused(c.image, c.exit_code, 0);
        ExpectRunsOrRefused(c.image, c.exit_code, kSmallStack);
    }
}

TEST(RunLimits, GroupsNestAtAnyDepth) {
    fs::path image = Write("groups.wxl", NestedGroups(10 * kMaxCompileNesting));
    for (rlim_t stack : {rlim_t(0), kSmallStack}) {
        Outcome o = RunImage({{"--headless", image.string()}, stack});
        EXPECT_EQ(o.exit_code, 7) << Describe(o);
    }
}

// A recursion that never yields ends on each quit signal, orderly: the exit code it set.
TEST(RunLimits, ARecursionThatNeverYieldsEndsOnEverySignal) {
    fs::path image = Write("exponential.wxl", ExponentialRecursion());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (rlim_t stack : {rlim_t(0), kSmallStack}) {
            RunPlan plan{{"--headless", image.string()}, stack, signal, 0.3, 10};
            Outcome o = RunImage(plan);
            SCOPED_TRACE(strsignal(signal));
            ASSERT_FALSE(o.hung) << Describe(o);
            EXPECT_EQ(o.exit_code, 3) << Describe(o);
            EXPECT_LT(o.seconds, 0.3 + 2.0);
        }
    }
}

TEST(RunLimits, ARecursionThatNeverYieldsEndsAtTheTickLimit) {
    fs::path image = Write("exponential_ticks.wxl", ExponentialRecursion());
    // Five ticks of 60 ms: the one tick that never ends counts as them.
    Outcome o = RunImage({{"--headless", "--max-ticks", "5", image.string()}, 0, 0, 0, 10});
    ASSERT_FALSE(o.hung) << Describe(o);
    EXPECT_EQ(o.exit_code, 3) << Describe(o);
    EXPECT_LT(o.seconds, 3.0);
}

TEST(RunLimits, AConsoleReadOnAnOpenPipeEndsOnASignal) {
    fs::path image = Write("console_read.wxl", ConsoleRead());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        RunPlan plan{{"--headless", image.string()}, 0, signal, 0.3, 10, true};
        Outcome o = RunImage(plan);
        SCOPED_TRACE(strsignal(signal));
        ASSERT_FALSE(o.hung) << Describe(o);
        EXPECT_EQ(o.exit_code, 4) << Describe(o);
        EXPECT_LT(o.seconds, 0.3 + 2.0);
    }
}

// Blocked where nothing looks at the quit (here: a plain sleep after the signal), a process
// ends a second after the signal with 128 + its number, and the data file holds its bytes.
TEST(RunLimits, ARunBlockedAfterASignalEndsASecondLaterWithItsFilesWritten) {
    ASSERT_TRUE(CreateMemoryManager());
    fs::path file = TestDir() / "forced.bin";
    fs::remove(file);
    pid_t child = fork();
    if (child == 0) {
        ResetDataFiles();
        DataFiles.write_name = Text::FromCString(file.c_str());
        WriteByte('o');
        WriteByte('k');
        BeforeForcedEnd = WriteOutFilesAtForcedEnd;
        InstallQuitSignals();
        raise(SIGTERM);
        sleep(5);
        _exit(0);
    }
    auto start = Clock::now();
    int status = 0;
    waitpid(child, &status, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 3.0);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, "ok");
}

}  // namespace
