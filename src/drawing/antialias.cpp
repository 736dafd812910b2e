// The end-of-stroke anti-aliasing. Rows first, then columns: at each end of a painted run where exactly
// one neighbouring line carries the edge further (a stair step), the unpainted pixels of this line beside
// that overhang are blended from the painted colour towards their own. The weight runs linearly from the
// run's last painted pixel (weight 0) to the first pixel left alone (weight 1), so even a one-pixel step
// has two distinct ends and a weight strictly between them.
#include "drawing/brush.h"

#include "base/numeric.h"
#include "model/boolean_map.h"
#include "model/palette.h"

#include <algorithm>

namespace quillet {

namespace {

struct Line {
    // Pixel i of line `index` in the chosen direction.
    bool columns;
    int32_t index;
    int32_t X(int32_t i) const { return columns ? index : i; }
    int32_t Y(int32_t i) const { return columns ? i : index; }
};

class Antialiaser {
public:
    Antialiaser(const TPaintTarget& target, const TRectangle& bounds) : t_(target), b_(bounds) {}

    void Run() {
        for (int32_t y = b_.top; y < b_.top + b_.height; ++y)
            Pass(Line{false, y}, b_.left, b_.left + b_.width - 1, 1, b_.top, b_.top + b_.height - 1);
        for (int32_t x = b_.left; x < b_.left + b_.width; ++x)
            Pass(Line{true, x}, b_.top, b_.top + b_.height - 1, 3, b_.left, b_.left + b_.width - 1);
    }

private:
    bool Painted(bool columns, int32_t line, int32_t i) const {
        const int32_t x = columns ? line : i, y = columns ? i : line;
        if (x < b_.left || y < b_.top || x >= b_.left + b_.width || y >= b_.top + b_.height) return false;
        return t_.strokeMap->GetBit(x, y);
    }

    // Where the run of `line` through i ends in direction dir (i itself when i is its last pixel).
    int32_t RunEnd(bool columns, int32_t line, int32_t i, int dir, int32_t first, int32_t last) const {
        while (i + dir >= first && i + dir <= last && Painted(columns, line, i + dir))
            i += dir;
        return i;
    }

    void Pass(const Line& line, int32_t first, int32_t last, int32_t minStep, int32_t lineFirst,
              int32_t lineLast) {
        for (int32_t i = first; i <= last; ++i) {
            if (!Painted(line.columns, line.index, i)) continue;
            const int32_t a = i;
            const int32_t e = RunEnd(line.columns, line.index, i, 1, first, last);
            i = e;
            Step(line, a, e, e, 1, first, last, minStep, lineFirst, lineLast);
            Step(line, a, e, a, -1, first, last, minStep, lineFirst, lineLast);
        }
    }

    // The run [a, e] of `line` ends at `end` towards dir.
    void Step(const Line& line, int32_t a, int32_t e, int32_t end, int dir, int32_t first, int32_t last,
              int32_t minStep, int32_t lineFirst, int32_t lineLast) {
        const int32_t beyond = end + dir;
        if (beyond < first || beyond > last) return;
        int continuing = 0;
        int32_t reach = 0;
        for (int32_t nb : {line.index - 1, line.index + 1}) {
            if (nb < lineFirst || nb > lineLast) continue;
            if (!Painted(line.columns, nb, end) || !Painted(line.columns, nb, beyond)) continue;
            ++continuing;
            reach = RunEnd(line.columns, nb, beyond, dir, first, last);
        }
        if (continuing != 1) return;
        const int32_t step = (reach - end) * dir;
        if (step < minStep) return;
        const int32_t runLength = e - a + 1;
        const int32_t extent = std::min(std::max(step / 2, 1), runLength);
        const int32_t from = end;                    // weight 0
        const int32_t to = end + dir * (extent + 1); // weight 1
        const int32_t px = line.X(end), py = line.Y(end);
        const TPaletteEntries& pal = t_.frame->Palette();
        const auto& painted = pal[t_.frame->Row(py)[px]];
        for (int32_t k = 1; k <= extent; ++k) {
            const int32_t i = end + dir * k;
            if (i < first || i > last) break;
            const int32_t x = line.X(i), y = line.Y(i);
            if (Painted(line.columns, line.index, i)) break;
            if (t_.mask && !t_.mask->GetBit(x, y)) continue;
            const double w = double(k) / double((to - from) * dir);
            uint8_t& pixel = t_.frame->Row(y)[x];
            const auto& outside = pal[pixel];
            auto mix = [w](int p, int o) {
                return int(std::clamp<int64_t>(Round((1 - w) * p + w * o), 0, 255));
            };
            const uint8_t blended =
                uint8_t(NearestEntry(pal, mix(painted.red, outside.red), mix(painted.green, outside.green),
                                     mix(painted.blue, outside.blue)));
            if (t_.alpha && x < t_.alpha->Width() && y < t_.alpha->Height()) {
                const auto& levels = t_.alpha->AlphaLevels();
                const int pa = levels[t_.alpha->Row(py)[px]], oa = levels[t_.alpha->Row(y)[x]];
                t_.alpha->Row(y)[x] = t_.alpha->LevelToIndex()[size_t(mix(pa, oa))];
            }
            pixel = blended;
        }
    }

    const TPaintTarget& t_;
    TRectangle b_;
};

} // namespace

void AntialiasStroke(const TPaintTarget& target, const TRectangle& bounds) {
    if (!target.frame || !target.strokeMap) return;
    const TRectangle frameRect = MakeRect(0, 0, target.frame->Width(), target.frame->Height());
    const TRectangle mapRect = MakeRect(0, 0, target.strokeMap->Width(), target.strokeMap->Height());
    const TRectangle area = Intersect(Intersect(bounds, frameRect), mapRect);
    if (!HasArea(area)) return;
    Antialiaser(target, area).Run();
}

} // namespace quillet
