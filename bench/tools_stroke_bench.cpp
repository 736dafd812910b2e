// A freehand stroke as the drawing tools see it: 500 recorded pointer events (press, 498 moves, release)
// replayed with a 64 x 64 brush and 8-fold cyclic symmetry on a 2048 x 2048 frame with its undo history,
// next to one full redraw of a 1920 x 1080 view of the same frame, the yardstick every event must beat
// (an event that costs more than a redraw makes the canvas lag behind the pointer).
//
// Counters of the stroke: move_us (mean of the 498 moves), move_max_us (the slowest move of any replay),
// press_us and release_us (means; the release commits the stroke: one undo record and the clean-copy
// refresh), release_max_us (the slowest release) and event_max_us (the slowest event of any kind), all
// in thread CPU time, after one unmeasured stroke. The claim to check: every event below
// RedrawFullView's CPU time; redraw_us is the median of such redraws timed between replays (eight in a
// row each time), and events_over_redraw counts the events of all replays (events) that took as long
// or longer. On a busy shared machine a handful of moves out of thousands is hit by
// outside work at random places; move_p999_us (the 99.9th percentile of every move of every replay)
// shows the moves without them.
//
// What keeps the events short: stamps write straight into the frame (the stroke map records changes
// only for the antialiasing pass), the commit records the 32 x 32 cells the stroke touched instead of
// the box around its eight copies, and the state before each cell is gathered from the clean copy as
// the stroke first touches it; bringing the clean copy up to the frame waits for the idle moment
// after the release (or the next input, whichever comes first).
#include "drawing/brush.h"
#include "drawing/framework.h"
#include "drawing/symmetry.h"
#include "history/project_subject.h"
#include "history/undo.h"
#include "model/palette.h"
#include "model/project.h"
#include "model/work_buffers.h"
#include "shell/core/view_geometry.h"
#include "shell/core/view_render.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace quillet;

constexpr int32_t kSide = 2048;
constexpr int32_t kBrushSide = 64;
constexpr int kEvents = 500;
constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;

TPaletteEntries Colours() {
    TPaletteEntries entries{};
    for (int i = 0; i < 256; ++i)
        entries[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
    return entries;
}

// The recorded stroke: a hand-drawn-looking wavy arc a few hundred pixels from the symmetry centre,
// 2 to 7 pixels between events, with a fixed seed so every run replays the same events.
std::vector<TPoint> RecordedStroke() {
    std::vector<TPoint> points;
    std::mt19937 random(11);
    double angle = 0.3, radius = 420;
    for (int k = 0; k < kEvents; ++k) {
        points.push_back({int32_t(std::lround(kSide / 2 + radius * std::cos(angle))),
                          int32_t(std::lround(kSide / 2 - radius * std::sin(angle)))});
        const double step = 2 + double(random() % 6);
        angle += step / radius;
        radius += 40 * std::sin(k / 25.0) / 25.0 + (double(random() % 5) - 2) * 0.3;
    }
    return points;
}

struct Scene {
    TProject project;
    TProjectUndoSubject subject{project};
    TZBrush brush;
    TPalette palette;
    TDrawingFramework tools{brush, &palette};
    std::vector<TPoint> stroke = RecordedStroke();

    Scene() {
        const TPaletteEntries colours = Colours();
        project.SetSize(kSide, kSide, 1);
        TFrame& frame = *project.ColorFrame(1);
        frame.SetPalette(colours, true, false);
        for (int32_t y = 0; y < kSide; ++y) {
            uint8_t* row = frame.Row(y);
            for (int32_t x = 0; x < kSide; ++x)
                row[x] = uint8_t(((x / 37 + y / 23) % 7) * 30 + 10);
        }
        project.SetUndo(Attach(new TUndo(&subject)));
        project.lockGrid.symmetry = Attach(NewSymmetry());
        project.lockGrid.symmetry->SetKind(TSymmetry::kCyclic);
        project.lockGrid.symmetry->SetDots(8);
        project.lockGrid.symmetry->SetCentre(kSide / 2, kSide / 2);
        palette.SetEntries(colours);

        // A round 64 x 64 image brush with a little shading, transparent outside the disc.
        std::vector<std::unique_ptr<TFrame>> frames;
        frames.push_back(std::make_unique<TFrame>());
        TFrame& image = *frames.back();
        image.SetSize(kBrushSide, kBrushSide);
        image.SetPalette(colours, true, false);
        for (int32_t y = 0; y < kBrushSide; ++y)
            for (int32_t x = 0; x < kBrushSide; ++x) {
                const double dx = x - 31.5, dy = y - 31.5;
                const double d = std::sqrt(dx * dx + dy * dy);
                image.SetPixel(x, y, d < 32 ? uint8_t(200 + int(d) / 4) : 0);
            }
        brush.Assign(std::move(frames), {}, 0, kBrushMultiColour);
        brush.SetPalette(&palette);
        brush.SetDrawingColours({9, 0, 255, 0, 255});
        tools.SetProject(&project);
        tools.SetToolState(kToolFreehand);
    }
    ~Scene() { FreeWorkBuffers(); }
};

// Thread CPU time: the machine is shared, and CPU time is what the redraw's CPU column is compared with.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double Microseconds(double from) {
    return Now() - from;
}

// A 1920 x 1080 view of the frame at 1:1, drawn whole as the canvas draws it.
struct FullView {
    TViewGeometry view;
    TScreenBitmap screen;
    TFrameSource frames;
    TViewRenderer renderer;
    FullView() {
        view.frameWidth = view.frameHeight = kSide;
        view.boxWidth = kViewWidth;
        view.boxHeight = kViewHeight;
        view.zoom = 1.0f;
        view.Layout(TPoint{kSide / 2, kSide / 2}, false);
        screen.SetSize(kViewWidth, kViewHeight);
    }
    void Redraw(TProject& project) {
        const TBaseBitmap* source = frames.Select(project, 1);
        TRenderOptions options;
        options.frameHasTransparency = frames.HasTransparency();
        options.indexed = frames.Indexed();
        renderer.RenderAll(screen, view, *source, 1, options);
        benchmark::DoNotOptimize(screen.Row(kViewHeight - 1));
    }
};

void ReplayStroke(benchmark::State& state) {
    Scene scene;
    TDrawingFramework& tools = scene.tools;
    const std::vector<TPoint>& stroke = scene.stroke;
    // Back to the unpainted frame, as the editor gets there between strokes: its idle processing runs
    // between a release and the next press (the tools bring their clean copy up to the frame and the
    // history writes the record's spill file), then the stroke is undone and the pointer hovers before
    // it presses, which takes the clean copy anew.
    auto undoStroke = [&] {
        tools.Idle();
        scene.project.Undo()->Idle();
        scene.project.Undo()->Undo();
        scene.project.Undo()->Idle();
        tools.FrameChangedOutside();
        tools.PointerMove(0, stroke.front().x, stroke.front().y);
    };
    // One stroke before the measured ones: the first stroke on a fresh project also pays for the
    // operating system mapping the clean copy's, the history's and the stroke store's pages.
    tools.PointerMove(0, stroke.front().x, stroke.front().y);
    tools.PointerDown(kToolButtonPrimary, 0, stroke.front().x, stroke.front().y);
    for (size_t k = 1; k + 1 < stroke.size(); ++k)
        tools.PointerMove(0, stroke[k].x, stroke[k].y);
    tools.PointerUp(kToolButtonPrimary, 0, stroke.back().x, stroke.back().y);
    undoStroke();
    std::vector<double> moveTimes, eventTimes, redrawTimes;
    FullView full;
    double press = 0, moves = 0, slowest = 0, release = 0, slowestRelease = 0, slowestPress = 0;
    for (auto _ : state) {
        auto start = Now();
        tools.PointerDown(kToolButtonPrimary, 0, stroke.front().x, stroke.front().y);
        const double pressed = Microseconds(start);
        eventTimes.push_back(pressed);
        press += pressed;
        slowestPress = std::max(slowestPress, pressed);
        for (size_t k = 1; k + 1 < stroke.size(); ++k) {
            start = Now();
            tools.PointerMove(0, stroke[k].x, stroke[k].y);
            const double took = Microseconds(start);
            moves += took;
            slowest = std::max(slowest, took);
            moveTimes.push_back(took);
            eventTimes.push_back(took);
        }
        start = Now();
        tools.PointerUp(kToolButtonPrimary, 0, stroke.back().x, stroke.back().y);
        const double released = Microseconds(start);
        eventTimes.push_back(released);
        release += released;
        slowestRelease = std::max(slowestRelease, released);

        // Back to the unpainted frame for the next replay, outside the measured time.
        state.PauseTiming();
        // The yardstick measured in the same conditions, a few redraws in a row each replay.
        for (int k = 0; k < 8; ++k) {
            start = Now();
            full.Redraw(scene.project);
            redrawTimes.push_back(Microseconds(start));
        }
        undoStroke();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["press_us"] = press / n;
    state.counters["move_us"] = moves / n / double(kEvents - 2);
    state.counters["move_max_us"] = slowest;
    if (!moveTimes.empty()) {
        const auto at = moveTimes.begin() + std::ptrdiff_t(double(moveTimes.size() - 1) * 0.999);
        std::nth_element(moveTimes.begin(), at, moveTimes.end());
        state.counters["move_p999_us"] = *at;
    }
    state.counters["release_us"] = release / n;
    state.counters["release_max_us"] = slowestRelease;
    state.counters["event_max_us"] = std::max({slowest, slowestPress, slowestRelease});
    if (!redrawTimes.empty()) {
        const auto middle = redrawTimes.begin() + std::ptrdiff_t(redrawTimes.size() / 2);
        std::nth_element(redrawTimes.begin(), middle, redrawTimes.end());
        state.counters["redraw_us"] = *middle;
        state.counters["events"] = double(eventTimes.size());
        state.counters["events_over_redraw"] =
            double(std::count_if(eventTimes.begin(), eventTimes.end(), [&](double t) { return t >= *middle; }));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(ReplayStroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The yardstick: the whole 1920 x 1080 view of the 2048 x 2048 frame at 1:1 drawn anew, through the
// same frame source and renderer the canvas uses.
void RedrawFullView(benchmark::State& state) {
    Scene scene;
    FullView full;
    for (auto _ : state)
        full.Redraw(scene.project);
}
BENCHMARK(RedrawFullView)->Unit(benchmark::kMicrosecond);

} // namespace
