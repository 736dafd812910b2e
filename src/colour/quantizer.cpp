#include "colour/quantizer.h"

#include "base/services.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

namespace quillet {
namespace {

// Channel weights for colour selection, red, green and blue, after the eye's sensitivity. They
// decide which box is split and where; mapping uses plain RGB distance.
constexpr double kWeight[3] = {2.0, 3.0, 1.0};

constexpr int kRedBits = 5, kGreenBits = 6, kBlueBits = 5;
constexpr int kCells = 1 << (kRedBits + kGreenBits + kBlueBits);
constexpr int kSide[3] = {1 << kRedBits, 1 << kGreenBits, 1 << kBlueBits};

inline int CellOf(int red, int green, int blue) {
    return ((red >> (8 - kRedBits)) << (kGreenBits + kBlueBits)) |
           ((green >> (8 - kGreenBits)) << kBlueBits) | (blue >> (8 - kBlueBits));
}

inline int CellIndex(int r, int g, int b) {
    return (r << (kGreenBits + kBlueBits)) | (g << kBlueBits) | b;
}

inline int Distance(const TPaletteEntry& e, int red, int green, int blue) {
    int dr = e.red - red, dg = e.green - green, db = e.blue - blue;
    return dr * dr + dg * dg + db * db;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Nearest colour

namespace {
constexpr int kRegionBits = 4; // 16 regions per channel, 16 values wide
constexpr int kRegionsPerSide = 1 << kRegionBits;
constexpr int kRegions = kRegionsPerSide * kRegionsPerSide * kRegionsPerSide;
constexpr int kCacheBits = 15;
constexpr uint32_t kNoKey = 0xFFFFFFFFu; // never a 24-bit colour
} // namespace

struct TNearestColour::State {
    std::array<TPaletteEntry, 256> map{};
    int count = 0;
    // Candidate lists live in one pool; start -1 = region not built yet.
    std::vector<int32_t> start = std::vector<int32_t>(kRegions, -1);
    std::vector<uint16_t> length = std::vector<uint16_t>(kRegions, 0);
    std::vector<uint8_t> pool;
    std::vector<uint32_t> cacheKey = std::vector<uint32_t>(size_t(1) << kCacheBits, kNoKey);
    std::vector<uint8_t> cacheIndex = std::vector<uint8_t>(size_t(1) << kCacheBits, 0);

    void BuildRegion(int region) {
        int lo[3], hi[3];
        lo[0] = (region >> (2 * kRegionBits)) << (8 - kRegionBits);
        lo[1] = ((region >> kRegionBits) & (kRegionsPerSide - 1)) << (8 - kRegionBits);
        lo[2] = (region & (kRegionsPerSide - 1)) << (8 - kRegionBits);
        for (int k = 0; k < 3; ++k)
            hi[k] = lo[k] + (1 << (8 - kRegionBits)) - 1;
        int minDist[256];
        int bestMax = 0x7FFFFFFF;
        for (int i = 0; i < count; ++i) {
            const int c[3] = {map[i].red, map[i].green, map[i].blue};
            int dmin = 0, dmax = 0;
            for (int k = 0; k < 3; ++k) {
                int below = c[k] < lo[k] ? lo[k] - c[k] : 0;
                int above = c[k] > hi[k] ? c[k] - hi[k] : 0;
                int d = below + above;
                dmin += d * d;
                int far = std::max(std::abs(c[k] - lo[k]), std::abs(c[k] - hi[k]));
                dmax += far * far;
            }
            minDist[i] = dmin;
            bestMax = std::min(bestMax, dmax);
        }
        // Every entry that is nearest for some colour of the region is at most bestMax away from
        // it, so the entries whose least distance exceeds bestMax can never win (nor tie).
        start[region] = int32_t(pool.size());
        for (int i = 0; i < count; ++i)
            if (minDist[i] <= bestMax) pool.push_back(uint8_t(i));
        length[region] = uint16_t(pool.size() - size_t(start[region]));
    }
};

TNearestColour::TNearestColour(const TPaletteEntry* map, int count) : state_(std::make_unique<State>()) {
    state_->count = std::clamp(count, 1, 256);
    std::copy(map, map + state_->count, state_->map.begin());
}

TNearestColour::~TNearestColour() = default;

uint8_t TNearestColour::Find(uint8_t red, uint8_t green, uint8_t blue) {
    State& s = *state_;
    const uint32_t key = (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
    const uint32_t slot = (key * 2654435761u) >> (32 - kCacheBits);
    if (s.cacheKey[slot] == key) return s.cacheIndex[slot];

    const int region = ((red >> (8 - kRegionBits)) << (2 * kRegionBits)) |
                       ((green >> (8 - kRegionBits)) << kRegionBits) | (blue >> (8 - kRegionBits));
    if (s.start[region] < 0) s.BuildRegion(region);
    const uint8_t* candidate = s.pool.data() + s.start[region];
    const int n = s.length[region];
    int best = 0x7FFFFFFF;
    uint8_t bestIndex = candidate[0];
    // Candidates are in index order and only a smaller distance replaces the best: ties keep the
    // lowest index, and the first exact match ends the search.
    for (int i = 0; i < n; ++i) {
        int d = Distance(s.map[candidate[i]], red, green, blue);
        if (d < best) {
            best = d;
            bestIndex = candidate[i];
            if (d == 0) break;
        }
    }
    s.cacheKey[slot] = key;
    s.cacheIndex[slot] = bestIndex;
    return bestIndex;
}

// ---------------------------------------------------------------------------------------------
// Histogram and median cut

struct TColorQuantizer::Histogram {
    std::vector<uint64_t> count;
    std::vector<uint64_t> sum[3]; // red, green, blue
};

TColorQuantizer::TColorQuantizer() = default;
TColorQuantizer::~TColorQuantizer() = default;

bool TColorQuantizer::StartHistogram() {
    histogram_.reset();
    if (!MayAllocate(uint64_t(kCells) * sizeof(uint64_t) * 4)) return false;
    auto h = std::make_unique<Histogram>();
    h->count.assign(kCells, 0);
    for (auto& s : h->sum)
        s.assign(kCells, 0);
    histogram_ = std::move(h);
    return true;
}

void TColorQuantizer::CountBgra(const uint8_t* bgra, int64_t pixels) {
    if (!histogram_) return;
    Histogram& h = *histogram_;
    uint64_t* count = h.count.data();
    uint64_t* sumR = h.sum[0].data();
    uint64_t* sumG = h.sum[1].data();
    uint64_t* sumB = h.sum[2].data();
    for (int64_t i = 0; i < pixels; ++i, bgra += 4) {
        const int cell = CellOf(bgra[2], bgra[1], bgra[0]);
        ++count[cell];
        sumR[cell] += bgra[2];
        sumG[cell] += bgra[1];
        sumB[cell] += bgra[0];
    }
}

void TColorQuantizer::CountColour(uint8_t red, uint8_t green, uint8_t blue, uint64_t times) {
    if (!histogram_ || times == 0) return;
    Histogram& h = *histogram_;
    const int cell = CellOf(red, green, blue);
    h.count[cell] += times;
    h.sum[0][cell] += uint64_t(red) * times;
    h.sum[1][cell] += uint64_t(green) * times;
    h.sum[2][cell] += uint64_t(blue) * times;
}

namespace {

// A box of histogram cells, bounds inclusive, with the totals of the pixels inside.
struct Box {
    int lo[3], hi[3];
    uint64_t count = 0;
    double sum[3] = {0, 0, 0};
    double error = 0; // weighted squared error of the box's pixels around its mean, between cells
    bool splittable = false;
};

double WeightedSquare(const double s[3]) {
    return kWeight[0] * s[0] * s[0] + kWeight[1] * s[1] * s[1] + kWeight[2] * s[2] * s[2];
}

class MedianCut {
public:
    MedianCut(const std::vector<uint64_t>& count, const std::vector<uint64_t> (&sum)[3])
        : count_(count), sum_(sum), spread_(kCells, 0.0) {
        // Per cell: weighted |sum|² / count. The error of a box is the total of these over its
        // cells minus the same term for the whole box.
        for (int c = 0; c < kCells; ++c) {
            if (count_[c] == 0) continue;
            const double s[3] = {double(sum_[0][c]), double(sum_[1][c]), double(sum_[2][c])};
            spread_[c] = WeightedSquare(s) / double(count_[c]);
        }
    }

    // Tightens the box to its occupied cells and fills in its totals.
    void Measure(Box& box) const {
        int lo[3] = {kSide[0], kSide[1], kSide[2]}, hi[3] = {-1, -1, -1};
        box.count = 0;
        box.sum[0] = box.sum[1] = box.sum[2] = 0;
        double spread = 0;
        int occupied = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const int c = CellIndex(r, g, b);
                    if (count_[c] == 0) continue;
                    ++occupied;
                    box.count += count_[c];
                    for (int k = 0; k < 3; ++k)
                        box.sum[k] += double(sum_[k][c]);
                    spread += spread_[c];
                    const int v[3] = {r, g, b};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], v[k]);
                        hi[k] = std::max(hi[k], v[k]);
                    }
                }
        if (occupied == 0) {
            box.splittable = false;
            box.error = 0;
            return;
        }
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = lo[k];
            box.hi[k] = hi[k];
        }
        box.splittable = occupied > 1;
        box.error = std::max(0.0, spread - WeightedSquare(box.sum) / double(box.count));
    }

    // Cuts the box in two along the axis and at the plane that leave the least error in the two
    // halves. The box must be splittable.
    void Split(Box& box, Box& other) const {
        // Marginal totals per slice of each axis.
        std::vector<double> slice[3][4]; // [axis][count, sum r, sum g, sum b]
        for (int k = 0; k < 3; ++k)
            for (auto& v : slice[k])
                v.assign(size_t(box.hi[k] - box.lo[k] + 1), 0.0);
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const int c = CellIndex(r, g, b);
                    if (count_[c] == 0) continue;
                    const int pos[3] = {r - box.lo[0], g - box.lo[1], b - box.lo[2]};
                    for (int k = 0; k < 3; ++k) {
                        slice[k][0][pos[k]] += double(count_[c]);
                        for (int j = 0; j < 3; ++j)
                            slice[k][j + 1][pos[k]] += double(sum_[j][c]);
                    }
                }
        // Splitting keeps the total of the cells' spreads; the error left is least where the
        // halves' weighted |sum|² / count is largest.
        int bestAxis = -1, bestCut = 0;
        double bestScore = -1;
        for (int k = 0; k < 3; ++k) {
            const int n = box.hi[k] - box.lo[k] + 1;
            double count = 0, sum[3] = {0, 0, 0};
            for (int t = 0; t + 1 < n; ++t) {
                count += slice[k][0][t];
                for (int j = 0; j < 3; ++j)
                    sum[j] += slice[k][j + 1][t];
                const double restCount = double(box.count) - count;
                if (count <= 0 || restCount <= 0) continue;
                const double rest[3] = {box.sum[0] - sum[0], box.sum[1] - sum[1], box.sum[2] - sum[2]};
                const double score = WeightedSquare(sum) / count + WeightedSquare(rest) / restCount;
                if (score > bestScore) {
                    bestScore = score;
                    bestAxis = k;
                    bestCut = box.lo[k] + t;
                }
            }
        }
        other = box;
        if (bestAxis < 0) { // cannot happen for a measured splittable box; stay safe
            box.splittable = false;
            other.count = 0;
            return;
        }
        box.hi[bestAxis] = bestCut;
        other.lo[bestAxis] = bestCut + 1;
        Measure(box);
        Measure(other);
    }

private:
    const std::vector<uint64_t>& count_;
    const std::vector<uint64_t> (&sum_)[3];
    std::vector<double> spread_;
};

} // namespace

std::vector<TPaletteEntry> TColorQuantizer::SelectColours(int wanted) const {
    std::vector<TPaletteEntry> colours;
    if (!histogram_) return colours;
    wanted = std::clamp(wanted, 1, 256);
    MedianCut cut(histogram_->count, histogram_->sum);
    std::vector<Box> boxes;
    boxes.reserve(size_t(wanted));
    Box all;
    for (int k = 0; k < 3; ++k) {
        all.lo[k] = 0;
        all.hi[k] = kSide[k] - 1;
    }
    cut.Measure(all);
    if (all.count == 0) return colours;
    boxes.push_back(all);
    while (int(boxes.size()) < wanted) {
        // The box whose pixels lie farthest from its mean is split next.
        int pick = -1;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[i].splittable && boxes[i].error > 0 && (pick < 0 || boxes[i].error > boxes[pick].error))
                pick = i;
        if (pick < 0) break;
        Box other;
        cut.Split(boxes[pick], other);
        if (other.count > 0) boxes.push_back(other);
    }
    for (const Box& box : boxes) {
        TPaletteEntry e;
        const double n = double(box.count);
        e.red = uint8_t(std::clamp(box.sum[0] / n + 0.5, 0.0, 255.0));
        e.green = uint8_t(std::clamp(box.sum[1] / n + 0.5, 0.0, 255.0));
        e.blue = uint8_t(std::clamp(box.sum[2] / n + 0.5, 0.0, 255.0));
        colours.push_back(e);
    }
    return colours;
}

// ---------------------------------------------------------------------------------------------
// Floyd–Steinberg mapping

namespace {

// Error passed on per channel: in full up to 16, at half slope up to 48, then held at 32.
int LimitError(int e) {
    const int a = e < 0 ? -e : e;
    int limited = a <= 16 ? a : (a <= 48 ? 16 + (a - 16) / 2 : 32);
    return e < 0 ? -limited : limited;
}

} // namespace

struct TDitherMapper::State {
    TNearestColour nearest;
    std::array<TPaletteEntry, 256> map{};
    int32_t width;
    bool leftToRight = true;
    // Errors for this row and the next, 3 channels per pixel with one spare pixel on each side,
    // in sixteenths.
    std::vector<int> thisRow, nextRow;

    State(const TPaletteEntry* m, int count, int32_t w)
        : nearest(m, count), width(w), thisRow(size_t(w + 2) * 3, 0), nextRow(size_t(w + 2) * 3, 0) {
        std::copy(m, m + std::clamp(count, 1, 256), map.begin());
    }
};

TDitherMapper::TDitherMapper(const TPaletteEntry* map, int count, int32_t width)
    : state_(std::make_unique<State>(map, count, std::max(width, 0))) {}

TDitherMapper::~TDitherMapper() = default;

void TDitherMapper::MapRow(const uint8_t* rgb, uint8_t* indices) {
    State& s = *state_;
    const int32_t w = s.width;
    std::fill(s.nextRow.begin(), s.nextRow.end(), 0);
    const int step = s.leftToRight ? 1 : -1;
    int32_t x = s.leftToRight ? 0 : w - 1;
    int carry[3] = {0, 0, 0}; // 7/16 of the previous pixel's error, in sixteenths
    for (int32_t n = 0; n < w; ++n, x += step) {
        const ptrdiff_t at = ptrdiff_t(x + 1) * 3;
        int value[3];
        for (int k = 0; k < 3; ++k) {
            const int incoming = s.thisRow[size_t(at + k)] + carry[k];
            // Round the sixteenths to the nearest whole (arithmetic shift floors negatives).
            value[k] = std::clamp(int(rgb[size_t(x) * 3 + k]) + ((incoming + 8) >> 4), 0, 255);
        }
        const uint8_t index = s.nearest.Find(uint8_t(value[0]), uint8_t(value[1]), uint8_t(value[2]));
        indices[x] = index;
        const TPaletteEntry& chosen = s.map[index];
        const int got[3] = {chosen.red, chosen.green, chosen.blue};
        for (int k = 0; k < 3; ++k) {
            const int e = LimitError(value[k] - got[k]);
            carry[k] = e * 7;
            s.nextRow[size_t(at - step * 3 + k)] += e * 3;
            s.nextRow[size_t(at + k)] += e * 5;
            s.nextRow[size_t(at + step * 3 + k)] += e;
        }
    }
    std::swap(s.thisRow, s.nextRow);
    s.leftToRight = !s.leftToRight;
}

} // namespace quillet
