// Animation playback and colour cycling as state machines driven by a timer: the shell calls Poll()
// every few milliseconds and shows what they ask for. Time comes from services().clock, so tests play
// whole animations with a fake clock.
#pragma once

#include "model/palette.h"
#include "model/palette_entry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillet {

class TProject;

enum class TPlayMode : uint8_t { Forward = 0, Backward = 1, PingPong = 2, LoopForward = 3, LoopBackward = 4 };
// The playback state of a project that is not playing.
inline constexpr uint8_t kPlaybackIdle = 5;
// Longest sleep between two looks at the clock while playing: stop requests are noticed within it.
inline constexpr int kPlaybackSliceMs = 10;
inline constexpr int kMaxFrameDelay = 65535;

// The frames of one play mode over first..last.
class TPlaySequence {
public:
    TPlaySequence(TPlayMode mode, int first, int last);
    int First() const;
    // The frame after `current`, or 0 when the mode ends there. Ping-pong over a single frame keeps
    // showing that frame (once per delay) rather than finding no frame to go to.
    int Next(int current);

private:
    TPlayMode mode_;
    int first_;
    int last_;
    bool backward_ = false;
};

// Where playback shows its frames.
class IPlaybackView {
public:
    virtual ~IPlaybackView() = default;
    virtual void ShowPlaybackFrame(TProject& project, int frame) = 0;
    // The loop ended (range done or stopped): the shell leaves centred mode, re-enables menus and shows
    // the project's current frame again.
    virtual void PlaybackStopped(TProject& project) = 0;
};

class TPlayback {
public:
    // Starts a mode over first..last (clamped to the frame count). Refused (false) while anything plays
    // or without frames.
    bool Start(TProject& project, TPlayMode mode, int first, int last, IPlaybackView* view);
    // Shows the frames that are due. Returns the milliseconds after which to poll again (at most one
    // slice), or -1 once idle.
    int Poll();
    // Ends the loop at once; nothing happens while idle.
    void Stop();
    // Escape stops every mode, Space only play forward. True when the key stopped playback.
    bool KeyStops(bool escape);
    // The project's state: 0..4 for the playing mode, else idle.
    uint8_t State(const TProject* project = nullptr) const;
    bool Playing() const { return project_ != nullptr; }
    TProject* Project() const { return project_; }
    int ShownFrame() const { return frame_; }
    TPlayMode Mode() const { return mode_; }
    // The range being played.
    int First() const { return first_; }
    int Last() const { return last_; }
    // The shell calls this before a project goes away.
    void ProjectClosing(const TProject& project);

private:
    void Show(int64_t mark);

    TProject* project_ = nullptr;
    IPlaybackView* view_ = nullptr;
    TPlayMode mode_ = TPlayMode::Forward;
    std::optional<TPlaySequence> sequence_;
    int frame_ = 0;
    int first_ = 1;
    int last_ = 1;
    int64_t due_ = 0;
};

// The playback range of a project (the first and last buttons).
struct TPlaybackRange {
    int first = 1;
    int last = 1;
    void SetFirst(int value, int frameCount);
    void SetLast(int value, int frameCount);
    void FrameCountChanged(int frameCount);
};

// Frame stepping with wrap-around.
int NextFrameNumber(int current, int frameCount);
int PreviousFrameNumber(int current, int frameCount);

// The delay button: milliseconds, or frames per second with up to three decimals.
std::string DelayDisplay(int delayMs, bool useFps);
// The speed dialog's fps field for a delay: up to four decimals, "1000" for 0 ms.
std::string FpsText(int delayMs);
// The delay for a typed fps value; nothing for text that is no positive number or whose delay would
// not fit a frame delay.
std::optional<int> DelayFromFps(const std::string& text);
// Slower and Faster: the delay moves by 5 % (at least 1 ms), within 0..65535.
int SlowerDelay(int delayMs);
int FasterDelay(int delayMs);
// Slower sets every frame, Faster every frame of first..last, from the delay of frame `current`; both
// mark the project changed.
void ApplySlower(TProject& project, int current);
void ApplyFaster(TProject& project, int current, int first, int last);
// Copies a delay to frames first..last (clamped to the frame count).
void CopyDelay(TProject& project, int delayMs, int first, int last);
// The "A" button: asks whether frame `current`'s delay should go to first..last and copies it on Yes
// (marking the project changed). True when it was copied.
bool ConfirmCopyDelay(TProject& project, int current, int first, int last);

// Colour cycling of the colour gradients. It rotates its own copy of one frame's palette and the views
// show that copy for that frame of that project: the frame's palette is never written, so stepping
// frames, editing or saving while it runs cannot store a rotated palette.
class TColourCycler {
public:
    static constexpr int kStepMs = 10;
    static constexpr int kStepsPerRound = 100;

    // False (not started) when no gradient is enabled with a positive speed, or the frame is missing.
    bool Start(TProject& project, int frame);
    // Runs the steps that are due. True when the palette rotated (the views need redrawing).
    bool Poll();
    void Stop();
    bool Running() const { return project_ != nullptr; }
    // The palette to show for that frame of that project while cycling; null otherwise.
    const TPaletteEntries* DisplayPalette(const TProject& project, int frame) const;
    const TProject* Project() const { return project_; }
    int Frame() const { return frame_; }
    void ProjectClosing(const TProject& project);

private:
    bool Step();

    TProject* project_ = nullptr;
    int frame_ = 0;
    TPalette working_;
    std::array<int64_t, 64> accumulators_{};
    int64_t roundMark_ = 0;
    int stepInRound_ = 0;
};

// True when the project has a colour gradient enabled for cycling with a positive speed.
bool HasCyclingGradient(TProject& project);

} // namespace quillet
