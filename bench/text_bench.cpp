// Throughput of the number conversions and of a mixed text workload, in ns per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/fpu.h"
#include "values/text/text.h"

namespace {

// A spread that programs meet: small integers, money-like decimals, fractions, and values
// across the whole exponent range.
std::vector<double> SampleNumbers() {
    std::mt19937_64 random(42);
    std::vector<double> numbers;
    for (int32_t i = 0; i < 1024; ++i) {
        switch (i % 4) {
            case 0:
                numbers.push_back(double(random() % 1000));
                break;
            case 1:
                numbers.push_back(double(random() % 1000000) / 100.0);
                break;
            case 2:
                numbers.push_back(double(random() % 1000000007) / 1000000007.0);
                break;
            default: {
                double x;
                uint64_t bits;
                do {
                    bits = random();
                    std::memcpy(&x, &bits, sizeof x);
                } while (!std::isfinite(x));
                numbers.push_back(x);
            }
        }
    }
    return numbers;
}

void BM_NumberToText(benchmark::State& state) {
    SetNumberEvaluationMode();
    const std::vector<double> numbers = SampleNumbers();
    size_t i = 0;
    for (auto _ : state) {
        Text t = NumberToText(numbers[i++ & 1023]);
        benchmark::DoNotOptimize(t.Bytes());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberToText);

void BM_FormatNumberIntoBuffer(benchmark::State& state) {
    SetNumberEvaluationMode();
    const std::vector<double> numbers = SampleNumbers();
    char buffer[kNumberTextMaxBytes];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatNumber(numbers[i++ & 1023], buffer));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberIntoBuffer);

void BM_TextToNumber(benchmark::State& state) {
    SetNumberEvaluationMode();
    std::vector<Text> texts;
    for (double x : SampleNumbers()) texts.push_back(NumberToText(x));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextToNumber(texts[i++ & 1023]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToNumber);

// What text-heavy programs do: build a line from pieces, cut it up, share it between
// variables and change one copy.
void BM_MixedTextWorkload(benchmark::State& state) {
    const Text words[] = {Text::FromUtf8("Žluťoučký"), Text::FromUtf8("kůň"),
                          Text::FromUtf8("úpěl"), Text::FromUtf8("ďábelské"),
                          Text::FromUtf8("ódy")};
    std::vector<Text> variables(64);
    uint32_t step = 0;
    for (auto _ : state) {
        const Text& word = words[step % 5];
        Text line = Text::Concat(word, " ");
        line.Append(words[(step + 1) % 5]);
        line.Append(':');
        line.AppendTwoDigits(int32_t(step % 100));
        Text piece = line.Mid(2, 6);
        Text& slot = variables[step & 63];
        slot = line;         // shared, no copy
        slot.Append(piece);  // copy on write
        slot.Delete(0, 1);
        benchmark::DoNotOptimize(slot.FindText(piece));
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MixedTextWorkload);

// Appending byte by byte to a private text, as console input and file readers do.
void BM_AppendBytes(benchmark::State& state) {
    const int32_t length = int32_t(state.range(0));
    for (auto _ : state) {
        Text t;
        for (int32_t i = 0; i < length; ++i) t.Append(char('a' + i % 26));
        benchmark::DoNotOptimize(t.Bytes());
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_AppendBytes)->Arg(64)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
