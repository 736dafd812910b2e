// Rendering a full 1920 x 1080 canvas view of an 8192 x 8192 frame (transparent index, checkerboard and
// a box grid on) at several zooms, next to a memset of the same 32-bit buffer as the yardstick; and the
// redraw of a 64 x 64 dirty area at zoom 8.
#include "model/bitmap.h"
#include "model/project_settings.h"
#include "shell/core/view_geometry.h"
#include "shell/core/view_render.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace quillet;

// Builds one shared scene of an 8192 x 8192 indexed plane with palette, checkerboard transparency
// and a 16 x 16 box grid, then times view renders of it. Each benchmark takes the scene from
// TheScene, lays out a 1920 x 1080 geometry centred on the frame with ViewAt, and creates its own
// screen and renderer. The renderer gets the plane twice, as a bitmap adapter and as an indexed
// picture, both pointing into the same pixels. Byte counts use four bytes per screen pixel, so
// render rates line up with the memset.
constexpr int32_t kSide = 8192;
constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;

struct Scene {
    std::vector<uint8_t> plane;
    TPaletteEntries palette{};
    TBitmapAdapter adapter;
    TDisplayGrids grids;
    TViewIndexedPicture indexed;
    Scene() : plane(size_t(kSide) * kSide) {
        for (size_t i = 0; i < plane.size(); ++i)
            plane[i] = uint8_t((i * 2654435761u) >> 24);
        for (int i = 0; i < 256; ++i)
            palette[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 0};
        adapter.Init(plane.data(), kSide, kSide, palette.data(), 0);
        // This is the same plane and palette as the adapter, handed over as the indexed picture
        // the canvas passes.
        indexed = {plane.data(), kSide, kSide, palette.data(), 0};
        grids.enabled = true;
        grids.count = 1;
        // The layer is reset to its defaults before it is enabled, so only the 16 x 16 box differs
        // from them.
        grids.layers[0] = TGridLayer{};
        grids.layers[0].enabled = true;
        grids.layers[0].SetBox(16, 16);
    }
};

const Scene& TheScene() {
    // The 64 MiB plane (8192 * 8192 bytes) is built on the first call, before any timing loop, and
    // is then reused by every benchmark.
    static const Scene scene;
    return scene;
}

TViewGeometry ViewAt(double zoom) {
    TViewGeometry g;
    g.frameWidth = g.frameHeight = kSide;
    g.boxWidth = kViewWidth;
    g.boxHeight = kViewHeight;
    g.allowBelowOne = true;
    g.zoom = float(zoom);
    // The layout centres the view on the frame's middle pixel, (4096, 4096).
    g.Layout(TPoint{kSide / 2, kSide / 2}, false);
    return g;
}

void RenderFullView(benchmark::State& state) {
    const Scene& scene = TheScene();
    const double zoom = double(state.range(0)) / 100;
    const TViewGeometry g = ViewAt(zoom);
    TScreenBitmap screen;
    screen.SetSize(kViewWidth, kViewHeight);
    // The screen is filled once before the loop; each render then overwrites the view rectangle.
    screen.FillRect(MakeRect(0, 0, kViewWidth, kViewHeight), 1);
    TViewRenderer renderer;
    TRenderOptions options;
    options.frameHasTransparency = true;
    options.grids = &scene.grids;
    options.indexed = &scene.indexed; // as the canvas passes a frame
    for (auto _ : state) {
        renderer.RenderArea(screen, g, g.ViewRect(), scene.adapter, 1, options);
        benchmark::DoNotOptimize(screen.Row(kViewHeight - 1));
    }
    state.SetLabel("zoom " + std::to_string(zoom));
    // 1920 * 1080 * 4 = 8,294,400 bytes per iteration, the same count MemsetOfViewBuffer reports.
    state.SetBytesProcessed(int64_t(state.iterations()) * kViewWidth * kViewHeight * 4);
}
// Zoom in hundredths: 0.05, 1, 8, 50.
BENCHMARK(RenderFullView)->Arg(5)->Arg(100)->Arg(800)->Arg(5000)->Unit(benchmark::kMicrosecond);

void MemsetOfViewBuffer(benchmark::State& state) {
    std::vector<uint32_t> buffer(size_t(kViewWidth) * kViewHeight, 1);
    for (auto _ : state) {
        // The size is multiplied by 4 because the elements are uint32_t; the 0x7F mask keeps the
        // fill byte within 0 to 127.
        std::memset(buffer.data(), int(state.iterations() & 0x7F), buffer.size() * 4);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kViewWidth * kViewHeight * 4);
}
BENCHMARK(MemsetOfViewBuffer)->Unit(benchmark::kMicrosecond);

void RedrawDirtyArea(benchmark::State& state) {
    const Scene& scene = TheScene();
    const TViewGeometry g = ViewAt(8);
    TScreenBitmap screen;
    screen.SetSize(kViewWidth, kViewHeight);
    TViewRenderer renderer;
    TRenderOptions options;
    options.frameHasTransparency = true;
    options.grids = &scene.grids;
    options.indexed = &scene.indexed;
    // A 64 x 64 rectangle offset by (40, 30) from the view's scroll position.
    const TRectangle dirty = MakeRect(g.scrollX + 40, g.scrollY + 30, 64, 64);
    for (auto _ : state) {
        // Only the dirty rectangle is passed, not the whole ViewRect.
        renderer.RenderArea(screen, g, dirty, scene.adapter, 1, options);
        benchmark::DoNotOptimize(screen.Row(kViewHeight - 1));
    }
}
BENCHMARK(RedrawDirtyArea)->Unit(benchmark::kMicrosecond);

} // namespace
