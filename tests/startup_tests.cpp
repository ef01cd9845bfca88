/*
 * Checks how the run-time starts: it builds program images in memory, raw, appended to a copy of
 * the run-time or inside a hand-made Windows executable, and looks at what start-up makes of them.
 * The process tests write such bytes to a folder of their own, run the real binary on them and
 * compare exit code, standard output and standard error. The remaining tests call the start-up
 * functions directly with byte buffers or argument arrays. The builders feed one another: the
 * minimal image goes into the packed and PE forms, and each test breaks one spot of a good result.
 * Exit code 0 stands for a normal run, 2 for wrong usage, 251 for an image that is refused and 253
 * for lack of memory.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "startup/base/exit.h"
#include "startup/base/image_format.h"
#include "startup/base/process.h"
#include "startup/command_line.h"
#include "startup/image_location.h"
#include "startup/startup.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Creates the folder if needed on each call, so callers may join names to it straight away. An
// unset and an empty variable both lead to /tmp. The process id is part of the name, so a forked
// child calling this would get a different folder from its parent.
fs::path TestDir() {
    const char* tmp = std::getenv("WEXEL_TEST_TMP");
    // One folder per test process: ctest runs the tests of this file side by side.
    fs::path dir =
        fs::path(tmp && *tmp ? tmp : "/tmp") / ("startup_tests." + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// The copies of the run-time the tests make are large; none outlives the test program.
class RemoveTestDir : public testing::Environment {
public:
    // Runs once, after the last test of the program, not after each test.
    void TearDown() override { fs::remove_all(TestDir()); }
};
// Initialising this constant registers the environment before the tests run. The pointer itself is
// not needed again, and GoogleTest owns and deletes the object.
[[maybe_unused]] testing::Environment* const kRemoveTestDir =
    testing::AddGlobalTestEnvironment(new RemoveTestDir);

// A file that cannot be opened gives empty bytes, the same as an empty file, so callers notice it
// through their own checks.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const fs::path& path) {
    Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The old file is removed first, so permission bits from an earlier one of the same name do not
// carry over. The unnamed stream closes at the end of its statement; the bytes are then on file
// and no write handle is left, which matters because Linux refuses to execute a file that is still
// open for writing.
fs::path WriteFile(const std::string& name, const Bytes& bytes, bool executable = false) {
    fs::path path = TestDir() / name;
    fs::remove(path);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    return path;
}

// Writes the low byte first whatever the host's byte order: 0x14C becomes 4C 01. The buffer must
// already reach past at + 1, as nothing here grows it.
void PutU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Low byte first again, so 0x3010 is stored as 10 30 00 00. All four bytes must lie inside the
// buffer.
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Header and sixteen empty sections: the smallest image the run-time accepts.
Bytes MinimalImage() {
    // Starting from zeros, only fields that must differ from 0 are set below. The four magic bytes
    // include the format version in byte 3, which other tests overwrite with 2.
    Bytes image(kFirstPayloadOffset, 0);
    std::memcpy(image.data(), kImageMagic, 4);
    PutU32(image, 8, uint32_t(kFirstPayloadOffset));
    PutU32(image, 12, uint32_t(kSectionCount));
    for (int k = 0; k < kSectionCount; ++k) {
        size_t entry = size_t(kImageHeaderSizeBytes + kSectionEntrySizeBytes * k);
        // Names fill eight bytes, padded with spaces and without a terminator. The padding has to
        // come first, since the name is then copied over its beginning.
        std::memset(&image[entry + 8], ' ', 8);
        std::memcpy(&image[entry + 8], kSectionNames[k], std::strlen(kSectionNames[k]));
        if (k == kSectionPicture || k == kSectionBackground || k == kSectionSprite) {
            PutU32(image, entry + 16, 1);
        }
    }
    return image;
}

// The first argument is taken by value, so the caller's bytes stay as they were unless it assigns
// the result back.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A copy of the run-time with `image` appended and its record patched to the file offset.
Bytes PackedRunTime(const Bytes& image) {
    Bytes file = ReadFile(WEXEL_BINARY);
    // The record is looked up in the run-time's own bytes. Appending at the end does not move it,
    // so the position still holds for the patch below.
    int64_t record = FindImageLocationRecord(file.data(), file.size());
    EXPECT_GE(record, 0);
    // Must be taken before the image is appended: the old length of the file is exactly where the
    // image will start.
    uint32_t offset = uint32_t(file.size());
    file = Concat(file, image);
    PatchImageLocationRecord(file.data(), size_t(record), offset, uint32_t(image.size()));
    return file;
}

// The record as a run-time holds it, unpatched.
Bytes UnpatchedRecord() {
    // Read from the test program itself, which carries a record too. Copying the object as raw
    // bytes lets the tests plant it at any offset of a buffer.
    ImageLocation record = ReadOwnImageLocation();
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// These three values depend on each other and on the .data section, which maps RVA 0x3000 to file
// offset 0x800. The image at RVA 0x3100 is therefore at 0x3100 - 0x3000 + 0x800 = 0x900 in the
// file, and the record at 0x810. Tests below use 0x810 as a literal, so moving the record means
// changing them as well.
constexpr uint32_t kPeRecordRva = 0x3010;
constexpr uint32_t kPeImageRva = 0x3100;
constexpr size_t kPeImageFileOffset = 0x900;

// A Windows executable of two sections whose file offsets differ from their RVAs: .text at
// RVA 0x1000 (file 0x400), .data at RVA 0x3000 (file 0x800) holding the record and the image.
Bytes SyntheticPe(const Bytes& image, uint32_t image_rva = kPeImageRva) {
    // The section holds 0x100 bytes for the record and then the image, rounded up to a multiple of
    // 0x200. An image of 499 bytes takes 0x200, which makes the section 0x300 bytes long.
    const uint32_t data_raw_size = uint32_t(0x100 + ((image.size() + 0x1FF) & ~size_t(0x1FF)));
    Bytes pe(0x800 + data_raw_size, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    // Offset 0x3C of the DOS header holds the file offset of the PE signature.
    PutU32(pe, 0x3C, 0x80);
    std::memcpy(&pe[0x80], "PE\0\0", 4);
    PutU16(pe, 0x84, 0x14C);  // i386
    PutU16(pe, 0x86, 2);      // sections
    PutU16(pe, 0x94, 0xE0);   // optional header size
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header, so it starts at 0x178. Its two headers of 40 bytes end at 0x1C8, well before the
    // data of .text at 0x400. The optional header itself stays all zero.
    size_t sections = 0x80 + 4 + 20 + 0xE0;
    const struct {
        const char* name;
        uint32_t virtual_size, rva, raw_size, raw_offset;
    } table[2] = {{".text", 0x200, 0x1000, 0x200, 0x400},
                  {".data", data_raw_size, 0x3000, data_raw_size, 0x800}};
    for (int i = 0; i < 2; ++i) {
        size_t h = sections + 40 * size_t(i);
        // The name field has eight bytes and the zeros of the buffer fill up the rest.
        std::memcpy(&pe[h], table[i].name, std::strlen(table[i].name));
        PutU32(pe, h + 8, table[i].virtual_size);
        PutU32(pe, h + 12, table[i].rva);
        PutU32(pe, h + 16, table[i].raw_size);
        PutU32(pe, h + 20, table[i].raw_offset);
    }
    Bytes record = UnpatchedRecord();
    // Subtracting the section's RVA and adding its file offset gives 0x810.
    size_t record_offset = 0x800 + (kPeRecordRva - 0x3000);
    std::copy(record.begin(), record.end(), pe.begin() + long(record_offset));
    std::copy(image.begin(), image.end(), pe.begin() + long(kPeImageFileOffset));
    // Patching works on the bytes in place, so the record must have been copied in before. The
    // image is at file offset 0x900 whatever image_rva says, which lets a test point the record at
    // an address outside every section.
    PatchImageLocationRecord(pe.data(), record_offset, image_rva, uint32_t(image.size()));
    return pe;
}

// A run whose exec failed shows up as exit code 127, not as -1.
struct RunResult {
    int exit_code;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

RunResult Spawn(const fs::path& binary, const std::vector<std::string>& args) {
    // Both paths are made before the fork, because the folder name depends on the process id. Each
    // run truncates the same two files, so runs have to follow one another and their text is
    // copied into the result.
    fs::path out = TestDir() / "run.out";
    fs::path err = TestDir() / "run.err";
    pid_t child = fork();
    if (child == 0) {
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The program writes to files, not pipes, so it cannot block on a full pipe while the
        // parent is waiting for it to end.
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        std::vector<char*> argv;
        std::string argv0 = binary.string();
        argv.push_back(argv0.data());
        // execv wants pointers to writable characters, hence the copies. They must not be resized
        // once their addresses are in argv, and the list has to end with a null pointer.
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only if execv failed. Unlike exit, _exit does not run the exit handlers or flush
        // the output buffers the child inherited from the test program.
        _exit(127);
    }
    int status = 0;
    // Waiting for the end of the child comes before reading, so that both files are complete.
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

// Counts line ends, so a last line without one is not counted. An expected count of 1 thus also
// demands that the message ends its line.
int LineCount(const std::string& s) {
    return int(std::count(s.begin(), s.end(), '\n'));
}

TEST(WexelProcess, HelpAndVersionGoToStandardOutput) {
    RunResult help = Spawn(WEXEL_BINARY, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("Usage: wexel [OPTIONS] PROGRAM [ARGS...]"), std::string::npos);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    EXPECT_NE(help.out.find("--max-ticks N"), std::string::npos);
    EXPECT_EQ(help.err, "");
    RunResult version = Spawn(WEXEL_BINARY, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The whole output is compared, so any extra line or missing line end fails.
    EXPECT_EQ(version.out, std::string("wexel ") + WEXEL_VERSION + "\n");
}

TEST(WexelProcess, UsageErrorsExitWithTwo) {
    fs::path image = WriteFile("usage.wxl", MinimalImage());
    // Where a program is named, it is a good image, so the options alone can cause the error. The
    // cases are no arguments, an option without a program, an unknown option, and a tick count
    // that is missing, not a number or negative.
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"--headless"},
                                                         {"--bogus", image},
                                                         {"--max-ticks"},
                                                         {"--max-ticks", "x", image},
                                                         {"--max-ticks=-1", image}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        RunResult r = Spawn(WEXEL_BINARY, args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // Searching backwards from position 0 can match at the very start only, so this tests for
        // a prefix.
        EXPECT_EQ(r.err.rfind("wexel: ", 0), 0u) << r.err;
    }
}

TEST(WexelProcess, InvalidProgramFilesExitWith251AndOneLine) {
    Bytes short_image = MinimalImage();
    short_image.resize(499);
    Bytes version_2 = MinimalImage();
    version_2[3] = 2;
    // Longer than 500 bytes, so that the text is refused for its content and not for its length.
    Bytes text(600, 'x');
    Bytes section_past_end = MinimalImage();
    // Overwrites the first four bytes of one section entry with a value beyond the end of the
    // image. The header stays as it was, which lets the file pass the checks before the loader.
    PutU32(section_past_end, size_t(kImageHeaderSizeBytes + kSectionEntrySizeBytes * kSectionReal),
           8000);
    const struct {
        std::string name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"short.wxl", short_image, "short.wxl: image is 499 bytes, shorter than 500"},
        {"v2.wxl", version_2, "v2.wxl: image format version 2 is not supported"},
        {"text.wxl", text, "text.wxl: is a text file, not a program image"},
        {"empty.wxl", {}, "empty.wxl: file is empty"},
        {"unpatched", ReadFile(WEXEL_BINARY), "unpatched: executable carries no program image"},
        // Valid for start-up, refused by the loader: its one line names the file too.
        {"inconsistent.wxl", section_past_end,
         "wexel: " + (TestDir() / "inconsistent.wxl").string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // None of these files is made executable: even the copy of the run-time is read here as a
        // program file, not started.
        fs::path path = WriteFile(c.name, c.bytes);
        RunResult r = Spawn(WEXEL_BINARY, {path.string()});
        EXPECT_EQ(r.exit_code, 251);
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A path that does not exist and a directory: the message must start with the path as it was
    // given.
    for (const char* missing : {"/nonexistent/prog.wxl", "/"}) {
        RunResult r = Spawn(WEXEL_BINARY, {missing});
        EXPECT_EQ(r.exit_code, 251);
        EXPECT_EQ(LineCount(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("wexel: ") + missing + ": ", 0), 0u) << r.err;
    }
}

TEST(WexelProcess, MinimalImageRunsInEveryForm) {
    Bytes image = MinimalImage();
    fs::path raw = WriteFile("minimal.wxl", image);
    fs::path packed = WriteFile("minimal_packed", PackedRunTime(image), true);
    fs::path pe = WriteFile("minimal.exe", SyntheticPe(image));
    // Here all forms, the packed one too, are named as the program of a plain run-time. "a b"
    // stands after the program and so belongs to it.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {raw}, {"--headless", "--max-ticks", "10", raw.string(), "a b"}, {pe}, {packed}}) {
        RunResult r = Spawn(WEXEL_BINARY, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // The packed executable hands every argument to its program, options included: as
    // options of the run-time these would print the usage or fail with 2.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--help"}, {"--bogus", "x y"}, {"--max-ticks"}}) {
        RunResult r = Spawn(packed, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

TEST(WexelProcess, PackedExecutableValidatesItsOwnImage) {
    Bytes image = MinimalImage();
    image[3] = 2;
    fs::path packed = WriteFile("bad_packed", PackedRunTime(image), true);
    // The argument goes to the program and does not print the usage, so the image is still
    // checked. The message starts with the name of the executable in place of "wexel".
    RunResult r = Spawn(packed, {"--help"});
    EXPECT_EQ(r.exit_code, 251);
    EXPECT_EQ(r.err, "bad_packed: image format version 2 is not supported (only 1)\n");

    Bytes past_end = ReadFile(WEXEL_BINARY);
    int64_t record = FindImageLocationRecord(past_end.data(), past_end.size());
    ASSERT_GE(record, 0);
    // Nothing is appended. 600 bytes starting 100 before the end of the file would run 500 bytes
    // past it.
    PatchImageLocationRecord(past_end.data(), size_t(record), uint32_t(past_end.size() - 100), 600);
    r = Spawn(WriteFile("past_end_packed", past_end, true), {});
    EXPECT_EQ(r.exit_code, 251);
    EXPECT_EQ(LineCount(r.err), 1);
    EXPECT_NE(r.err.find("lies past the end of the executable"), std::string::npos) << r.err;
}

TEST(ImageLocationRecord, RunTimeHoldsExactlyOneUnpatchedRecord) {
    Bytes file = ReadFile(WEXEL_BINARY);
    int64_t record = FindImageLocationRecord(file.data(), file.size());
    ASSERT_GE(record, 0);
    // Byte 13 is the dithering switch, which is on in an unpatched record.
    const uint8_t expected_head[16] = {'W', 'X', 'L', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(&file[size_t(record)], expected_head, 16), 0);
    // The signature text begins at byte 20; the 22 bytes compared are its 21 characters and the
    // terminator.
    EXPECT_EQ(std::memcmp(&file[size_t(record) + 20], "KELB Soft 32-compiler", 22), 0);
    // The second search starts one byte after the first hit, so it would find another record even
    // if the two overlapped.
    size_t after = size_t(record) + 1;
    EXPECT_EQ(FindImageLocationRecord(file.data() + after, file.size() - after), -1);
}

TEST(ImageLocationRecord, SignatureWithoutPrefixIsNoRecord) {
    Bytes bytes(100, 0);
    Bytes record = UnpatchedRecord();
    // Offset 30 is not a multiple of four, so a search in steps of four bytes would miss the
    // record.
    std::copy(record.begin(), record.end(), bytes.begin() + 30);
    EXPECT_EQ(FindImageLocationRecord(bytes.data(), bytes.size()), 30);
    // Spoils the first byte of the prefix and leaves the signature text further on intact.
    bytes[30] = 'X';
    EXPECT_EQ(FindImageLocationRecord(bytes.data(), bytes.size()), -1);
    // A record cut off by the end of the bytes is not found.
    EXPECT_EQ(FindImageLocationRecord(record.data(), record.size() - 1), -1);
}

TEST(FindProgramImage, FindsTheImageInEachForm) {
    Bytes image = MinimalImage();
    ImageSearch search;
    ASSERT_TRUE(FindProgramImage(image.data(), image.size(), &search)) << search.reason;
    EXPECT_EQ(search.source, ImageSource::kRawImage);
    EXPECT_EQ(search.offset_bytes, 0u);
    EXPECT_EQ(search.size_bytes, image.size());

    Bytes packed = PackedRunTime(image);
    ASSERT_TRUE(FindProgramImage(packed.data(), packed.size(), &search)) << search.reason;
    EXPECT_EQ(search.source, ImageSource::kOwnExecutable);
    // The image was appended last, so it starts its own length before the end of the file.
    EXPECT_EQ(search.offset_bytes, packed.size() - image.size());

    Bytes pe = SyntheticPe(image);
    ASSERT_TRUE(FindProgramImage(pe.data(), pe.size(), &search)) << search.reason;
    EXPECT_EQ(search.source, ImageSource::kPeExecutable);
    // The result is the offset in the file, 0x900, not the RVA 0x3100 stored in the record.
    EXPECT_EQ(search.offset_bytes, kPeImageFileOffset);
    EXPECT_EQ(search.size_bytes, image.size());
}

TEST(FindProgramImage, TheDitheringSwitchComesWithTheRecord) {
    Bytes image = MinimalImage();
    ImageSearch search;
    ASSERT_TRUE(FindProgramImage(image.data(), image.size(), &search));
    EXPECT_EQ(search.dither, 1);  // a raw image takes the run-time's own (unpatched) switch

    // Both values are needed: 1 is also what an unpatched record holds, so only 0 shows that the
    // switch is taken from the file being searched.
    for (uint8_t dither : {0, 1}) {
        SCOPED_TRACE(int(dither));
        Bytes packed = PackedRunTime(image);
        int64_t record = FindImageLocationRecord(packed.data(), packed.size());
        ASSERT_GE(record, 0);
        packed[size_t(record) + 13] = dither;
        ASSERT_TRUE(FindProgramImage(packed.data(), packed.size(), &search)) << search.reason;
        EXPECT_EQ(search.dither, dither);

        Bytes pe = SyntheticPe(image);
        // The record is at file offset 0x810, which puts its switch at 0x81D.
        pe[0x810 + 13] = dither;
        ASSERT_TRUE(FindProgramImage(pe.data(), pe.size(), &search)) << search.reason;
        EXPECT_EQ(search.dither, dither);
    }
}

TEST(FindProgramImage, RejectsBrokenWindowsExecutables) {
    Bytes image = MinimalImage();
    Bytes no_pe_header = SyntheticPe(image);
    no_pe_header[0x80] = 'X';
    Bytes huge_lfanew = SyntheticPe(image);
    // An offset so near the 32-bit limit that adding the 24 bytes of signature and file header
    // would wrap round to 8 and seem to lie inside the file.
    PutU32(huge_lfanew, 0x3C, 0xFFFFFFF0u);
    Bytes many_sections = SyntheticPe(image);
    // 65535 headers of 40 bytes need over 2.6 million bytes, far more than this file has.
    PutU16(many_sections, 0x86, 0xFFFF);
    Bytes truncated_raw = SyntheticPe(image);
    // Field 16 of the second section header. With 0x200 bytes the section ends at file offset
    // 0xA00, which leaves 256 bytes from 0x900 on, too few for the image. The file itself is still
    // long enough, so the section's size has to be the limit.
    PutU32(truncated_raw, 0x80 + 24 + 0xE0 + 40 + 16, 0x200);  // .data raw size
    Bytes unpatched = SyntheticPe(image);
    // Offset and size of 0 put the record back into the state that means no image.
    PatchImageLocationRecord(unpatched.data(), 0x810, 0, 0);
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"only MZ", {'M', 'Z', 0, 0}, "truncated"},
        {"no PE signature", no_pe_header, "no valid PE header"},
        {"PE offset past the end", huge_lfanew, "no valid PE header"},
        {"section table past the end", many_sections, "section table lies past the end"},
        {"image RVA in no section", SyntheticPe(image, 0x8000), "lies in no section"},
        {"image in the gap between sections", SyntheticPe(image, 0x1400), "lies in no section"},
        {"image past its section's data", truncated_raw, "runs past the end"},
        {"record not patched", unpatched, "carries no program image"},
        {"image too short", SyntheticPe(Bytes(image.begin(), image.begin() + 499)),
         "image is 499 bytes, shorter than 500"},
    };
    // The two RVA cases fail for different places: 0x1400 is behind .text, which ends at 0x1200,
    // but before .data at 0x3000, while 0x8000 is beyond both. A failed search must also set the
    // source to kNone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSearch search;
        EXPECT_FALSE(FindProgramImage(c.bytes.data(), c.bytes.size(), &search));
        EXPECT_EQ(search.source, ImageSource::kNone);
        EXPECT_NE(std::strstr(search.reason, c.reason), nullptr) << search.reason;
    }
    // The PE image goes through the same run as the other forms.
    RunResult r = Spawn(WEXEL_BINARY, {WriteFile("broken.exe", truncated_raw).string()});
    EXPECT_EQ(r.exit_code, 251);
    EXPECT_EQ(LineCount(r.err), 1);
}

TEST(Arguments, OptionsEndAtProgram) {
    const char* argv[] = {"wexel", "--headless", "--max-ticks=25", "prog.wxl", "--max-ticks",
                          "7",     "-x"};
    StartupRequest request;
    char error[128];
    ASSERT_EQ(ParseArguments(7, argv, &request, error, sizeof error), ArgumentsOutcome::kRun);
    EXPECT_STREQ(request.program_path, "prog.wxl");
    EXPECT_TRUE(request.options.headless);
    EXPECT_EQ(request.options.max_ticks, 25);
    // The program's arguments start with its own name: 7 entries less the 3 before it. The pointer
    // compared next leads into argv itself, so argv has to outlive the request. The second
    // --max-ticks belongs to the program and leaves the 25 alone.
    ASSERT_EQ(request.command_arg_count, 4);
    EXPECT_EQ(request.command_args, argv + 3);

    const char* dashed[] = {"wexel", "--max-ticks", "9", "--", "-prog.wxl"};
    // The same request is used again, so the headless flag of the first call must be reset by the
    // parser. After "--" a name with a leading dash is taken as the program.
    ASSERT_EQ(ParseArguments(5, dashed, &request, error, sizeof error), ArgumentsOutcome::kRun);
    EXPECT_STREQ(request.program_path, "-prog.wxl");
    EXPECT_FALSE(request.options.headless);
    EXPECT_EQ(request.options.max_ticks, 9);

    const char* help_after_program[] = {"wexel", "prog.wxl", "--help"};
    EXPECT_EQ(ParseArguments(3, help_after_program, &request, error, sizeof error),
              ArgumentsOutcome::kRun);

    const char* own[] = {"./game", "--help", "x"};
    // For an executable with its own image no options are parsed: the whole array, element 0
    // included, goes to the program, and a null path marks that there is no program file.
    request = OwnImageRequest(3, own);
    EXPECT_EQ(request.program_path, nullptr);
    EXPECT_EQ(request.command_args, own);
    EXPECT_EQ(request.command_arg_count, 3);
}

TEST(Arguments, ValueOptionsAreCheckedAndKept) {
    // Values come both as a separate argument and after an equals sign. 4294967295 is the largest
    // seed 32 bits can hold; the first bad case below is one more.
    const char* argv[] = {"wexel",    "--seed", "4294967295",     "--clock=2026-01-02T03:04:05.678",
                          "--frames", "out",    "--input=in.txt", "--allow-set-clock",
                          "prog.wxl"};
    StartupRequest request;
    char error[160];
    ASSERT_EQ(ParseArguments(9, argv, &request, error, sizeof error), ArgumentsOutcome::kRun);
    EXPECT_TRUE(request.options.seed_given);
    EXPECT_EQ(request.options.seed, 4294967295u);
    EXPECT_STREQ(request.options.clock_start, "2026-01-02T03:04:05.678");
    EXPECT_STREQ(request.options.frames_dir, "out");
    EXPECT_STREQ(request.options.input_file, "in.txt");
    EXPECT_TRUE(request.options.allow_set_clock);
    EXPECT_EQ(request.options.audio_file, nullptr);

    const struct {
        std::vector<const char*> args;
        const char* message;
    } bad[] = {
        {{"--seed", "4294967296", "p"}, "invalid seed '4294967296'"},
        {{"--seed", "-1", "p"}, "invalid seed '-1'"},
        {{"--clock", "2026-1-02T03:04:05", "p"}, "invalid time"},
        {{"--clock", "2026-01-02T24:00:00", "p"}, "invalid time"},
        {{"--clock", "2026-01-02T03:04:05.6", "p"}, "invalid time"},
        {{"--audio"}, "option '--audio' needs a file"},
        {{"--screenshot=", "p"}, "needs a non-empty name"},
    };
    // The bad times have a month of one digit, hour 24 and a fraction of one digit. "--audio"
    // stands last because its value is what is missing.
    for (const auto& c : bad) {
        std::vector<const char*> args = {"wexel"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(ParseArguments(int(args.size()), args.data(), &request, error, sizeof error),
                  ArgumentsOutcome::kUsageError);
        EXPECT_NE(std::strstr(error, c.message), nullptr) << error;
    }
}

TEST(CommandLine, QuotesAsAWindowsProgramSawIt) {
    const struct {
        std::vector<const char*> args;
        const char* line;
    } cases[] = {
        {{"prog.wxl"}, "prog.wxl"},
        {{"prog.wxl", "a", "b"}, "prog.wxl a b"},
        {{"/my games/p.wxl", "two words"}, "\"/my games/p.wxl\" \"two words\""},
        {{"p", ""}, "p \"\""},
        {{"p", "say \"hi\""}, "p \"say \"\"hi\"\"\""},
        {{"p", "tab\there"}, "p \"tab\there\""},
    };
    // Quotes go round arguments that are empty or contain a space, a tab or a quote, and a quote
    // inside is doubled. That is why the line for say "hi" ends in three: two for the inner one
    // and one that closes the argument.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        char line[128];
        size_t length = FormatCommandLine(c.args.data(), int32_t(c.args.size()), line, sizeof line);
        EXPECT_STREQ(line, c.line);
        EXPECT_EQ(length, std::strlen(c.line));
    }
    // A short buffer gets a terminated prefix and the full length.
    const char* args[] = {"program", "argument"};
    char small[5];
    // "program argument" has 7 + 1 + 8 = 16 characters, of which four and the terminator fit.
    EXPECT_EQ(FormatCommandLine(args, 2, small, sizeof small), 16u);
    EXPECT_STREQ(small, "prog");
}

TEST(CommandLine, IsStoredInWindows1250) {
    const char* args[] = {"hra.wxl", "Žluťoučký kůň", "日本"};
    StoreCommandLine(args, 3);
    // Each Czech letter becomes one byte of code page 1250, for instance 8E for the first. The two
    // Japanese characters are not in it and give one question mark each, not one for each of their
    // UTF-8 bytes.
    EXPECT_EQ(std::string(CommandLine, size_t(CommandLineLength)),
              "hra.wxl \"\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2\" ??");
    EXPECT_EQ(CommandLine[CommandLineLength], 0);
}

TEST(ProgramFileName, IsAbsolute) {
    fs::path image = WriteFile("name.wxl", MinimalImage());
    fs::path previous = fs::current_path();
    // The relative name can be resolved only while the image's folder is the current one, so the
    // name is stored between the two changes. The old folder is restored before the check, so
    // later tests do not depend on its outcome.
    fs::current_path(image.parent_path());
    StoreProgramFileName("name.wxl");
    fs::current_path(previous);
    EXPECT_EQ(std::string(ProgramFileName, size_t(ProgramFileNameLength)),
              fs::canonical(image).string());
}

TEST(StartupState, TimerIntervalAndWindowCentre) {
    EXPECT_EQ(TimerIntervalForVersion(0), 30);
    EXPECT_EQ(TimerIntervalForVersion(0xC0000A04u), 30);  // the Windows 95 family
    EXPECT_EQ(TimerIntervalForVersion(kLinuxPlatformVersion), 60);
    // Odd sizes are halved downwards: 1023 gives 511 and 741 gives 370.
    SetScreenSize(1023, 741);
    EXPECT_EQ(WindowCentre.x_pixels, 511);
    EXPECT_EQ(WindowCentre.y_pixels, 370);
    // The screen size is shared by the whole process, so the headless size is set at the end for
    // tests that run afterwards.
    SetScreenSize(kHeadlessScreenWidth_pixels, kHeadlessScreenHeight_pixels);
}

TEST(OutOfMemoryDeathTest, WritesCaptionAndTextThenExits253) {
    // The plain C locale is taken as a UTF-8 terminal, like every console output.
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        // GoogleTest runs the block in a child process, so neither the locale nor the exit touches
        // this one. The pattern is matched against the child's standard error, where the program's
        // name must come first and the line end last.
        EXPECT_EXIT(
            {
                std::setlocale(LC_CTYPE, locale);
                OutOfMemory();
            },
            testing::ExitedWithCode(253),
            "^[a-z_]+: Nedostatek paměti: Lituji, program bude ukončen z důvodu nedostatku "
            "paměti!\n$");
    }
}

}  // namespace
