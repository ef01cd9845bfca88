// The CD player against a drive that answers from a table: the picture and its refresh, the
// extrapolation between refreshes, closing an idle drive, the commands' arithmetic, and the
// answers without a drive or a disc.
#include "audio/cd_player.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cd_drive.h"

namespace {

// A disc of ten tracks of 5 minutes, the first at 2000 ms.
struct Drive {
    bool present = true;
    CdMode mode = CdMode::kStopped;
    int32_t position_ms = 2000;
    uint32_t tmsf = 1;
    int32_t start_ms = 2000;
    int32_t length_ms = 10 * 300000;
    int32_t count = 10;
    int32_t opens = 0;
    int32_t closes = 0;
    int32_t questions = 0;  // status calls
    std::vector<std::string> commands;
};
Drive D;

constexpr int32_t kTrackMs = 300000;

const CdDrive kFakeDrive = {
    "fake",
    [] {
        ++D.opens;
        return D.present;
    },
    [] { ++D.closes; },
    [](CdMode* m) {
        ++D.questions;
        *m = D.mode;
        return true;
    },
    [](int32_t* ms) {
        *ms = D.position_ms;
        return true;
    },
    [](uint32_t* tmsf) {
        *tmsf = D.tmsf;
        return true;
    },
    [](int32_t* ms) {
        *ms = D.start_ms;
        return true;
    },
    [](int32_t* ms) {
        *ms = D.length_ms;
        return true;
    },
    [](int32_t* n) {
        *n = D.count;
        return true;
    },
    [](int32_t track, int32_t* ms) {
        *ms = kTrackMs + track;  // each track a little different, to tell them apart
        return true;
    },
    [](int32_t ms) {
        D.commands.push_back("play ms " + std::to_string(ms));
        return true;
    },
    [](uint32_t tmsf) {
        D.commands.push_back("play tmsf " + std::to_string(tmsf));
        return true;
    },
    [](int32_t ms) {
        D.commands.push_back("seek ms " + std::to_string(ms));
        return true;
    },
    [](uint32_t tmsf) {
        D.commands.push_back("seek tmsf " + std::to_string(tmsf));
        return true;
    },
    [] {
        D.commands.push_back("pause");
        return true;
    },
    [] {
        D.commands.push_back("resume");
        return true;
    },
    [] {
        D.commands.push_back("stop");
        return true;
    },
    [](bool open) {
        D.commands.push_back(open ? "door open" : "door closed");
        return true;
    },
};

class CdPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        D = Drive();
        SetCdDrive(&kFakeDrive);
        ResetCdPlayer();
    }
    void TearDown() override {
        ResetCdPlayer();
        SetCdDrive(nullptr);
    }
    static void Ticks(int n) {
        for (int k = 0; k < n; ++k) CdTick();
    }
    static std::vector<std::string> Commands() {
        std::vector<std::string> c = D.commands;
        D.commands.clear();
        return c;
    }
};

TEST_F(CdPlayerTest, WithoutADriveTheQueriesAnswerTheDefaults) {
    D.present = false;
    EXPECT_FALSE(CdRefresh());
    EXPECT_EQ(CdPlayer.disc_length_ms, 3600000);
    EXPECT_EQ(CdPlayer.track_count, 1);
    EXPECT_EQ(CdPlayer.current_track, 1);
    EXPECT_EQ(CdPlayer.track_length_ms, 3600000);
    EXPECT_EQ(CdPlayer.disc_position_ms, 0);
    EXPECT_EQ(CdPlayer.disc_valid, 0);
    EXPECT_EQ(CdPlayer.playing, 0);
    // 54 ticks pass before the next try to open; commands do nothing meanwhile.
    CdPlay(3);
    CdDoor(true);
    EXPECT_EQ(D.opens, 1);
    Ticks(53);
    EXPECT_FALSE(CdRefresh());
    EXPECT_EQ(D.opens, 1);
    CdTick();
    EXPECT_FALSE(CdRefresh());
    EXPECT_EQ(D.opens, 2);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(CdPlayerTest, WithoutADiscTheDefaultsStayAndTheNoDiscQueryIsTrue) {
    D.mode = CdMode::kOpen;
    EXPECT_FALSE(CdRefresh());
    EXPECT_EQ(CdPlayer.disc_valid, 0);
    EXPECT_EQ(CdPlayer.track_count, 1);
    EXPECT_EQ(CdPlayer.disc_length_ms, 3600000);
    // The door command needs no disc.
    CdDoor(false);
    EXPECT_EQ(Commands(), std::vector<std::string>{"door closed"});
}

TEST_F(CdPlayerTest, TheDiscPictureComesFromTheDriveAndIsKeptFor18Ticks) {
    D.position_ms = 2000 + 65000;
    D.tmsf = PackTmsf(1, 1, 5, 0);
    ASSERT_TRUE(CdRefresh());
    EXPECT_EQ(CdPlayer.disc_valid, 1);
    EXPECT_EQ(CdPlayer.disc_start_ms, 2000);
    EXPECT_EQ(CdPlayer.disc_length_ms, 3000000);
    EXPECT_EQ(CdPlayer.track_count, 10);
    EXPECT_EQ(CdPlayer.current_track, 1);
    EXPECT_EQ(CdPlayer.track_length_ms, kTrackMs + 1);
    EXPECT_EQ(CdPlayer.disc_position_ms, 65000);
    EXPECT_EQ(CdPlayer.track_position_ms, 65000);
    EXPECT_EQ(CdPlayer.paused, 1);  // stopped beyond 800 ms counts as paused
    int32_t asked = D.questions;
    Ticks(17);
    EXPECT_TRUE(CdRefresh());
    EXPECT_EQ(D.questions, asked);
    CdTick();
    EXPECT_TRUE(CdRefresh());
    EXPECT_EQ(D.questions, asked + 1);
}

TEST_F(CdPlayerTest, TheDiscsStartLengthAndTracksAreTakenWithinLimits) {
    // A start other than the default corrects the position read before it was known.
    D.start_ms = 150000;
    D.position_ms = 152000;
    D.length_ms = 90000000;
    D.count = 1000;
    ASSERT_TRUE(CdRefresh());
    EXPECT_EQ(CdPlayer.disc_start_ms, 150000);
    EXPECT_EQ(CdPlayer.disc_position_ms, 2000);
    EXPECT_EQ(CdPlayer.disc_length_ms, 86400000);
    EXPECT_EQ(CdPlayer.track_count, 999);
    // Values of 0 or below keep the defaults.
    ResetCdPlayer();
    D.start_ms = 0, D.length_ms = -1, D.count = 0, D.position_ms = 500;
    ASSERT_TRUE(CdRefresh());
    EXPECT_EQ(CdPlayer.disc_start_ms, 2000);
    EXPECT_EQ(CdPlayer.disc_position_ms, 0);
    EXPECT_EQ(CdPlayer.disc_length_ms, 3600000);
    EXPECT_EQ(CdPlayer.track_count, 1);
}

TEST_F(CdPlayerTest, APlayingDiscMoves55MsATickBetweenRefreshes) {
    D.mode = CdMode::kPlaying;
    D.position_ms = 2000 + kTrackMs - 100;
    D.tmsf = PackTmsf(1, 4, 59, 67);  // 4:59 and (67 × 1000 + 37) / 75 ms
    ASSERT_TRUE(CdRefresh());
    EXPECT_EQ(CdPlayer.playing, 1);
    EXPECT_EQ(CdPlayer.track_position_ms, 299893);
    CdTick();
    EXPECT_EQ(CdPlayer.disc_position_ms, kTrackMs - 100 + 55);
    EXPECT_EQ(CdPlayer.track_position_ms, 299948);
    CdTick();  // the track position stops at the track's length
    EXPECT_EQ(CdPlayer.track_position_ms, kTrackMs + 1);
    // From the 17th tick on (countdown 1) the next refresh is due: no more guessing.
    Ticks(14);
    int32_t guessed = CdPlayer.disc_position_ms;
    CdTick();
    EXPECT_EQ(CdPlayer.disc_position_ms, guessed);
}

TEST_F(CdPlayerTest, ADriveNotAskedFor48TicksIsClosed) {
    ASSERT_TRUE(CdRefresh());
    Ticks(47);
    EXPECT_EQ(CdPlayer.device_open, 1);
    CdTick();
    EXPECT_EQ(CdPlayer.device_open, 0);
    EXPECT_EQ(CdPlayer.disc_valid, 0);
    EXPECT_EQ(D.closes, 1);
    Ticks(100);
    EXPECT_EQ(D.closes, 1);
    ASSERT_TRUE(CdRefresh());
    EXPECT_EQ(D.opens, 2);
}

TEST_F(CdPlayerTest, TracksCountRoundTheDisc) {
    struct Case {
        int32_t track;
        uint32_t played;
    } cases[] = {{0, 10}, {12, 2}, {1, 1}, {10, 10}, {-1, 9}, {21, 1}, {INT32_MIN, 2}};
    for (Case c : cases) {
        CdPlay(c.track);
        EXPECT_EQ(Commands(), std::vector<std::string>{"play tmsf " + std::to_string(c.played)})
            << c.track;
        EXPECT_EQ(CdPlayer.refresh_countdown, 0);  // the next query asks the drive
    }
    // Not playing: the track is sought, not played.
    CdSetTrack(12);
    EXPECT_EQ(Commands(), std::vector<std::string>{"seek tmsf 2"});
}

TEST_F(CdPlayerTest, ADiscPositionBeyondTheLengthWrapsToTheStart) {
    struct Case {
        int32_t ms;
        int32_t target;
    } cases[] = {{0, 2000}, {3000000, 2000}, {3000500, 2500}, {-1000, 3001000}, {65000, 67000}};
    for (Case c : cases) {
        CdSetPosition(c.ms);
        EXPECT_EQ(Commands(), std::vector<std::string>{"seek ms " + std::to_string(c.target)})
            << c.ms;
    }
    D.mode = CdMode::kPlaying;
    CdSetPosition(6000500);
    EXPECT_EQ(Commands(), std::vector<std::string>{"play ms 2500"});
}

TEST_F(CdPlayerTest, TrackPositionsGoAsTrackMinutesSecondsAndFrames) {
    D.tmsf = PackTmsf(3, 0, 0, 0);
    struct Case {
        int32_t ms;
        uint32_t tmsf;
    } cases[] = {
        {0, PackTmsf(3, 0, 0, 0)},      {61500, PackTmsf(3, 1, 1, 38)},  // (500 × 3 + 20) / 40
        {993, PackTmsf(3, 0, 0, 74)},    // the last frame of a second
        {999, PackTmsf(3, 0, 0, 74)},    // would be 75, a frame past the second
        {-5, PackTmsf(3, 0, 0, 0)},      // limited to the track
        {999999, PackTmsf(3, 5, 0, 0)},  // limited to the track's last millisecond, 300002
    };
    for (Case c : cases) {
        CdSetTrackPosition(c.ms);
        EXPECT_EQ(Commands(), std::vector<std::string>{"seek tmsf " + std::to_string(c.tmsf)})
            << c.ms;
    }
}

TEST_F(CdPlayerTest, PauseStopAndTheDoorActOnTheDrivesState) {
    D.position_ms = 2000;  // stopped at the start: neither playing nor paused
    CdTogglePause();
    CdStop();
    EXPECT_TRUE(Commands().empty());
    D.mode = CdMode::kPlaying;
    CdTogglePause();
    EXPECT_EQ(Commands(), std::vector<std::string>{"pause"});
    D.mode = CdMode::kPaused;
    CdTogglePause();
    EXPECT_EQ(Commands(), std::vector<std::string>{"resume"});
    CdStop();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"stop", "seek ms 2000"}));
    CdDoor(true);
    EXPECT_EQ(Commands(), std::vector<std::string>{"door open"});
}

TEST_F(CdPlayerTest, JustPastATracksEndTheOldTrackHoldsUntilItsTimeRunsOut) {
    D.mode = CdMode::kPlaying;
    D.tmsf = PackTmsf(1, 4, 55, 0);
    ASSERT_TRUE(CdRefresh());
    ASSERT_EQ(CdPlayer.current_track, 1);
    // The drive names track 2 with a time still in track 1's last 10 seconds.
    CdPlayer.refresh_countdown = 0;
    D.tmsf = PackTmsf(2, 4, 56, 0);
    ASSERT_TRUE(CdRefresh());
    EXPECT_EQ(CdPlayer.current_track, 1);
    CdPlayer.refresh_countdown = 0;
    D.tmsf = PackTmsf(2, 0, 1, 0);
    ASSERT_TRUE(CdRefresh());
    EXPECT_EQ(CdPlayer.current_track, 2);
    EXPECT_EQ(CdPlayer.track_length_ms, kTrackMs + 2);
}

TEST(LinuxCdDrive, AFileThatIsNoCdDriveDoesNotOpen) {
    for (const char* path : {"/nonexistent/cdrom", "/dev/null"}) {
        SetLinuxCdDevicePath(path);
        EXPECT_FALSE(LinuxCdDrive.open()) << path;
        CdMode mode;
        EXPECT_FALSE(LinuxCdDrive.mode(&mode));
        EXPECT_FALSE(LinuxCdDrive.play_from_tmsf(1));
    }
    SetLinuxCdDevicePath(nullptr);
}

}  // namespace
