// The cost of one ExecItem dispatch: a command sequence of 1000 Nops (one indirect call each
// plus the sequence's unwind check), and a chain of 1000 nested NUM pass-throughs (call and
// return of an extended-precision result through every level). Then whole loops compiled
// from program trees, as the run-time compiles them, in nanoseconds per pass: the numeric
// loop s := s + (i x i mod 7), the nested while with a comparison chain and the repeat.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "display/run_loop.h"
#include "engine/control.h"
#include "engine/exec.h"
#include "engine/tables.h"
#include "engine/tree.h"
#include "platform/fpu.h"
#include "platform/headless.h"
#include "startup/base/memory.h"
#include "startup/element_bindings.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "tests/image_builder.h"

namespace {

constexpr int32_t kItems = 1000;

void Prepare() {
    static bool ready = false;
    if (!ready) {
        CreateMemoryManager();
        SetNumberEvaluationMode();
        CreateSharedValues();
        RegisterElementBindings();
        ready = true;
    }
    ResetExecCode();
    UnwindFlags = 0;
}

void BM_NopDispatch(benchmark::State& state) {
    Prepare();
    int32_t head = Emit(RunMany, kItems - 1);
    for (int32_t k = 0; k < kItems; ++k) Emit(Nop);
    for (auto _ : state) EnterCode(head);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_NopDispatch);

void BM_PassThroughChain(benchmark::State& state) {
    Prepare();
    // 1000 pass-throughs ending in a constant: a chain of nested dispatches.
    int32_t head = ExecCode.count;
    for (int32_t k = 0; k < kItems - 1; ++k) Emit(PassThroughNum);
    EmitNumberConstant(2.0);
    long double sum = 0;
    for (auto _ : state) {
        cur = ExecCode.items + head;
        sum += RunNextNum();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PassThroughChain);

// ---- whole loops ----

// A program tree node: an item with its children.
struct Tree {
    ProgItem item;
    std::vector<Tree> kids;
};
Tree T(int32_t function_id, std::vector<Tree> kids = {}) {
    return {ProgItem{0, kRefBuiltIn, 0, -1, -1, 0, -1, function_id}, std::move(kids)};
}
Tree Slot(int32_t slot, std::vector<Tree> kids) {
    return T(slot - kSlotBase, std::move(kids));
}
Tree Var(int32_t global, std::vector<Tree> kids = {}) {  // a read, or with a value an assignment
    Tree t = T(43, std::move(kids));
    t.item.ref_block = kRefGlobal;
    t.item.ref_index = global;
    return t;
}
Tree Digit(int32_t d) {  // a literal of one digit
    return T(16, {T(17 + d)});
}
Tree Op(int32_t function_id, std::vector<Tree> operands) {
    return T(function_id, std::move(operands));
}
void Flatten(const Tree& t, int depth, std::vector<std::pair<int, ProgItem>>* out) {
    out->push_back({depth, t.item});
    for (const Tree& k : t.kids) Flatten(k, depth + 1, out);
}

// A loaded and compiled program of one body and its global numbers.
class LoopProgram {
public:
    explicit LoopProgram(const std::vector<double>& globals) {
        Prepare();
        ResetLoadedImage();
        for (double g : globals) {
            int32_t slot = image_.AddReal(g);
            image_.AddItem(kSectionGlobal, MakeItem(43, 0, kSectionReal, slot));
        }
    }
    bool Load(const Tree& body_commands) {
        std::vector<std::pair<int, ProgItem>> flat;
        Flatten(T(47, {body_commands}), 0, &flat);
        image_.AddTree(kSectionProgram, flat);
        bytes_ = image_.Build();
        if (bytes_.size() < size_t(kImageMinSizeBytes)) bytes_.resize(kImageMinSizeBytes, 0);
        char error[200];
        if (!LoadProgram(bytes_.data(), uint32_t(bytes_.size()), error, sizeof error)) return false;
        UseHeadlessPlatform(0);
        InstallRunLoop();
        CompileProgram();
        return true;
    }
    void Set(int32_t global, double value) {
        NumberTable.Set(GlobalLink(global).value_index, value);
    }
    void Run() { EnterCode(ProgramLink(0).code_start); }

private:
    ImageBuilder image_;
    std::vector<uint8_t> bytes_;
};

constexpr int32_t kPasses = 10000;

void ReportPasses(benchmark::State& state, int64_t passes_per_run) {
    state.counters["ns_per_pass"] =
        benchmark::Counter(double(state.iterations()) * double(passes_per_run) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_NumericLoop(benchmark::State& state) {
    enum { i, s, n };
    LoopProgram program({1, 0, kPasses});
    // while i <= n: s := s + (i x i mod 7); i := i + 1
    Tree loop = Op(
        6, {Slot(20007, {Op(32, {Var(i), Var(n)})}),
            Slot(20008, {Var(s, {Op(39, {Var(s), Op(89, {Op(41, {Var(i), Var(i)}), Digit(7)})})}),
                         Var(i, {Op(39, {Var(i), Digit(1)})})})});
    if (!program.Load(loop)) {
        state.SkipWithError("the program did not load");
        return;
    }
    for (auto _ : state) {
        program.Set(i, 1);
        program.Set(s, 0);
        program.Run();
    }
    ReportPasses(state, kPasses);
}
BENCHMARK(BM_NumericLoop);

void BM_NestedWhile(benchmark::State& state) {
    enum { i, j, c, n };
    LoopProgram program({0, 0, 0, kPasses / 100});
    // while i < n: j := 0; while j < 100: (if 10 < j < 50: c := c + 1); j := j + 1; i += 1
    Tree hundred = T(16, {T(18), T(17), T(17)});
    Tree ten = T(16, {T(18), T(17)});
    Tree fifty = T(16, {T(22), T(17)});
    Tree inner = Op(6, {Slot(20007, {Op(34, {Var(j), hundred})}),
                        Slot(20008, {Op(2, {Slot(20003, {Op(34, {ten, Var(j), fifty})}),
                                            Slot(20004, {Var(c, {Op(39, {Var(c), Digit(1)})})})}),
                                     Var(j, {Op(39, {Var(j), Digit(1)})})})});
    Tree loop =
        Op(6, {Slot(20007, {Op(34, {Var(i), Var(n)})}),
               Slot(20008, {Var(j, {Digit(0)}), inner, Var(i, {Op(39, {Var(i), Digit(1)})})})});
    if (!program.Load(loop)) {
        state.SkipWithError("the program did not load");
        return;
    }
    for (auto _ : state) {
        program.Set(i, 0);
        program.Set(c, 0);
        program.Run();
    }
    ReportPasses(state, kPasses);  // inner passes
}
BENCHMARK(BM_NestedWhile);

void BM_RepeatLoop(benchmark::State& state) {
    enum { s };
    LoopProgram program({0});
    // repeat 10000: s := s + 1
    Tree count = T(16, {T(18), T(17), T(17), T(17), T(17)});
    Tree loop =
        Op(247, {Slot(20248, {count}), Slot(20008, {Var(s, {Op(39, {Var(s), Digit(1)})})})});
    if (!program.Load(loop)) {
        state.SkipWithError("the program did not load");
        return;
    }
    for (auto _ : state) {
        program.Set(s, 0);
        program.Run();
    }
    ReportPasses(state, kPasses);
}
BENCHMARK(BM_RepeatLoop);

}  // namespace

BENCHMARK_MAIN();
