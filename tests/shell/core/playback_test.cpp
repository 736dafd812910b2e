/*
 * Tests frame playback, palette cycling and the delay helpers against the fake services' clock,
 * which moves only when a test advances it, so every timing is exact. TPlayback is started on a
 * project and a frame range, and Poll is then called again and again. It shows frames through an
 * IPlaybackView and reports its end through PlaybackStopped. TColourCycler is also started and
 * polled, but on one frame, and it hands out a rotated display palette. Free functions cover
 * ranges, frame stepping, delay texts and the delay commands.
 */
#include "shell/core/playback.h"

#include "model/frame.h"
#include "model/gradient.h"
#include "model/project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

using quillet::testing::FakeServices;

// Records each shown frame with the fake clock's time at that moment and counts the stop calls, so
// tests can check order and timing.
struct Recorder final : IPlaybackView {
    FakeServices* services = nullptr;
    std::vector<int> frames;
    std::vector<int64_t> times;
    int stops = 0;
    void ShowPlaybackFrame(TProject&, int frame) override {
        frames.push_back(frame);
        times.push_back(services->clock.tickMs);
    }
    void PlaybackStopped(TProject&) override { ++stops; }
};

struct PlaybackFixture : ::testing::Test {
    FakeServices services;
    TProject project;
    TPlayback playback;
    Recorder view;

    void SetUp() override {
        // Five 4 x 4 frames; the tests expect every frame to start with a delay of 40 ms.
        ASSERT_TRUE(project.SetSize(4, 4, 5));
        view.services = &services;
    }
    // Polls with the clock moving `step` ms between polls until `frames` frames were shown or playback ended.
    void Run(size_t frames, int64_t step = 1) {
        // The guard ends the loop after 100000 polls in case playback neither stops nor shows
        // enough frames.
        for (int guard = 0; guard < 100000 && playback.Playing() && view.frames.size() < frames; ++guard) {
            services.clock.Advance(step);
            playback.Poll();
        }
    }
};

TEST_F(PlaybackFixture, SequencesOfEveryModeAndSmallRange) {
    using M = TPlayMode;
    // PingPong turns at both ends without showing an end frame twice, so 1..3 gives 1, 2, 3, 2, 1;
    // a single frame only repeats; loops start over at their first frame.
    const struct {
        M mode;
        int first, last;
        std::vector<int> frames;
        bool ends;
    } cases[] = {
        {M::Forward, 1, 1, {1}, true},
        {M::Forward, 1, 2, {1, 2}, true},
        {M::Forward, 1, 3, {1, 2, 3}, true},
        {M::Backward, 1, 1, {1}, true},
        {M::Backward, 1, 2, {2, 1}, true},
        {M::Backward, 1, 3, {3, 2, 1}, true},
        {M::LoopForward, 1, 1, {1, 1, 1, 1, 1, 1, 1}, false},
        {M::LoopForward, 1, 2, {1, 2, 1, 2, 1, 2, 1}, false},
        {M::LoopForward, 1, 3, {1, 2, 3, 1, 2, 3, 1}, false},
        {M::LoopBackward, 1, 1, {1, 1, 1, 1, 1, 1, 1}, false},
        {M::LoopBackward, 1, 2, {2, 1, 2, 1, 2, 1, 2}, false},
        {M::LoopBackward, 1, 3, {3, 2, 1, 3, 2, 1, 3}, false},
        {M::PingPong, 1, 1, {1, 1, 1, 1, 1, 1, 1}, false},
        {M::PingPong, 1, 2, {1, 2, 1, 2, 1, 2, 1}, false},
        {M::PingPong, 1, 3, {1, 2, 3, 2, 1, 2, 3}, false},
        {M::PingPong, 2, 5, {2, 3, 4, 5, 4, 3, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << int(c.mode) << " range " << c.first << ".." << c.last);
        view.frames.clear();
        view.times.clear();
        view.stops = 0;
        ASSERT_TRUE(playback.Start(project, c.mode, c.first, c.last, &view));
        // State gives the mode as a byte while playing and kPlaybackIdle afterwards.
        EXPECT_EQ(playback.State(&project), uint8_t(c.mode));
        // Ending modes are run for one frame more than they show, so polling goes on until
        // playback stops by itself.
        Run(c.frames.size() + (c.ends ? 1 : 0));
        if (!c.ends) {
            EXPECT_TRUE(playback.Playing());
            // Loops are stopped by hand, so each case ends with exactly one stop call.
            playback.Stop();
        }
        EXPECT_EQ(view.frames, c.frames);
        EXPECT_EQ(view.stops, 1);
        EXPECT_EQ(playback.State(&project), kPlaybackIdle);
        // Every frame stays up for its 40 ms, a single-frame loop included (it must not spin).
        for (size_t i = 1; i < view.times.size(); ++i)
            EXPECT_EQ(view.times[i] - view.times[i - 1], 40);
    }
}

TEST_F(PlaybackFixture, FramesKeepTheirOwnDelaysWithoutDrift) {
    // With 10, 0 and 55 ms, frame 2 comes 10 ms after frame 1, and its zero delay brings frame 3
    // at the next poll, 1 ms later.
    project.SetFrameTime(1, 10);
    project.SetFrameTime(2, 0);
    project.SetFrameTime(3, 55);
    ASSERT_TRUE(playback.Start(project, TPlayMode::Forward, 1, 3, &view));
    // Four frames are asked for, but playback ends after three.
    Run(4);
    EXPECT_EQ(view.frames, (std::vector<int>{1, 2, 3}));
    // A zero delay lasts one poll.
    EXPECT_EQ(view.times, (std::vector<int64_t>{0, 10, 11}));

    // A timer that comes up to 7 ms late every time still keeps the long run on the clock.
    for (int n = 1; n <= 5; ++n)
        project.SetFrameTime(n, 40);
    view.frames.clear();
    view.times.clear();
    const int64_t start = services.clock.tickMs;
    ASSERT_TRUE(playback.Start(project, TPlayMode::LoopForward, 1, 5, &view));
    // With 7 ms between polls each frame is noticed up to 6 ms late; the next frame is timed from
    // when the last one was due, so after 1000 frames the last time is still at most 7 ms past
    // start + 40000.
    Run(1001, 7);
    playback.Stop();
    ASSERT_EQ(view.times.size(), 1001u);
    EXPECT_LE(view.times.back() - start - 1000 * 40, 7);
}

TEST_F(PlaybackFixture, PollAsksForTheNextLookWithinOneSlice) {
    project.SetFrameTime(1, 35);
    ASSERT_TRUE(playback.Start(project, TPlayMode::Forward, 1, 2, &view));
    // Poll answers how long to wait before the next call: a full slice while much of frame 1's 35
    // ms remains, then the 5 ms left.
    EXPECT_EQ(playback.Poll(), kPlaybackSliceMs);
    services.clock.Advance(30);
    EXPECT_EQ(playback.Poll(), 5);
    services.clock.Advance(5);
    EXPECT_EQ(playback.Poll(), kPlaybackSliceMs); // frame 2 shown
    EXPECT_EQ(playback.ShownFrame(), 2);
    services.clock.Advance(40);
    // -1 tells that playback has ended.
    EXPECT_EQ(playback.Poll(), -1);
    EXPECT_FALSE(playback.Playing());
}

TEST_F(PlaybackFixture, StartAndStopRules) {
    ASSERT_TRUE(playback.Start(project, TPlayMode::LoopForward, 1, 5, &view));
    // A second Start while playing is refused.
    EXPECT_FALSE(playback.Start(project, TPlayMode::Forward, 1, 5, &view)); // already playing
    EXPECT_FALSE(playback.KeyStops(false));                                 // Space only stops play forward
    EXPECT_TRUE(playback.KeyStops(true));
    EXPECT_EQ(view.stops, 1);
    playback.Stop(); // idle: nothing more
    EXPECT_EQ(view.stops, 1);

    ASSERT_TRUE(playback.Start(project, TPlayMode::Forward, 1, 5, &view));
    EXPECT_TRUE(playback.KeyStops(false));
    // A range beyond the frames is cut to them.
    ASSERT_TRUE(playback.Start(project, TPlayMode::Backward, 3, 99, &view));
    EXPECT_EQ(playback.ShownFrame(), 5);
    // A project going away ends playback without calling back into it.
    playback.ProjectClosing(project);
    EXPECT_FALSE(playback.Playing());
    EXPECT_EQ(view.stops, 2);
}

TEST(PlaybackRange, EditingAndFrameCountChanges) {
    TPlaybackRange range{3, 6};
    // SetFirst and SetLast take the frame count: a first beyond the last raises the last, a last
    // below the first lowers the first, and both are clamped to the count.
    range.SetFirst(8, 10); // last raised to it
    EXPECT_EQ(range.first, 8);
    EXPECT_EQ(range.last, 8);
    range.SetFirst(20, 10); // clamped to the count
    EXPECT_EQ(range.first, 10);
    range.SetLast(4, 10); // first lowered to it
    EXPECT_EQ(range.first, 4);
    EXPECT_EQ(range.last, 4);
    range.SetLast(50, 10);
    EXPECT_EQ(range.last, 10);
    // With 3 frames the first, 4, lies beyond the count and goes back to 1, and the last is cut to
    // 3.
    range.FrameCountChanged(3); // first beyond the count goes back to 1
    EXPECT_EQ(range.first, 1);
    EXPECT_EQ(range.last, 3);
    range = {2, 3};
    // Here the last follows the grown count, from 3 to 7.
    range.FrameCountChanged(7);
    EXPECT_EQ(range.first, 2);
    EXPECT_EQ(range.last, 7);
}

TEST(FrameStepping, WrapsAtBothEnds) {
    const struct {
        int current, count, next, previous;
    } cases[] = {{1, 5, 2, 5}, {5, 5, 1, 4}, {3, 5, 4, 2}, {1, 1, 1, 1}, {1, 2, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(NextFrameNumber(c.current, c.count), c.next) << c.current << "/" << c.count;
        EXPECT_EQ(PreviousFrameNumber(c.current, c.count), c.previous) << c.current << "/" << c.count;
    }
}

// The fps texts are 1000 / ms cut, not rounded, with trailing zeros dropped, 3 decimals on the
// button and 4 in the dialog, so 65535 ms gives 0.015 and 0.0152; 0 ms counts as 1000 fps.
TEST(Delays, DisplayAndFpsTexts) {
    const struct {
        int ms;
        const char* button;
        const char* buttonFps;
        const char* dialogFps;
    } cases[] = {{40, "40", "25", "25"},
                 {0, "0", "1000", "1000"},
                 {30, "30", "33.333", "33.3333"},
                 {7, "7", "142.857", "142.8571"},
                 {65535, "65535", "0.015", "0.0152"},
                 {1000, "1000", "1", "1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DelayDisplay(c.ms, false), c.button);
        EXPECT_EQ(DelayDisplay(c.ms, true), c.buttonFps);
        EXPECT_EQ(FpsText(c.ms), c.dialogFps);
    }
}

// The delay is 1000 / fps rounded to whole ms, with a comma accepted as the decimal mark: "0,5"
// gives 2000, "0.01526" gives 65531, and "3000" rounds to 0.
TEST(Delays, FpsToDelayRefusesWhatCannotBeADelay) {
    const struct {
        const char* text;
        std::optional<int> ms;
    } cases[] = {{"25", 40},
                 {"33.3333", 30},
                 {"0,5", 2000},
                 {"1000", 1},
                 {"3000", 0},
                 {"0", std::nullopt},
                 {"", std::nullopt},
                 {"abc", std::nullopt},
                 {"-5", std::nullopt},
                 {"0.0152", std::nullopt},
                 {"0.01526", 65531},
                 {"0.0000001", std::nullopt},
                 {"1.2.3", std::nullopt},
                 {"1e400", std::nullopt}};
    // Refused: zero, empty text, non-numbers, negatives, text left after the number, values out of
    // range such as 1e400, and any fps whose delay passes 65535 ("0.0152" would be about 65789).
    for (const auto& c : cases)
        EXPECT_EQ(DelayFromFps(c.text), c.ms) << '"' << c.text << '"';
}

TEST(Delays, SlowerAndFaster) {
    const struct {
        int ms, slower, faster;
    } cases[] = {{10, 11, 9},          {0, 1, 0}, {100, 105, 95}, {40, 42, 38}, {65535, 65535, 62259},
                 {65000, 65535, 61750}};
    for (const auto& c : cases) {
        EXPECT_EQ(SlowerDelay(c.ms), c.slower) << c.ms;
        EXPECT_EQ(FasterDelay(c.ms), c.faster) << c.ms;
    }
}

TEST(Delays, CommandsOverFramesAndRanges) {
    FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(2, 2, 6));
    project.SetFrameTime(3, 100);
    // A single frame number applies frame 3's slower delay, 100 to 105, to every frame, including
    // those at 40.
    ApplySlower(project, 3); // every frame
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(project.FrameTime(n), 105);
    EXPECT_TRUE(project.IsModified());
    // With a range, only frames 2 to 4 change, from 105 to 100.
    ApplyFaster(project, 3, 2, 4); // the range only
    EXPECT_EQ(project.FrameTime(1), 105);
    EXPECT_EQ(project.FrameTime(2), 100);
    EXPECT_EQ(project.FrameTime(4), 100);
    EXPECT_EQ(project.FrameTime(5), 105);
    // The range 5..99 is cut to frames 5 and 6, and slot 7 keeps 40.
    CopyDelay(project, 7, 5, 99); // cut to the frames
    EXPECT_EQ(project.FrameTime(5), 7);
    EXPECT_EQ(project.FrameTime(6), 7);
    EXPECT_EQ(project.FrameTime(7), 40); // untouched slot beyond the frames
}

TEST(Delays, CopyToTheRangeAfterAskingFirst) {
    FakeServices services;
    TProject project;
    ASSERT_TRUE(project.SetSize(2, 2, 5));
    project.SetFrameTime(2, 70);
    // The No leaves every delay and the modified flag alone; the Yes then copies frame 2's 70 ms
    // to frames 3 to 5.
    services.messages.script = {Answer::No, Answer::Yes};
    EXPECT_FALSE(ConfirmCopyDelay(project, 2, 3, 5));
    EXPECT_EQ(project.FrameTime(4), 40);
    EXPECT_FALSE(project.IsModified());
    EXPECT_TRUE(ConfirmCopyDelay(project, 2, 3, 5));
    EXPECT_EQ(project.FrameTime(3), 70);
    EXPECT_EQ(project.FrameTime(5), 70);
    EXPECT_EQ(project.FrameTime(1), 40);
    EXPECT_TRUE(project.IsModified());
    ASSERT_EQ(services.messages.questions.size(), 2u);
    EXPECT_EQ(services.messages.questions[0], "Set the delay Value of frames 3-5 to 70ms ?");
}

struct CyclingFixture : ::testing::Test {
    FakeServices services;
    TProject project;
    TColourCycler cycler;
    TPaletteEntries original{};

    void SetUp() override {
        ASSERT_TRUE(project.SetSize(4, 4, 3));
        // Distinct red values make each entry unique, so Shift can find where an entry moved; the
        // fourth byte alternates 0 and 1.
        for (int i = 0; i < 256; ++i)
            original[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i), uint8_t(i & 1)};
        for (int n = 1; n <= 3; ++n)
            project.ColorFrame(n)->SetPalette(original, true, false);
        original = project.ColorFrame(1)->Palette(); // as the frame keeps it (flag bytes normalised)
        // Every gradient is disabled first, so only those a test sets up take part.
        for (int g = 1; g <= TProject::kGradientCount; ++g)
            project.GradientOf(kLayerColour, g).enabled = false;
    }
    TGradient& Gradient(int g, int start, int end, int speed) {
        TGradient& gradient = project.GradientOf(kLayerColour, g);
        gradient.SetRange(start, end);
        gradient.speed = speed;
        gradient.enabled = true;
        return gradient;
    }
    // How far entry `start` of an ascending range moved (entries advance towards the end).
    int Shift(const TPaletteEntries& shown, int start, int end) {
        const int length = end - start + 1;
        // Returns the offset at which the original start entry now sits, or -1 when it is not in
        // the range.
        for (int k = 0; k < length; ++k)
            if (shown[size_t(start + k)] == original[size_t(start)]) return k;
        return -1;
    }
};

TEST_F(CyclingFixture, GradientsAdvanceBySpeedEntriesPerSecond) {
    // Each gradient rotates its range at its speed in entries per second, here over one second.
    Gradient(1, 0, 63, 50);
    Gradient(2, 100, 110, 1);
    Gradient(3, 120, 130, 3);
    Gradient(4, 140, 150, 0); // enabled without speed: still
    TGradient& off = Gradient(5, 160, 170, 7);
    off.enabled = false;
    Gradient(6, 200, 220, 250); // faster than one entry a step
    ASSERT_TRUE(cycler.Start(project, 2));
    for (int t = 0; t < 1000; t += 4) { // one second, polled late and unevenly against the 10 ms steps
        services.clock.Advance(4);
        cycler.Poll();
    }
    // The cycler's display palette for frame 2, the frame it cycles.
    const TPaletteEntries& shown = *cycler.DisplayPalette(project, 2);
    EXPECT_EQ(Shift(shown, 0, 63), 50);
    EXPECT_EQ(Shift(shown, 100, 110), 1);
    EXPECT_EQ(Shift(shown, 120, 130), 3);
    EXPECT_EQ(Shift(shown, 140, 150), 0);
    EXPECT_EQ(Shift(shown, 160, 170), 0);
    // 250 steps in the 21-entry range 200 to 220 wrap to 250 % 21 = 19.
    EXPECT_EQ(Shift(shown, 200, 220), 250 % 21);
    EXPECT_EQ(shown[255], original[255]); // outside every gradient
}

TEST_F(CyclingFixture, FramePaletteIsNeverTouched) {
    Gradient(1, 0, 15, 40);
    ASSERT_TRUE(cycler.Start(project, 1));
    bool rotated = false;
    for (int step = 0; step < 300; ++step) {
        services.clock.Advance(10);
        rotated = cycler.Poll() || rotated;
        // The user steps frames and the views ask for palettes meanwhile.
        project.SetCurrentFrame(step % 3 + 1);
        // Only frame 1 is cycled, so frame 2 has no display palette whichever frame is current.
        EXPECT_EQ(cycler.DisplayPalette(project, 2), nullptr);
    }
    EXPECT_TRUE(rotated);
    EXPECT_NE(*cycler.DisplayPalette(project, 1), original);
    // The frames' own palettes stay as they were; only the display palette rotates.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(project.ColorFrame(n)->Palette(), original) << n;
    cycler.Stop();
    EXPECT_FALSE(cycler.Running());
    EXPECT_EQ(cycler.DisplayPalette(project, 1), nullptr);
    EXPECT_EQ(project.ColorFrame(1)->Palette(), original);
}

TEST_F(CyclingFixture, RefusedWithoutACyclingGradientOrFrame) {
    // No enabled gradient, a gradient of speed 0, and frame 4 of 3 frames are each refused.
    EXPECT_FALSE(cycler.Start(project, 1));
    Gradient(1, 0, 15, 0);
    EXPECT_FALSE(cycler.Start(project, 1));
    Gradient(1, 0, 15, 5);
    EXPECT_FALSE(cycler.Start(project, 4));
    EXPECT_TRUE(cycler.Start(project, 3));
    // The frame it cycles goes away: cycling ends.
    project.DeleteFrame(3);
    // The next Poll finds the cycled frame gone and ends cycling.
    cycler.Poll();
    EXPECT_FALSE(cycler.Running());
    ASSERT_TRUE(cycler.Start(project, 1));
    cycler.ProjectClosing(project);
    EXPECT_FALSE(cycler.Running());
}

} // namespace
} // namespace quillet
