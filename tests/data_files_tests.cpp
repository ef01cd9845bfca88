// The data-file streams through their interface: failures of the disk reaching the program
// as the error flag, moves across file systems, the idle close, blocks, and the stream side
// of the media loaders and savers.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>

#include "file_test_support.h"
#include "system/data_files.h"
#include "system/data_stream.h"
#include "system/file_copy.h"

namespace {

using namespace file_test;

// The static local makes ScratchDir run once, on the first call, so the tests here share one
// directory. Each test therefore uses its own file names or removes what an earlier run may have
// left.
fs::path Dir() {
    static fs::path dir = ScratchDir("data_files_tests");
    return dir;
}

Text Name(const fs::path& path) {
    return Text::FromCString(path.c_str());
}

// Multiplying by 7 alone would repeat every 256 bytes. The k / 251 term adds a slow drift, so byte
// 0 is 0 while byte 256 is 1 (1792 + 1, cut to eight bits), and a chunk that lands in the wrong
// place shows up in a comparison.
Bytes Pattern(size_t n) {
    Bytes bytes(n);
    for (size_t k = 0; k < n; ++k) bytes[k] = uint8_t(k * 7 + k / 251);
    return bytes;
}

using DataFiles_ = DataFilesTest;

TEST_F(DataFiles_, AFullDeviceSetsTheErrorFlagInsteadOfLosingBytesSilently) {
    // On Linux this device opens normally and refuses each write with "no space left", so the
    // failure can come only when the buffer is written out, not at the open.
    DataFiles.write_name = Text::FromCString("/dev/full");
    Bytes bytes = Pattern(100);
    WriteBlock(bytes.data(), int64_t(bytes.size()));
    EXPECT_EQ(FileError, 0) << "buffered bytes are not written yet";
    EXPECT_FALSE(Flush());
    EXPECT_EQ(FileError, 1);
    // The same through the automatic close.
    FileError = 0;
    WriteBlock(bytes.data(), int64_t(bytes.size()));
    // Running the countdown to its end closes the file, which has to write the pending bytes
    // first. The descriptor must be given up even though that write fails.
    for (int k = 0; k < kCloseAfterTicks; ++k) DataFilesTick();
    EXPECT_EQ(DataFiles.write_fd, -1);
    EXPECT_EQ(FileError, 1);
}

TEST_F(DataFiles_, AFileSystemThatFillsUpSetsTheErrorFlagAndKeepsWhatFitted) {
    InPrivateTmpfs(64, Dir() / "small", [](const fs::path& mount) -> std::string {
        fs::path file = mount / "big.bin";
        DataFiles.write_name = Name(file);
        Bytes bytes = Pattern(300000);
        WriteBlock(bytes.data(), int64_t(bytes.size()));
        // The last buffered bytes go out here, so the flag is checked only after the close.
        CloseFiles();
        if (FileError != 1) return "a full file system went unreported";
        Bytes on_disk = ReadBytes(file);
        // An empty file would mean nothing was kept, and a full-length one that the disk never
        // filled. Passing this check also bounds the comparison below, which walks the length of
        // on_disk through bytes.
        if (on_disk.empty() || on_disk.size() >= bytes.size()) return "unexpected file size";
        if (!std::equal(on_disk.begin(), on_disk.end(), bytes.begin())) {
            return "the bytes that fitted are not the bytes written";
        }
        return "";
    });
}

TEST_F(DataFiles_, AMoveToAnotherFileSystemCopiesThenDeletesAndNeverReplaces) {
    fs::path target = Dir() / "moved.bin";
    fs::path existing = Dir() / "existing.bin";
    // A target left by an earlier run would make the move refuse, since it never replaces.
    fs::remove(target);
    WriteBytes(existing, {1, 2, 3});
    InPrivateTmpfs(1024, Dir() / "other", [&](const fs::path& mount) -> std::string {
        fs::path source = mount / "source.bin";
        Bytes bytes = Pattern(100000);
        WriteBytes(source, bytes);
        chmod(source.c_str(), 0640);
        // The refused move comes first and must leave both files as they were, because the
        // successful move below uses the same source.
        if (MoveFileNoReplace(source.c_str(), existing.c_str())) return "replaced a target";
        if (ReadBytes(existing) != Bytes{1, 2, 3}) return "the target changed";
        if (!fs::exists(source)) return "a failed move lost its source";
        if (!MoveFileNoReplace(source.c_str(), target.c_str())) return "the move failed";
        if (fs::exists(source)) return "the source stayed";
        if (ReadBytes(target) != bytes) return "the bytes differ";
        struct stat st;
        // The mask drops the file type bits from st_mode and leaves the permission bits to compare
        // with the 0640 set above.
        if (stat(target.c_str(), &st) != 0 || (st.st_mode & 07777) != 0640) {
            return "the permissions were not kept";
        }
        // A directory cannot move to another file system.
        fs::create_directory(mount / "dir");
        if (MoveFileNoReplace((mount / "dir").c_str(), (Dir() / "dir").c_str())) {
            return "a directory moved across file systems";
        }
        return "";
    });
}

TEST_F(DataFiles_, TheIdleCountdownClosesBothFilesAndTheNextAccessReopensThem) {
    fs::path file = Dir() / "idle.bin";
    fs::remove(file);
    DataFiles.write_name = DataFiles.read_name = Name(file);
    WriteByte(5);
    // One tick short of the limit: the file is open and already exists, but the byte is only in
    // the buffer.
    for (int k = 0; k < kCloseAfterTicks - 1; ++k) DataFilesTick();
    EXPECT_GE(DataFiles.write_fd, 0);
    EXPECT_EQ(ReadBytes(file).size(), 0u) << "still buffered";
    DataFilesTick();
    EXPECT_EQ(DataFiles.write_fd, -1);
    EXPECT_EQ(ReadBytes(file), Bytes{5});
    // The write side's close has put the byte on disk, so the read side, opening the same file by
    // name, finds it. This access also sets the countdown back to its full value.
    EXPECT_EQ(ReadByte(), 5);
    EXPECT_GE(DataFiles.read_fd, 0);
    EXPECT_EQ(CloseCountdown, kCloseAfterTicks);
    EXPECT_EQ(FileError, 0);
}

TEST_F(DataFiles_, ABlockIsReadThroughTheWindowOrDirectlyAndCutByTheEnd) {
    fs::path file = Dir() / "block.bin";
    Bytes bytes = Pattern(200000);
    WriteBytes(file, bytes);
    DataFiles.read_name = Name(file);
    // The delivered count is what the 200000-byte file still holds from the position, at most n
    // and at least 0: 150000 asking for 100000 gets 50000, 199990 asking for 20 gets 10, and
    // 300000 gets nothing.
    struct Case {
        int32_t position;
        int32_t n;
        int32_t delivered;
    };
    const Case cases[] = {
        {0, 10, 10},      {100, 61439, 61439}, {50000, 61440, 61440}, {150000, 100000, 50000},
        {199990, 20, 10}, {300000, 5, 0},
    };
    for (const Case& c : cases) {
        // A short read leaves the flag at 1, which would let the next short case pass without
        // setting it.
        FileError = 0;
        DataFiles.read_position = c.position;
        Bytes out(size_t(c.n));
        EXPECT_EQ(ReadBlock(out.data(), c.n), c.delivered) << c.position << " " << c.n;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.delivered, bytes.begin() + c.position));
        EXPECT_EQ(FileError, c.delivered < c.n ? 1 : 0) << c.position << " " << c.n;
        // A direct read moves on by the whole count; through the window by what came.
        int32_t moved = c.n >= kDataFileBufferBytes && c.delivered > 0 ? c.n : c.delivered;
        // Where 100000 counts as a direct read, the fourth case ends at 250000, past the end of
        // the file, although only 50000 bytes came.
        EXPECT_EQ(DataFiles.read_position, c.position + moved) << c.position << " " << c.n;
    }
}

// ---- the stream side of media files ----

struct SeenBytes {
    Bytes bytes;
    // What the reader reports back: the distance the read position moves, or kReadFailed. It is
    // independent of how many bytes were offered.
    int64_t take;
};

// Each call replaces the stored bytes, so they show the latest call only, and they stay untouched
// if the reader is not called.
int64_t Remember(const uint8_t* bytes, int64_t size, void* context) {
    auto* seen = static_cast<SeenBytes*>(context);
    seen->bytes.assign(bytes, bytes + size);
    return seen->take;
}

TEST_F(DataFiles_, AReaderGetsTheFileFromTheReadPositionAndMovesItByWhatItTook) {
    fs::path file = Dir() / "media.bin";
    Bytes bytes = Pattern(10000);
    WriteBytes(file, bytes);
    DataFiles.read_name = Name(file);
    DataFiles.read_position = 4097;  // inside the second page: the mapping starts before it
    SeenBytes seen{{}, 123};
    EXPECT_TRUE(ReadFromDataFile(Remember, &seen));
    EXPECT_EQ(seen.bytes, Bytes(bytes.begin() + 4097, bytes.end()));
    EXPECT_EQ(DataFiles.read_position, 4097 + 123);
    EXPECT_EQ(FileError, 0);
    // A value may reach past the bytes it read.
    seen.take = 20000;
    EXPECT_TRUE(ReadFromDataFile(Remember, &seen));
    // The position is now 24220 in a file of 10000 bytes, which sets up the read at the end below.
    EXPECT_EQ(DataFiles.read_position, 4097 + 123 + 20000);
    // At the end: nothing to read, and a failure keeps the position.
    seen.take = kReadFailed;
    EXPECT_FALSE(ReadFromDataFile(Remember, &seen));
    // The previous call left 5780 bytes here, so an empty vector proves that the reader was
    // called, with a size of zero.
    EXPECT_TRUE(seen.bytes.empty());
    EXPECT_EQ(DataFiles.read_position, 4097 + 123 + 20000);
    EXPECT_EQ(FileError, 1);
    // A side without a name reads nothing at all.
    FileError = 0;
    DataFiles.read_name = Text();
    CloseFiles();
    // A marker that Remember would overwrite; its survival shows that the reader was never called.
    seen.bytes = {9};
    EXPECT_FALSE(ReadFromDataFile(Remember, &seen));
    EXPECT_EQ(seen.bytes, Bytes{9});
    EXPECT_EQ(FileError, 1);
}

TEST_F(DataFiles_, AReaderSeesOnlyWhatTheWriteSideWroteOut) {
    fs::path file = Dir() / "both.bin";
    fs::remove(file);
    DataFiles.write_name = DataFiles.read_name = Name(file);
    Bytes bytes = Pattern(10);
    EXPECT_TRUE(AppendToDataFile(bytes.data(), int64_t(bytes.size())));
    SeenBytes seen{{}, 0};
    // Success with zero bytes: the appended ten are still in the write buffer. Taking 0 leaves the
    // read position at the start, so the same call after the flush sees them all.
    EXPECT_TRUE(ReadFromDataFile(Remember, &seen));
    EXPECT_TRUE(seen.bytes.empty());
    EXPECT_TRUE(Flush());
    EXPECT_TRUE(ReadFromDataFile(Remember, &seen));
    EXPECT_EQ(seen.bytes, bytes);
}

TEST_F(DataFiles_, AppendedPiecesLandAsSingleBytesWouldAcrossBufferFlushes) {
    fs::path pieces = Dir() / "pieces.bin";
    fs::path singles = Dir() / "singles.bin";
    Bytes bytes = Pattern(200003);
    // The same writes, once in pieces of odd sizes and once byte by byte, with a jump back
    // into the buffer and one past the end in between.
    auto write = [&](const fs::path& file, bool in_pieces) {
        // The first run leaves its write position at 200100, so the second needs a fresh state to
        // write the same layout.
        ResetDataFiles();
        fs::remove(file);
        DataFiles.write_name = Name(file);
        size_t k = 0;
        // The four pieces add up to the 200003 bytes of the pattern.
        for (size_t piece : {size_t(70001), size_t(5), size_t(61440), size_t(68557)}) {
            if (in_pieces) {
                AppendToDataFile(bytes.data() + k, int64_t(piece));
            } else {
                for (size_t j = 0; j < piece; ++j) WriteByte(bytes[k + j]);
            }
            k += piece;
            // The position drops from 70006 to 70003, so the next piece overwrites the last three
            // bytes of this one.
            if (piece == 5) DataFiles.write_position -= 3;
            // This leaves a gap of 100 bytes, from 131443 to 131543, before the last piece.
            if (piece == 61440) DataFiles.write_position += 100;
        }
        CloseFiles();
        EXPECT_EQ(FileError, 0);
    };
    write(pieces, true);
    write(singles, false);
    Bytes a = ReadBytes(pieces);
    EXPECT_EQ(a.size(), 200003u - 3 + 100);
    EXPECT_EQ(a, ReadBytes(singles));
}

TEST_F(DataFiles_, AWriteSideThatCannotOpenTakesNothing) {
    Bytes bytes = Pattern(10);
    EXPECT_FALSE(AppendToDataFile(bytes.data(), 10));
    EXPECT_EQ(FileError, 1);
    // Refused bytes must not advance the position.
    EXPECT_EQ(DataFiles.write_position, 0);
    // Opening a file for writing does not create its parent directory, so this open fails even
    // though a name is set.
    DataFiles.write_name = Name(Dir() / "no such dir" / "x.bin");
    FileError = 0;
    EXPECT_FALSE(AppendToDataFile(bytes.data(), 10));
    EXPECT_EQ(FileError, 1);
}

}  // namespace
