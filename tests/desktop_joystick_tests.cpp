// Joysticks through SDL2's joystick subsystem, with virtual joysticks: the device's range
// read through the scaling and the dead band, its buttons, and a joystick unplugged and
// plugged in again while the program runs.
#include <SDL.h>

#include "display/input.h"
#include "exec_test_support.h"
#include "platform/desktop/desktop_internal.h"
#include "platform/desktop_start.h"

namespace {

class SdlJoystickTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        PlatformJoystick none{};
        // The first reading starts the subsystem; no joystick is attached yet.
        ASSERT_FALSE(desktop::ReadSdlJoystick(0, &none));
        CurrentPlatform = StartDesktop(PlatformStart{});
        ResetJoysticks();
    }
    void TearDown() override {
        if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
        if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
        desktop::CloseSdlJoysticks();
        CurrentPlatform = &HeadlessPlatform;
        EngineTest::TearDown();
    }
    void Attach() {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    }
    void Detach() {
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
        index_ = -1;
    }
    // The next tick's reading of joystick 0.
    static void NextReading() {
        JoystickTick();
        ReadJoystick(0);
    }
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlJoystickTest, AxesAndButtonsOfAVirtualJoystick) {
    Attach();
    SDL_JoystickSetVirtualAxis(joystick_, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick_, 1, -32768);
    SDL_JoystickSetVirtualAxis(joystick_, 2, 16384);
    SDL_JoystickSetVirtualButton(joystick_, 1, 1);
    PlatformJoystick raw{};
    ASSERT_TRUE(desktop::ReadSdlJoystick(0, &raw));
    EXPECT_EQ(raw.min[0], -32768);
    EXPECT_EQ(raw.max[0], 32767);
    EXPECT_EQ(raw.position[0], 32767);
    EXPECT_EQ(raw.buttons, 2u);
    NextReading();
    EXPECT_EQ(Joysticks[0].axis[0], 1.0);
    EXPECT_EQ(Joysticks[0].axis[1], 1.0);  // up
    EXPECT_EQ(Joysticks[0].axis[2], 0.5);
    EXPECT_EQ(Joysticks[0].buttons[0], 0);
    EXPECT_EQ(Joysticks[0].buttons[1], 1);
    // A wobble within 1/512 of the range keeps the value; more moves it.
    SDL_JoystickSetVirtualAxis(joystick_, 0, 32767 - 128);
    NextReading();
    EXPECT_EQ(Joysticks[0].axis[0], 1.0);
    SDL_JoystickSetVirtualAxis(joystick_, 0, 128);
    NextReading();
    EXPECT_EQ(Joysticks[0].axis[0], 0.004);
    // Joystick 1 is not there.
    ReadJoystick(1);
    EXPECT_EQ(Joysticks[1].axis[0], 0.0);
    EXPECT_EQ(Joysticks[1].retry, kJoystickRetryTicks);
}

TEST_F(SdlJoystickTest, AnUnpluggedJoystickReadsZeroAndComesBackAfterItsRetry) {
    Attach();
    SDL_JoystickSetVirtualAxis(joystick_, 0, -32768);
    NextReading();
    EXPECT_EQ(Joysticks[0].axis[0], -1.0);
    Detach();
    NextReading();
    EXPECT_EQ(Joysticks[0].axis[0], 0.0);
    EXPECT_EQ(Joysticks[0].retry, kJoystickRetryTicks);
    Attach();
    SDL_JoystickSetVirtualAxis(joystick_, 0, 32767);
    for (int k = 0; k < kJoystickRetryTicks; ++k) NextReading();
    EXPECT_EQ(Joysticks[0].axis[0], 0.0);  // still waiting for its retry
    NextReading();
    EXPECT_EQ(Joysticks[0].axis[0], 1.0);
}

}  // namespace
