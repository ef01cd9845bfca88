// The data files against a plain buffered stdio loop writing and reading the same bytes:
// 10 million file_uint32 values, 1 million short lines, and file_line over a 100 MB file.
// Figures are bytes per second; nothing here asserts a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "startup/base/memory.h"
#include "system/data_files.h"

namespace {

// Measures transfer through the DataFiles globals against stdio, each timed pass opening or naming
// a file, moving every value or line and closing it again. The DataFile benchmarks go through
// Open, which sets names and positions in DataFiles, and two of them also consult FileError. Apart
// from the big file, which its own benchmark creates, the readers use what the matching writer
// left under the same Path name, so a writer has to run first in the same process. Remover deletes
// the files at exit.
constexpr int32_t kValues = 10000000;
constexpr int32_t kLines = 1000000;
constexpr int64_t kBigFileBytes = 100 << 20;

// An unset or empty TMPDIR falls back to /tmp. The process id keeps simultaneous runs apart, and
// it also means that a reader finds only files written by its own process.
std::string Path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/wexel_data_file_bench." +
           std::to_string(getpid()) + "." + name;
}

void Open(bool write, const std::string& path) {
    // Closing comes first, so the names and positions below are changed with no earlier file still
    // in use.
    CloseFiles();
    Text name = Text::FromCString(path.c_str());
    if (write) {
        // The old file is removed so that each write pass creates its file anew instead of meeting
        // the bytes of the pass before.
        unlink(path.c_str());
        DataFiles.write_name = name;
        DataFiles.write_position = 0;
    } else {
        DataFiles.read_name = name;
        DataFiles.read_position = 0;
    }
}

// Short lines as a program writes them: "line 123456".
std::vector<Text> LineTexts() {
    std::vector<Text> lines;
    for (int32_t k = 0; k < 1000; ++k) {
        // The numbers run from 100000 to 106993, all of six digits, so every text has 5 + 6 = 11
        // bytes.
        lines.push_back(Text::FromCString(("line " + std::to_string(100000 + k * 7)).c_str()));
    }
    return lines;
}

void Setup() {
    // A static initialiser runs once per process, so every benchmark can call Setup without
    // creating the memory manager again.
    static bool ready = CreateMemoryManager();
    (void)ready;
}

// ---- 10 million 32-bit values ----

void DataFileWriteUint32(benchmark::State& state) {
    Setup();
    std::string path = Path("u32");
    for (auto _ : state) {
        Open(true, path);
        for (int32_t k = 0; k < kValues; ++k) WriteFileNumber(471, k);
        CloseFiles();
    }
    // Four bytes a value gives 40,000,000 bytes a pass.
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void DataFileReadUint32(benchmark::State& state) {
    Setup();
    std::string path = Path("u32");
    long double sum = 0;
    for (auto _ : state) {
        Open(false, path);
        for (int32_t k = 0; k < kValues; ++k) sum += ReadFileNumber(471);
        CloseFiles();
    }
    benchmark::DoNotOptimize(sum);
    // Tested once after all passes, so a failed read is reported as an error instead of passing
    // for a speed.
    if (FileError != 0) state.SkipWithError("the file was not read");
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void StdioWriteUint32(benchmark::State& state) {
    std::string path = Path("u32_stdio");
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        for (uint32_t k = 0; k < uint32_t(kValues); ++k) std::fwrite(&k, 4, 1, f);
        // Closing inside the timed loop charges the last flush of the stdio buffer to the pass.
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

void StdioReadUint32(benchmark::State& state) {
    std::string path = Path("u32_stdio");
    // One pass adds up to 49,999,995,000,000, far beyond 32 bits.
    uint64_t sum = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        uint32_t v = 0;
        for (int32_t k = 0; k < kValues; ++k) {
            if (std::fread(&v, 4, 1, f) == 1) sum += v;
        }
        std::fclose(f);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * int64_t(kValues) * 4);
}

// ---- 1 million short lines ----

int64_t LineBytes(const std::vector<Text>& lines) {
    int64_t bytes = 0;
    // The texts are reused in turn by the same index rule as in the write loops, and 2 is added
    // for the line ending: 1,000,000 x (11 + 2) = 13,000,000 bytes a pass.
    for (int32_t k = 0; k < kLines; ++k) bytes += lines[size_t(k) % lines.size()].Length() + 2;
    return bytes;
}

void DataFileWriteLines(benchmark::State& state) {
    Setup();
    std::vector<Text> lines = LineTexts();
    std::string path = Path("lines");
    for (auto _ : state) {
        Open(true, path);
        for (int32_t k = 0; k < kLines; ++k) WriteTextLine(lines[size_t(k) % lines.size()]);
        CloseFiles();
    }
    state.SetBytesProcessed(state.iterations() * LineBytes(lines));
}

void DataFileReadLines(benchmark::State& state) {
    Setup();
    std::vector<Text> lines = LineTexts();
    std::string path = Path("lines");
    int64_t length = 0;
    for (auto _ : state) {
        Open(false, path);
        Text line;
        for (int32_t k = 0; k < kLines; ++k) {
            ReadTextLine(&line);
            length += line.Length();
        }
        CloseFiles();
    }
    benchmark::DoNotOptimize(length);
    state.SetBytesProcessed(state.iterations() * LineBytes(lines));
}

void StdioWriteLines(benchmark::State& state) {
    Setup();
    std::vector<Text> lines = LineTexts();
    std::string path = Path("lines_stdio");
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        for (int32_t k = 0; k < kLines; ++k) {
            const Text& t = lines[size_t(k) % lines.size()];
            std::fwrite(t.Bytes(), 1, size_t(t.Length()), f);
            // The explicit line ending matches the 2 bytes that LineBytes adds, and mode "wb"
            // keeps it as given on every platform.
            std::fwrite("\r\n", 1, 2, f);
        }
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * LineBytes(lines));
}

void StdioReadLines(benchmark::State& state) {
    Setup();
    std::vector<Text> lines = LineTexts();
    std::string path = Path("lines_stdio");
    int64_t length = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        char buffer[256];
        // A line of 13 bytes fits the buffer, so each fgets call takes one whole line. The ending
        // stays in the buffer and counts in length, which only keeps the work alive; the reported
        // bytes come from LineBytes.
        while (std::fgets(buffer, sizeof buffer, f) != nullptr)
            length += int64_t(std::strlen(buffer));
        std::fclose(f);
    }
    benchmark::DoNotOptimize(length);
    state.SetBytesProcessed(state.iterations() * LineBytes(lines));
}

// ---- file_line over 100 MB ----

void DataFileReadBigFile(benchmark::State& state) {
    Setup();
    std::string path = Path("big");
    {
        // The file is built before the timed loop, so writing it is not part of the figure. The
        // library may call this function several times with different iteration counts, and each
        // call builds and removes the file.
        FILE* f = std::fopen(path.c_str(), "wb");
        std::string line(58, 'x');
        line += "\r\n";
        // Whole lines of 60 bytes are written until the limit is reached, so the file ends
        // slightly above it: 1,747,627 lines make 104,857,620 bytes against 104,857,600.
        for (int64_t written = 0; written < kBigFileBytes; written += int64_t(line.size())) {
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        Open(false, path);
        Text line;
        // Reset in each pass, because the final figure multiplies the bytes of one pass by the
        // number of iterations.
        bytes = 0;
        while (true) {
            ReadTextLine(&line);
            // The test stands before the addition, so the read that fails at the end adds nothing.
            if (FileError != 0) break;
            bytes += line.Length() + 2;
        }
        // The end of the file is found through a nonzero FileError, which must not carry over into
        // the next pass.
        FileError = 0;
        CloseFiles();
    }
    unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Benchmarks run in the order of registration by default, so each writer stands before the reader
// that needs its file.
BENCHMARK(DataFileWriteUint32)->Unit(benchmark::kMillisecond);
BENCHMARK(StdioWriteUint32)->Unit(benchmark::kMillisecond);
BENCHMARK(DataFileReadUint32)->Unit(benchmark::kMillisecond);
BENCHMARK(StdioReadUint32)->Unit(benchmark::kMillisecond);
BENCHMARK(DataFileWriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(StdioWriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(DataFileReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(StdioReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(DataFileReadBigFile)->Unit(benchmark::kMillisecond);

// The files of the figures go when the benchmarks end.
struct RemoveFiles {
    // Runs at normal exit, after the last benchmark. The names must match those given to Path
    // above; unlink merely fails for a file that a filtered run never made.
    ~RemoveFiles() {
        for (const char* name : {"u32", "u32_stdio", "lines", "lines_stdio", "big"}) {
            unlink(Path(name).c_str());
        }
    }
} Remover;

}  // namespace

BENCHMARK_MAIN();
