// Windows names on Linux: separators, the drive, letter case per component, wildcards, and
// the attributes kept for them.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <set>

#include "file_test_support.h"
#include "system/file_attributes.h"
#include "system/windows_names.h"

namespace {

using namespace file_test;

// The tree is built once and shared by the tests here. Later tests write further files only at its
// top level, so the exact listing of "Games" that the search test expects stays true in whatever
// order the tests run.
class WindowsNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CreateMemoryManager());
        dir_ = ScratchDir("windows_names_tests");
        fs::create_directories(dir_ / "Games" / "Level One");
        WriteBytes(dir_ / "Games" / "Level One" / "Map.DAT", {1});
        WriteBytes(dir_ / "Games" / "readme.txt", {2});
        // Č in UTF-8: a name the code page spells with one byte.
        WriteBytes(dir_ / "Games" /
                       "\xC4\x8D"
                       "ert.txt",
                   {3});
        // Three long names of one short base and extension, numbered in upper-case order.
        fs::create_directories(dir_ / "Saves");
        // The first file created is the last in number: in upper case a space sorts before "G" and
        // "." before "S". That gives "SAVED GAME.DAT", "SAVED GAMES.DAT", "SAVEDGAME.DATA", which
        // the cases below expect as ~1, ~2 and ~3.
        for (const char* name : {"SavedGame.data", "saved games.dat", "Saved game.dat"}) {
            WriteBytes(dir_ / "Saves" / name, {4});
        }
        // Relative names in the tests resolve against the working directory. The tests go on using
        // dir_ after this change, so it has to be an absolute path.
        fs::current_path(dir_);
    }
    static std::string Path(const char* windows_name) {
        Text path;
        if (!LinuxPathOf(Text::FromCString(windows_name), &path)) return "<none>";
        return std::string(path.Bytes(), size_t(path.Length()));
    }
    static fs::path dir_;
};
fs::path WindowsNames::dir_;

TEST_F(WindowsNames, EachComponentResolvesWithoutRegardToLetterCase) {
    struct Case {
        const char* name;
        std::string path;
    };
    std::string root = dir_.string();
    const Case cases[] = {
        {"games\\LEVEL ONE\\map.dat", "Games/Level One/Map.DAT"},
        {"GAMES/Readme.TXT", "Games/readme.txt"},
        {"Games\\\\readme.txt", "Games/readme.txt"},  // doubled separators
        {".\\games\\..\\GAMES\\readme.txt", "./Games/../Games/readme.txt"},
        {"games\\\xE8"
         "ERT.TXT",
         "Games/\xC4\x8D"
         "ert.txt"},                                                // č written as Č
        {"games\\new dir\\Sub\\x.txt", "Games/new dir/Sub/x.txt"},  // missing: as written
        {"games\\", "Games/"},
        {"GAMES\\readme.txt.", "Games/readme.txt"},  // a name's last dots and spaces drop
        {"games\\readme.txt. .", "Games/readme.txt"},
        {"games\\..", "Games/.."},
        {"games\\...", "Games/..."},
        {"games.\\readme.txt", "Games/readme.txt"},  // and a directory's one last dot
        {"games..\\readme.txt", "games../readme.txt"},
        {"GAMES\\LEVELO~1\\map.dat", "Games/Level One/Map.DAT"},  // short forms
        {"saves\\SAVEDG~1.DAT", "Saves/Saved game.dat"},
        {"SAVES\\savedg~2.dat", "Saves/saved games.dat"},
        {"saves\\SAVEDG~3.DAT", "Saves/SavedGame.data"},
        {"saves\\SAVEDG~4.DAT", "Saves/SAVEDG~4.DAT"},
        {"saves\\SAVEDG~1", "Saves/SAVEDG~1"},
        {"games\\README~1.TXT", "Games/README~1.TXT"},  // an 8.3 name has no other form
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Path(c.name), c.path) << c.name;
    // An absolute Linux prefix followed by backslashes must work as well: the prefix keeps its
    // spelling and only "GAMES" changes its letter case.
    EXPECT_EQ(Path((root + "\\GAMES\\readme.txt").c_str()), root + "/Games/readme.txt");
}

// In this mode the directories take their spelling from disk while the last component keeps its
// own letter case: "MAP.dat" stays so although "Map.DAT" exists. Final dots and spaces are still
// dropped, and the drive rules are the same.
TEST_F(WindowsNames, ANameAsWrittenResolvesAllButItsLastComponent) {
    auto written = [](const char* name) {
        Text path;
        if (!LinuxPathAsWritten(Text::FromCString(name), &path)) return std::string("<none>");
        return std::string(path.Bytes(), size_t(path.Length()));
    };
    EXPECT_EQ(written("games\\level one\\MAP.dat"), "Games/Level One/MAP.dat");
    EXPECT_EQ(written("README.TXT"), "README.TXT");
    EXPECT_EQ(written("games\\New.txt. "), "Games/New.txt");
    EXPECT_EQ(written("C:\\Tmp"), "/Tmp");
    EXPECT_EQ(written("C:"), "/");
    EXPECT_EQ(written("games\\"), "Games/");
    EXPECT_EQ(written("D:\\x"), "<none>");
}

TEST_F(WindowsNames, DriveCIsTheRootAndOtherDrivesNameNothing) {
    EXPECT_EQ(Path("C:"), "/");
    EXPECT_EQ(Path("c:\\"), "/");
    EXPECT_EQ(Path("C:\\"), "/");
    // Only the directory part is compared, so the result does not depend on whether the machine
    // has a file of that name.
    EXPECT_EQ(Path("C:\\ETC\\HOSTNAME").substr(0, 5), "/etc/");
    EXPECT_EQ(Path("c:games\\readme.txt"), "Games/readme.txt");  // relative to the current
    EXPECT_EQ(Path("D:\\x"), "<none>");
    EXPECT_EQ(Path("\\\\server\\share\\x"), "<none>");
    // A colon counts only as the second character of a drive name; anywhere else it is refused
    // like the wildcards, the quote, the bar, the angle brackets and a control character.
    for (const char* reserved :
         {"a*.txt", "a?.txt", "a<b", "a>b", "a|b", "a\"b", "a:b", "c:\\a:b", "tab\tname"}) {
        EXPECT_EQ(Path(reserved), "<none>") << reserved;
    }
    char letter = 0;
    // The letter is reported in upper case. A backslash may follow the colon but a forward slash
    // may not, and a digit is no drive.
    EXPECT_TRUE(IsDriveName("c:", 2, &letter));
    EXPECT_EQ(letter, 'C');
    EXPECT_TRUE(IsDriveName("Z:\\", 3, &letter));
    EXPECT_FALSE(IsDriveName("C:/", 3, &letter));
    EXPECT_FALSE(IsDriveName("1:", 2, &letter));
}

TEST_F(WindowsNames, WildcardsMatchAsTheDirectorySearchDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Some rows pin rules that a plain glob would not give: "*.*" takes names without a dot, "*."
    // takes only those, and "?" stands for at most one character, never for a dot. The last row
    // pairs the upper-case and lower-case byte of one letter in the code page, so case folding has
    // to reach beyond ASCII.
    const Case cases[] = {
        {"*.*", "readme", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".", true},
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*.", "readme", true},
        {"*.", "a.txt", false},
        {"data.*", "data", true},
        {"data.*", "DATA.1", true},
        {"*a*b*", "xxaybzz", true},
        {"*a*b*", "xxbya", false},
        {"save?.dat", "save.dat", true},  // "?" matches nothing before a dot
        {"save?.dat", "save12.dat", false},
        {"file??", "file1", true},  // or at the end
        {"a?b", "a.b", false},
        {"a.txt.", "A.TXT", true},  // a last dot also matches the end of the name
        {"*.txt", ".txt", true},
        {"*.t*", "a.b.txt", true},
        {"\xC8*",
         "\xE8"
         "ert",
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            WildcardMatch(c.pattern, int32_t(strlen(c.pattern)), c.name, int32_t(strlen(c.name))),
            c.match)
            << c.pattern << " " << c.name;
    }
}

TEST_F(WindowsNames, ASearchListsTheMatchesOfOneDirectoryWithItsDots) {
    std::set<std::string> names;
    // The lambda captures nothing; the set that it fills reaches it through the context pointer.
    auto collect = [](const char* name, int32_t n, const Text&, void* context) {
        static_cast<std::set<std::string>*>(context)->insert(std::string(name, size_t(n)));
        return true;
    };
    EXPECT_TRUE(ForEachMatch(Text::FromCString("GAMES\\*"), collect, &names));
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "Level One", "readme.txt",
                                            "\xE8"
                                            "ert.txt"}));
    // A search adds to the set and leaves older names in it, so it is emptied first, or the
    // comparison below would also see the names from "GAMES".
    names.clear();
    EXPECT_TRUE(ForEachMatch(Text::FromCString("games\\level one\\*.dat"), collect, &names));
    EXPECT_EQ(names, std::set<std::string>{"Map.DAT"});
    // A search fails both when no pattern follows the last separator and when the directory does
    // not exist.
    EXPECT_FALSE(ForEachMatch(Text::FromCString("games\\"), collect, &names));
    EXPECT_FALSE(ForEachMatch(Text::FromCString("nowhere\\*"), collect, &names));
    // The root has no dots of its own.
    names.clear();
    EXPECT_FALSE(ForEachMatch(Text::FromCString("C:\\."), collect, &names));
    EXPECT_TRUE(ForEachMatch(Text::FromCString("\\*.*"), collect, &names));
    EXPECT_EQ(names.count("."), 0u);
    EXPECT_EQ(names.count(".."), 0u);
}

TEST_F(WindowsNames, AttributesMapToPermissionsAndTheRecordedBits) {
    fs::path file = dir_ / "attributes.txt";
    WriteBytes(file, {1});
    uint32_t a = 0;
    ASSERT_TRUE(ReadAttributes(file.c_str(), &a));
    EXPECT_EQ(a, kAttributeArchive) << "a written file without a record";
    ASSERT_TRUE(WriteAttributes(file.c_str(), kAttributeReadOnly | kAttributeArchive));
    struct stat st;
    // The read-only attribute is checked on the file itself: 0200 is the owner's write permission,
    // which must be gone.
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0200, 0u);
    ASSERT_TRUE(ReadAttributes(file.c_str(), &a));
    EXPECT_EQ(a, kAttributeReadOnly | kAttributeArchive);
    ASSERT_TRUE(ReadAttributes(dir_.c_str(), &a));
    EXPECT_EQ(a, kAttributeDirectory);
    WriteBytes(dir_ / ".dotted", {1});
    ASSERT_TRUE(ReadAttributes((dir_ / ".dotted").c_str(), &a));
    // A leading dot is enough to make a file hidden; no attributes were written for this one.
    EXPECT_EQ(a, kAttributeHidden | kAttributeArchive);

    // Hidden, system and archive live in the extended attribute, where there is one.
    if (setxattr(file.c_str(), "user.wexel_probe", "1", 1, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes on this file system";
    }
    // Leaving out the read-only bit must also clear it, as the exact comparison after reading back
    // shows.
    ASSERT_TRUE(WriteAttributes(file.c_str(), kAttributeHidden | kAttributeSystem));
    char value[32] = {};
    ssize_t n = getxattr(file.c_str(), kAttributeRecordName, value, sizeof value);
    // The record is hexadecimal text of the combined bits: hidden 0x2 and system 0x4 give "0x6". A
    // failed read returns -1, which becomes an empty string here and not a huge length.
    EXPECT_EQ(std::string(value, size_t(n > 0 ? n : 0)), "0x6");
    ASSERT_TRUE(ReadAttributes(file.c_str(), &a));
    EXPECT_EQ(a, kAttributeHidden | kAttributeSystem);
    // A record written by a file server in the same form (with its zero byte) reads alike.
    setxattr(file.c_str(), kAttributeRecordName, "0x22", 5, 0);
    ASSERT_TRUE(ReadAttributes(file.c_str(), &a));
    EXPECT_EQ(a, kAttributeHidden | kAttributeArchive);
}

}  // namespace
