// The cost of one ExecItem dispatch: a command sequence of 1000 Nops (one indirect call each
// plus the sequence's unwind check), and a chain of 1000 nested NUM pass-throughs (call and
// return of an extended-precision result through every level).
#include <benchmark/benchmark.h>

#include "engine/control.h"
#include "engine/exec.h"
#include "engine/tables.h"
#include "platform/fpu.h"
#include "startup/memory.h"

namespace {

constexpr int32_t kItems = 1000;

void Prepare() {
    static bool ready = false;
    if (!ready) {
        CreateMemoryManager();
        SetNumberEvaluationMode();
        CreateSharedValues();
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

}  // namespace

BENCHMARK_MAIN();
