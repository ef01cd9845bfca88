// The memory manager against glibc malloc on the same request streams: allocate/free pairs of
// mixed small sizes, and a mixed workload of random sizes over a working set of live blocks.
// A summary at the end prints both figures and their ratio; a text workload shows the cost of
// the run-time's own hottest client.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "startup/base/memory.h"
#include "values/text/text.h"

namespace {

constexpr size_t kStreamLength = 1 << 16;
constexpr size_t kWorkingSetBlocks = 4096;

struct Request {
    uint32_t slot;
    int32_t size_bytes;
};

// Sizes as texts and small values see them: mostly tiny, some up to a few hundred bytes.
const std::vector<int32_t>& SmallSizes() {
    static const std::vector<int32_t> sizes = [] {
        std::mt19937 random(1);
        std::vector<int32_t> out(kStreamLength);
        for (int32_t& size : out) {
            size = random() % 4 == 0 ? int32_t(random() % 512 + 1) : int32_t(random() % 48 + 1);
        }
        return out;
    }();
    return sizes;
}

const std::vector<Request>& MixedRequests() {
    static const std::vector<Request> requests = [] {
        std::mt19937 random(2);
        std::vector<Request> out(kStreamLength);
        for (Request& request : out) {
            request.slot = uint32_t(random() % kWorkingSetBlocks);
            request.size_bytes = int32_t(random() % 4096 + 1);
        }
        return out;
    }();
    return requests;
}

struct ManagerApi {
    static void* Get(int32_t n) { return Allocate(n); }
    static void Put(void* p) { Free(p); }
};

struct MallocApi {
    static void* Get(int32_t n) { return std::malloc(size_t(n)); }
    static void Put(void* p) { std::free(p); }
};

template <typename Api>
void Pairs(benchmark::State& state) {
    const std::vector<int32_t>& sizes = SmallSizes();
    size_t at = 0;
    for (auto _ : state) {
        void* block = Api::Get(sizes[at]);
        static_cast<char*>(block)[0] = 1;
        benchmark::DoNotOptimize(block);
        Api::Put(block);
        at = (at + 1) & (kStreamLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Api>
void Mixed(benchmark::State& state) {
    const std::vector<Request>& requests = MixedRequests();
    std::vector<void*> live(kWorkingSetBlocks, nullptr);
    for (size_t i = 0; i < kWorkingSetBlocks; ++i) live[i] = Api::Get(requests[i].size_bytes);
    size_t at = 0;
    for (auto _ : state) {
        const Request& request = requests[at];
        Api::Put(live[request.slot]);
        void* block = Api::Get(request.size_bytes);
        static_cast<char*>(block)[request.size_bytes - 1] = 1;
        live[request.slot] = block;
        at = (at + 1) & (kStreamLength - 1);
    }
    for (void* block : live) Api::Put(block);
    state.SetItemsProcessed(state.iterations());
}

// What a running program does with texts: numbers shown as text, joins, cuts, copies dropped.
void TextWorkload(benchmark::State& state) {
    std::vector<Text> table(256);
    uint32_t step = 0;
    for (auto _ : state) {
        Text number = NumberToText(double(step) * 1.25);
        Text line = Text::Concat(number, " points");
        line.Append(table[step & 255]);
        if (line.Length() > 200) line = line.Mid(3, 40);
        table[(step * 7) & 255] = line;
        Text copy = table[(step * 13) & 255];
        copy.ToUpper();
        benchmark::DoNotOptimize(copy.Bytes());
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(Pairs, ManagerApi)->Name("Pairs/manager");
BENCHMARK_TEMPLATE(Pairs, MallocApi)->Name("Pairs/malloc");
BENCHMARK_TEMPLATE(Mixed, ManagerApi)->Name("Mixed/manager");
BENCHMARK_TEMPLATE(Mixed, MallocApi)->Name("Mixed/malloc");
BENCHMARK(TextWorkload)->Name("Text/manager");

// Prints as usual and keeps the time per iteration of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                ns_per_op[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns_per_op;
};

}  // namespace

int main(int argc, char** argv) {
    CreateMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsummary (ns per operation; ratio = manager / malloc, below 1 is faster)\n");
    for (const char* workload : {"Pairs", "Mixed"}) {
        auto manager = reporter.ns_per_op.find(std::string(workload) + "/manager");
        auto libc = reporter.ns_per_op.find(std::string(workload) + "/malloc");
        if (manager == reporter.ns_per_op.end() || libc == reporter.ns_per_op.end()) continue;
        std::printf("  %-6s manager %8.2f  malloc %8.2f  ratio %.2f\n", workload, manager->second,
                    libc->second, manager->second / libc->second);
    }
    auto text = reporter.ns_per_op.find("Text/manager");
    if (text != reporter.ns_per_op.end()) {
        std::printf("  %-6s manager %8.2f\n", "Text", text->second);
    }
    benchmark::Shutdown();
    return 0;
}
