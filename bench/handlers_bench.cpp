// The handlers of calls, returns, list reads and number texts, one benchmark per kind, in
// nanoseconds per run of the handler: each program is assembled from its text form, loaded
// and compiled as the run-time does it, and its main body (a repeat of 1000 passes around the
// handler) is run again and again. The compiled shape each one measures is named in its
// comment; bench/run_programs.sh gives the whole programs against other interpreters.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/control.h"
#include "engine/exec.h"
#include "engine/tables.h"
#include "platform/fpu.h"
#include "platform/headless.h"
#include "startup/base/memory.h"
#include "startup/element_bindings.h"
#include "startup/startup.h"
#include "tools/assembler.h"
#include "values/text/text.h"

namespace {

constexpr int32_t kPasses = 1000;

// Assembles, loads and compiles `source` (with @N@ standing for the passes); false when any
// step fails, which the benchmark reports.
bool Load(const std::string& source) {
    static bool ready = false;
    if (!ready) {
        CreateMemoryManager();
        SetNumberEvaluationMode();
        ready = true;
    }
    std::string text = source;
    for (size_t at; (at = text.find("@N@")) != std::string::npos;) {
        text.replace(at, 3, std::to_string(kPasses));
    }
    wexel::tools::Bytes bytes;
    wexel::tools::TextError error;
    if (!wexel::tools::AssembleToBytes("bench.wxs", text, "", &bytes, &error)) {
        std::fprintf(stderr, "%s\n", error.Format().c_str());
        return false;
    }
    static wexel::tools::Bytes image;  // the loaded sections point into it
    image = bytes;
    char reason[256];
    if (!LoadProgram(image.data(), uint32_t(image.size()), reason, sizeof reason)) {
        std::fprintf(stderr, "%s\n", reason);
        return false;
    }
    RegisterElementBindings();
    ResetExecCode();
    CompileProgram();
    UseHeadlessPlatform(0);
    UnwindFlags = 0;
    return true;
}

void RunPasses(benchmark::State& state, const std::string& source) {
    if (!Load(source)) {
        state.SkipWithError("the program did not load");
        return;
    }
    for (auto _ : state) EnterCode(MainEntry);
    state.counters["ns_per_pass"] =
        benchmark::Counter(double(state.iterations()) * kPasses * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A call whose frame is read in place, its result assigned in one step
// (real:=CallInPlace(g,c)+1, the instance for a global and a constant argument and one
// initial value): push two numbers and the result, run the body, pop.
void BM_CallInPlace(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real s 0)
    (function add (params (real a 0) (real b 0)) (result (real sum 0))
      (body (set sum (+ a b)))))
  (main (body (repeat (count @N@) (body (set s (add (a s) (b 1)))))))))");
}
BENCHMARK(BM_CallInPlace);

// The same call with an argument that runs (CallValueNumNumbers, PushArgumentNumber).
void BM_CallWithComputedArgument(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real s 0)
    (function add (params (real a 0) (real b 0)) (result (real sum 0))
      (body (set sum (+ a b)))))
  (main (body (repeat (count @N@) (body (set s (add (a (abs s)) (b 1)))))))))");
}
BENCHMARK(BM_CallWithComputedArgument);

// A call with a text in its frame: the general call (CallValueNum) with its push and pop
// sequences run as commands.
void BM_CallWithText(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real s 0)
    (function add (params (real a 0) (text label "x")) (result (real sum 0))
      (body (set sum (+ a 1)))))
  (main (body (repeat (count @N@) (body (set s (add (a s)))))))))");
}
BENCHMARK(BM_CallWithText);

// A recursive call whose result feeds an expression (CallValueDoubleInPlace(l-c)+1 under
// +2(d,d)): fib(15), 1973 calls a run, reported per call.
void BM_RecursiveCall(benchmark::State& state) {
    const char* source = R"((program "P"
  (globals (real s 0)
    (function fib (params (real n 0)) (result (real r 0))
      (body
        (if (cond (< n 2))
          (then (set r n))
          (else (set r (+ (fib (n (- n 1))) (fib (n (- n 2))))))))))
  (main (body (set s (fib (n 15)))))))";
    if (!Load(source)) {
        state.SkipWithError("the program did not load");
        return;
    }
    for (auto _ : state) EnterCode(MainEntry);
    state.counters["ns_per_call"] =
        benchmark::Counter(double(state.iterations()) * 1973 * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecursiveCall);

// A call that returns before its last command: the return bit, cleared by the call.
void BM_CallAndReturn(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real s 0)
    (function f (params (real a 0)) (result (real r 0))
      (body (set r (+ a 1)) return (set r 0))))
  (main (body (repeat (count @N@) (body (set s (f (a s)))))))))");
}
BENCHMARK(BM_CallAndReturn);

// A command call of a function without a frame of its own: the local function in its
// caller's frame (CallShared).
void BM_SharedCall(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real s 0))
  (main
    (locals (function bump (body (set s (+ s 1)))))
    (body (repeat (count @N@) (body bump))))))");
}
BENCHMARK(BM_SharedCall);

// A list entry read by the list's automatic step, taken as a double by the sum
// (real:=+2(g,d), real_list_double).
void BM_ListReadAutoStep(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real s 0)
    (list xs (list_size 1000) (list_index 0) (list_auto 1) (real x 2)))
  (main (body (repeat (count @N@) (body (set s (+ s x))))))))");
}
BENCHMARK(BM_ListReadAutoStep);

// A list entry read with the step at 0: the same entry every time.
void BM_ListReadNoStep(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real s 0)
    (list xs (list_size 1000) (list_index 3) (list_auto 0) (real x 2)))
  (main (body (repeat (count @N@) (body (set s (+ s x))))))))");
}
BENCHMARK(BM_ListReadNoStep);

// num_to_text of an integer appended to a text (text+=num): the integer path.
void BM_NumToTextIntegerAppend(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real i 123456) (text t ""))
  (main (body (set t "") (repeat (count @N@) (body (set t (text_add t (num_to_text i)))))))))");
}
BENCHMARK(BM_NumToTextIntegerAppend);

// num_to_text of a fraction appended to a text: the scaling in the extended format.
void BM_NumToTextFractionAppend(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real i 1234.5678) (text t ""))
  (main (body (set t "") (repeat (count @N@) (body (set t (text_add t (num_to_text i)))))))))");
}
BENCHMARK(BM_NumToTextFractionAppend);

// num_to_text's own handler into a text of its own, for an integer and for a fraction.
void BM_NumToTextInteger(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real i 123456) (text t ""))
  (main (body (repeat (count @N@) (body (set t (num_to_text i))))))))");
}
BENCHMARK(BM_NumToTextInteger);

void BM_NumToTextFraction(benchmark::State& state) {
    RunPasses(state, R"((program "P"
  (globals (real i 1234.5678) (text t ""))
  (main (body (repeat (count @N@) (body (set t (num_to_text i))))))))");
}
BENCHMARK(BM_NumToTextFraction);

// The conversions themselves: the integer path against the scaling, on the same integers.
void BM_FormatInteger(benchmark::State& state) {
    SetNumberEvaluationMode();
    char buffer[kNumberTextMaxBytes];
    double x = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatNumber(x, buffer));
        x = x < 1e9 ? x * 3 + 1 : 1;
    }
}
BENCHMARK(BM_FormatInteger);

void BM_FormatIntegerByScaling(benchmark::State& state) {
    SetNumberEvaluationMode();
    char buffer[kNumberTextMaxBytes];
    double x = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatNumberByScaling(x, buffer));
        x = x < 1e9 ? x * 3 + 1 : 1;
    }
}
BENCHMARK(BM_FormatIntegerByScaling);

}  // namespace

BENCHMARK_MAIN();
