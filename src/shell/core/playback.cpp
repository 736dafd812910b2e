/*
 * Playback and colour cycling are driven from the shell's timer, alongside the delay and range
 * arithmetic the playback controls use. TPlayback owns a TPlaySequence for the running mode. On
 * each Poll, once the current frame's delay has passed, it asks the sequence for the next frame
 * and shows it through IPlaybackView; a 0 from the sequence, or a frame beyond the project, stops
 * playback. TColourCycler rotates a private palette copy in 10 ms steps grouped into rounds of
 * 100. Both keep a raw project pointer, so the shell must call ProjectClosing before a project
 * goes away.
 */
#include "shell/core/playback.h"

#include "base/services.h"
#include "base/texts.h"
#include "model/frame.h"
#include "model/gradient.h"
#include "model/project.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace quillet {
namespace {

// A fixed-point value as a decimal without trailing zeros ("25", "33.333").
std::string FixedText(int64_t value, int64_t scale) {
    // The integer part is written as it is; for scale 1000, value 33333 gives "33" and fraction
    // 333.
    std::string text = std::to_string(value / scale);
    int64_t fraction = value % scale;
    if (fraction == 0) return text;
    std::string digits;
    // Writes one digit per power of ten below scale, leading zeros included: fraction 50 with
    // scale 1000 gives "050", which the trim below turns into "05", so the result is "12.05" for
    // 12050.
    for (int64_t s = scale / 10; s > 0; s /= 10) {
        digits += char('0' + fraction / s);
        fraction %= s;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return text + "." + digits;
}

} // namespace

// ---- sequences -----------------------------------------------------------------------------------

TPlaySequence::TPlaySequence(TPlayMode mode, int first, int last) : mode_(mode), first_(first), last_(last) {}

int TPlaySequence::First() const {
    // Backward modes begin at the end of the range.
    return mode_ == TPlayMode::Backward || mode_ == TPlayMode::LoopBackward ? last_ : first_;
}

int TPlaySequence::Next(int current) {
    switch (mode_) {
    case TPlayMode::Forward:
        // Frame numbers start at 1, so 0 is free to mean "the run ends here"; Poll then stops.
        return current < last_ ? current + 1 : 0;
    case TPlayMode::Backward:
        return current > first_ ? current - 1 : 0;
    case TPlayMode::LoopForward:
        return current < last_ ? current + 1 : first_;
    case TPlayMode::LoopBackward:
        return current > first_ ? current - 1 : last_;
    case TPlayMode::PingPong:
        // A range of one frame (or a reversed one) never moves.
        if (first_ >= last_) return first_;
        // The direction flips only at the ends, so 1..3 plays 1,2,3,2,1,2 and so on, each end
        // shown once per turn.
        if (!backward_ && current >= last_) backward_ = true;
        if (backward_ && current <= first_) backward_ = false;
        return backward_ ? current - 1 : current + 1;
    }
    return 0;
}

// ---- playback ------------------------------------------------------------------------------------

bool TPlayback::Start(TProject& project, TPlayMode mode, int first, int last, IPlaybackView* view) {
    const int count = project.FrameCount();
    // A non-null project_ means something is already playing; refusing keeps one run at a time.
    if (project_ || count < 1) return false;
    // For example, first 0 and last 99 over 10 frames give 1..10, and first 7 with last 3 gives
    // 7..7, because last is clamped from first upward.
    first = std::clamp(first, 1, count);
    last = std::clamp(last, first, count);
    project_ = &project;
    view_ = view;
    mode_ = mode;
    first_ = first;
    last_ = last;
    sequence_.emplace(mode, first, last);
    frame_ = sequence_->First();
    Show(services().clock->TickMs());
    return true;
}

void TPlayback::Show(int64_t mark) {
    // The mark is taken before drawing, so drawing time is part of the frame's delay.
    due_ = mark + project_->FrameTime(frame_);
    // due_ is set before the view is called, so a view that calls Stop here leaves a consistent
    // state.
    if (view_) view_->ShowPlaybackFrame(*project_, frame_);
}

int TPlayback::Poll() {
    if (!project_) return -1;
    int64_t now = services().clock->TickMs();
    if (now >= due_) {
        const int next = sequence_->Next(frame_);
        // Besides the 0 end sign, this catches a frame count that shrank during playback.
        if (next < 1 || next > project_->FrameCount()) {
            Stop();
            return -1;
        }
        frame_ = next;
        // The next frame starts where this one was due, which keeps long runs from drifting by the
        // timer's lateness; a frame that is late by more than a slice starts afresh instead of rushing.
        Show(now - due_ <= kPlaybackSliceMs ? due_ : now);
        // ShowPlaybackFrame may call Stop, which clears project_.
        if (!project_) return -1; // the view stopped playback
        now = services().clock->TickMs();
    }
    // For example, due 1050 at now 1000 returns 10 (one slice at most), and a frame already due
    // returns 0.
    return int(std::clamp<int64_t>(due_ - now, 0, kPlaybackSliceMs));
}

void TPlayback::Stop() {
    if (!project_) return;
    // project_ is cleared before the view is told, so PlaybackStopped sees Playing() false and a
    // re-entrant Stop returns at once.
    TProject* project = project_;
    project_ = nullptr;
    sequence_.reset();
    if (view_) view_->PlaybackStopped(*project);
}

bool TPlayback::KeyStops(bool escape) {
    // Without escape (Space), only Forward playback stops.
    if (!project_ || (!escape && mode_ != TPlayMode::Forward)) return false;
    Stop();
    return true;
}

uint8_t TPlayback::State(const TProject* project) const {
    // A null argument asks about whatever plays; another project reads idle. The playing mode's
    // enum value (0..4) is returned as the state.
    if (!project_ || (project && project != project_)) return kPlaybackIdle;
    return uint8_t(mode_);
}

void TPlayback::ProjectClosing(const TProject& project) {
    if (project_ != &project) return;
    // Unlike Stop, this does not call PlaybackStopped, since the project is going away.
    project_ = nullptr;
    sequence_.reset();
}

// ---- range, stepping, delays ---------------------------------------------------------------------

void TPlaybackRange::SetFirst(int value, int frameCount) {
    // A frame count below 1 is treated as 1, so first is always at least 1.
    first = std::clamp(value, 1, std::max(1, frameCount));
    if (last < first) last = first;
}

void TPlaybackRange::SetLast(int value, int frameCount) {
    value = std::max(1, value);
    // The first frame is pulled down with the last: first 5, last 8, then SetLast(3, 10) gives
    // 3..3.
    if (first > value) first = value;
    last = std::min(value, std::max(1, frameCount));
    // When value exceeds the frame count, last is capped and first follows it; first 12 with
    // SetLast(20, 10) gives 10..10.
    first = std::min(first, last);
}

void TPlaybackRange::FrameCountChanged(int frameCount) {
    // The range end always jumps to the new count; with a count of 0, both first and last become
    // 1.
    last = std::max(1, frameCount);
    if (first > frameCount) first = 1;
}

int NextFrameNumber(int current, int frameCount) {
    if (frameCount < 2) return current;
    // With 5 frames, 3 gives 4 and 5 wraps to 1.
    return current % frameCount + 1;
}

int PreviousFrameNumber(int current, int frameCount) {
    if (frameCount < 2) return current;
    // A current frame beyond the count (9 of 5) steps to the last frame.
    return current <= 1 ? frameCount : std::min(current - 1, frameCount);
}

std::string DelayDisplay(int delayMs, bool useFps) {
    if (!useFps) return std::to_string(delayMs);
    // A delay of 0 is shown as 1000 fps, as if it were 1 ms.
    if (delayMs <= 0) return "1000";
    // The result is truncated, not rounded: 30 ms gives 33333, shown as "33.333".
    return FixedText(1000000 / delayMs, 1000);
}

std::string FpsText(int delayMs) {
    // 30 ms gives 333333 over scale 10000, which is "33.3333".
    if (delayMs <= 0) return "1000";
    return FixedText(10000000 / delayMs, 10000);
}

std::optional<int> DelayFromFps(const std::string& text) {
    // Only digits, dots and commas pass, and a comma counts as the decimal point; text like
    // "1.2.3" or "." fails the end check below.
    if (text.empty() || text.find_first_not_of("0123456789.,") != std::string::npos) return std::nullopt;
    std::string number = text;
    std::replace(number.begin(), number.end(), ',', '.');
    char* end = nullptr;
    errno = 0;
    const double fps = std::strtod(number.c_str(), &end);
    if (errno != 0 || end != number.c_str() + number.size() || !(fps > 0) || !std::isfinite(fps))
        return std::nullopt;
    // Rounded to the nearest millisecond: "30" gives 33 ms. A rate above 2000 fps rounds to 0 ms,
    // which is accepted.
    const double ms = std::nearbyint(1000.0 / fps);
    // Rates below about 0.0153 fps, such as "0.01" (100000 ms), are refused.
    if (ms > kMaxFrameDelay) return std::nullopt;
    return int(ms);
}

namespace {
int DelayStep(int delayMs) {
    // Integer 5 %: 100 ms gives 5, 30 ms gives 1, and 10 ms gives 0, which is raised to 1.
    return std::max(1, delayMs * 5 / 100);
}
} // namespace

int SlowerDelay(int delayMs) {
    delayMs = std::clamp(delayMs, 0, kMaxFrameDelay);
    // 65535 stays 65535, and 1000 becomes 1050.
    return std::min(delayMs + DelayStep(delayMs), kMaxFrameDelay);
}

int FasterDelay(int delayMs) {
    delayMs = std::clamp(delayMs, 0, kMaxFrameDelay);
    const int step = DelayStep(delayMs);
    // A delay smaller than its step goes to 0, and 0 stays 0.
    return delayMs < step ? 0 : delayMs - step;
}

void ApplySlower(TProject& project, int current) {
    // Every frame gets the same new delay, taken from one frame, so differing delays become equal.
    const int delay = SlowerDelay(project.FrameTime(current));
    for (int n = 1; n <= project.FrameCount(); ++n)
        project.SetFrameTime(n, delay);
    project.SetModified(true);
}

void ApplyFaster(TProject& project, int current, int first, int last) {
    CopyDelay(project, FasterDelay(project.FrameTime(current)), first, last);
    project.SetModified(true);
}

void CopyDelay(TProject& project, int delayMs, int first, int last) {
    first = std::max(1, first);
    // A first after last, after clamping, sets nothing.
    last = std::min(last, project.FrameCount());
    for (int n = first; n <= last; ++n)
        project.SetFrameTime(n, delayMs);
}

bool ConfirmCopyDelay(TProject& project, int current, int first, int last) {
    const int delay = project.FrameTime(current);
    // The text gets first, last and the delay, in that order.
    const std::string question = Text("STRING_CONST.views.playback.copyDelay",
                                      {std::to_string(first), std::to_string(last), std::to_string(delay)});
    // Any answer but Yes leaves the frames and the modified flag untouched.
    if (services().messages->AskYesNo(question, Text("STRING_CONST.0013")) != Answer::Yes) return false;
    CopyDelay(project, delay, first, last);
    project.SetModified(true);
    return true;
}

// ---- colour cycling ------------------------------------------------------------------------------

bool HasCyclingGradient(TProject& project) {
    // Gradients are numbered from 1.
    for (int g = 1; g <= TProject::kGradientCount; ++g) {
        const TGradient& gradient = project.GradientOf(kLayerColour, g);
        if (gradient.enabled && gradient.speed > 0) return true;
    }
    return false;
}

bool TColourCycler::Start(TProject& project, int frame) {
    // Stopping first means a refused Start leaves the cycler stopped, not cycling the previous
    // frame.
    Stop();
    // An out-of-range frame is never passed to ColorFrame.
    const TFrame* source = frame >= 1 && frame <= project.FrameCount() ? project.ColorFrame(frame) : nullptr;
    if (!source || !HasCyclingGradient(project)) return false;
    project_ = &project;
    frame_ = frame;
    working_.SetEntries(source->Palette());
    // Each start begins with no partial rotation carried over, and rounds are timed from now.
    accumulators_.fill(0);
    roundMark_ = services().clock->TickMs();
    stepInRound_ = 0;
    return true;
}

bool TColourCycler::Step() {
    bool rotated = false;
    for (int g = 1; g <= TProject::kGradientCount; ++g) {
        const TGradient& gradient = project_->GradientOf(kLayerColour, g);
        // There is one accumulator per gradient, at index g - 1, and it persists across steps.
        int64_t& sum = accumulators_[size_t(g - 1)];
        // For speed 30, the sum reaches 100 on the fourth step (120, leaving 20), so rotations
        // come about every 3.3 steps; speed 250 rotates twice in one step and keeps 50.
        sum += gradient.speed;
        // A speed above 100 moves more than one entry in a step, so every speed v gives v entries a
        // second and the sum never grows without bound.
        while (gradient.speed > 0 && gradient.enabled && sum >= 100) {
            sum -= 100;
            rotated = gradient.CycleStep(working_) || rotated;
        }
        // The speed is added even for a disabled gradient, so it is cleared here; re-enabling
        // starts from zero.
        if (gradient.speed <= 0 || !gradient.enabled) sum = 0;
    }
    return rotated;
}

bool TColourCycler::Poll() {
    if (!project_) return false;
    // The cycled frame was removed from the project.
    if (frame_ > project_->FrameCount()) {
        Stop();
        return false;
    }
    const int64_t now = services().clock->TickMs();
    // After a long stall the missed steps are dropped rather than run in a burst.
    if (now - roundMark_ > 2 * kStepsPerRound * kStepMs) {
        roundMark_ = now;
        stepInRound_ = 0;
        return false;
    }
    bool rotated = false;
    // Step k of a round is due at roundMark_ + k * 10 ms. At roundMark_ 0 and now 35, steps 1 to 3
    // run, leaving stepInRound_ at 3.
    while (now >= roundMark_ + int64_t(stepInRound_ + 1) * kStepMs) {
        rotated = Step() || rotated;
        if (++stepInRound_ == kStepsPerRound) {
            // The round mark advances by exactly 1000 ms rather than to now, so step times do not
            // drift.
            roundMark_ += int64_t(kStepsPerRound) * kStepMs;
            stepInRound_ = 0;
        }
    }
    return rotated;
}

void TColourCycler::Stop() {
    project_ = nullptr;
    frame_ = 0;
}

const TPaletteEntries* TColourCycler::DisplayPalette(const TProject& project, int frame) const {
    // Only the exact project and frame get the rotated copy; every other frame shows its own
    // palette.
    if (project_ != &project || frame != frame_) return nullptr;
    return &working_.GetEntries();
}

void TColourCycler::ProjectClosing(const TProject& project) {
    if (project_ == &project) Stop();
}

} // namespace quillet
