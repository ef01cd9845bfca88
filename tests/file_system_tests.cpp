// The attribute elements on the data files' names: set and clear on the write name, tested on
// the read name, a state already held as a failure, and a directory taking the recorded bits
// without its directory bit. Needs user extended attributes (skipped without them).
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <string>

#include "file_test_support.h"
#include "system/data_files.h"
#include "system/file_attributes.h"
#include "system/file_system.h"

namespace {

using namespace file_test;

class FileAttributes : public DataFilesTest {
protected:
    void SetUp() override {
        DataFilesTest::SetUp();
        dir_ = ScratchDir("file_system_tests");
        fs::current_path(dir_);
        WriteBytes("probe", {1});
        if (setxattr("probe", "user.wexel_probe", "1", 1, 0) != 0) {
            GTEST_SKIP() << "no user extended attributes on this file system";
        }
    }
    // Both sides name the file, in other letters than it has.
    static void Name(const char* read, const char* write) {
        DataFiles.read_name = Text::FromCString(read);
        DataFiles.write_name = Text::FromCString(write);
    }
    static std::string Record(const char* path) {
        char value[32] = {};
        ssize_t n = getxattr(path, kAttributeRecordName, value, sizeof value);
        return std::string(value, size_t(n > 0 ? n : 0));
    }
    fs::path dir_;
};

TEST_F(FileAttributes, TheRecordedBitsChangeOnTheWriteNameAndTestOnTheReadName) {
    WriteBytes("Save.dat", {1});
    Name("SAVE.DAT", "save.DAT");
    struct Step {
        uint32_t mask;
        bool set;
        uint8_t error;  // FileError after the change
        const char* record;
    };
    const Step steps[] = {
        {kAttributeHidden, true, 0, "0x22"},  // a new file has its archive bit
        {kAttributeSystem, true, 0, "0x26"},  {kAttributeArchive, false, 0, "0x6"},
        {kAttributeArchive, false, 1, "0x6"},  // already clear: a failure, nothing written
        {kAttributeHidden, false, 0, "0x4"},
    };
    for (const Step& s : steps) {
        FileError = 0;
        ChangeWriteFileAttribute(s.mask, s.set);
        EXPECT_EQ(FileError, s.error) << s.record;
        EXPECT_EQ(Record("Save.dat"), s.record);
    }
    FileError = 0;
    EXPECT_FALSE(TestReadFileAttribute(kAttributeHidden));
    EXPECT_TRUE(TestReadFileAttribute(kAttributeSystem));
    EXPECT_FALSE(TestReadFileAttribute(kAttributeArchive));
    EXPECT_FALSE(TestReadFileAttribute(kAttributeReadOnly));
    EXPECT_EQ(FileError, 0);
}

TEST_F(FileAttributes, ADirectoryTakesTheBitsWithoutItsDirectoryBit) {
    fs::create_directories("Saves");
    Name("saves", "SAVES");
    ChangeWriteFileAttribute(kAttributeHidden, true);
    EXPECT_EQ(FileError, 0);
    EXPECT_EQ(Record("Saves"), "0x2");
    EXPECT_TRUE(TestReadFileAttribute(kAttributeHidden));
    EXPECT_TRUE(TestReadFileAttribute(kAttributeDirectory));
    EXPECT_EQ(FileError, 0);
}

}  // namespace
