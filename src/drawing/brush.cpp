/*
 * Holds the brush as a list of indexed colour frames of one size, optionally paired one-to-one
 * with alpha frames, and a 1-based current frame index. Whether a pixel belongs to the brush shape
 * depends on the alpha frame's transparent index when alpha frames exist, otherwise on
 * transparentColor_. MakePending builds resized frames without touching the brush and Commit
 * installs them, while SetBrushSize rebuilds in place and falls back to a 16 x 16 frame. Rectangle
 * and ellipse brushes are single-colour kinds whose pixels SetColors rewrites. CheckSize records
 * refusals in a file-wide flag that TakeBrushSizeRefusal reads once.
 */
#include "drawing/brush.h"
#include "drawing/brush_commands.h"

#include "base/services.h"
#include "base/texts.h"
#include "model/ellipse.h"
#include "model/palette.h"
#include "model/project.h"

#include <algorithm>
#include <cstring>

namespace quillet {

namespace {

// The nothrow new turns an out-of-memory failure into a null result, just as a failing SetSize
// does, so callers only test for null.
std::unique_ptr<TFrame> NewFrame(int32_t width, int32_t height) {
    std::unique_ptr<TFrame> frame(new (std::nothrow) TFrame);
    if (!frame || !frame->SetSize(width, height)) return nullptr;
    return frame;
}

// Floor modulo: the result is in 0 .. m-1 for any a.
int64_t Wrap(int64_t a, int64_t m) {
    // C++ % keeps the dividend's sign, so the correction is needed: Wrap(-1, 5) gives -1 % 5 = -1,
    // then -1 + 5 = 4. m must be positive, and WrapFrame passes at least 1.
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

TPoint GripPosition(int grip, int32_t x, int32_t y, int32_t width, int32_t height, int32_t customX,
                    int32_t customY) {
    // Returns the top-left corner that puts the grip point at (x, y). For example, width 5 at x =
    // 10 with the lower-right grip gives 6, covering columns 6..10. The centre default gives 10 -
    // 2 = 8, covering 8..12.
    switch (grip) {
    case kGripTopLeft:
        return {x, y};
    case kGripLowerRight:
        return {x - width + 1, y - height + 1};
    case kGripCustom:
        return {x - width / 2 - customX, (y + customY) - height / 2};
    case kGripTopRight:
        return {x - width + 1, y};
    case kGripLowerLeft:
        return {x, y - height + 1};
    default:
        return {x - width / 2, y - height / 2};
    }
}

TPoint CustomGripFromClick(int32_t clickX, int32_t clickY, int32_t left, int32_t top, int32_t width,
                           int32_t height) {
    // The x offset grows to the right of the centre and the y offset grows upwards, which is why
    // GripPosition adds customY. For example, a 10 x 10 brush at (0, 0) clicked at (7, 2) gives
    // (2, 3).
    return {clickX - left - width / 2, top + height / 2 - clickY};
}

// If the first allocation fails, frames_ stays empty, and GetFrame then returns null. Both smear
// buffers hold kSmearSize squared zero bytes.
TZBrush::TZBrush() {
    auto frame = NewFrame(10, 10);
    if (frame) frames_.push_back(std::move(frame));
    smearColour_.assign(size_t(kSmearSize) * kSmearSize, 0);
    smearAlpha_.assign(size_t(kSmearSize) * kSmearSize, 0);
}

TZBrush::~TZBrush() = default;

void TZBrush::SetTileSize(int32_t width, int32_t height) {
    tileWidth_ = std::max(0, width);
    tileHeight_ = std::max(0, height);
}

void TZBrush::NotifyTileAlignment() {
    // Reports whether both brush dimensions are whole multiples of the tile size. Nothing is sent
    // without a host or while a tile dimension is 0, which is what SetTileSize makes of negative
    // values.
    if (!host_ || tileWidth_ <= 0 || tileHeight_ <= 0) return;
    host_->TileAlignment(width_ % tileWidth_ == 0 && height_ % tileHeight_ == 0);
}

int TZBrush::WrapFrame(int64_t i) const {
    // Maps any 1-based index into 1..count. With 3 frames, 0 gives Wrap(-1, 3) = 2, so 3, and 4
    // gives Wrap(3, 3) = 0, so 1. An empty list counts as one frame.
    const int64_t n = std::max<int64_t>(1, FrameCount());
    return int(Wrap(i - 1, n) + 1);
}

TFrame* TZBrush::GetFrame() {
    return GetFrame(currentFrame_);
}
TFrame* TZBrush::GetFrame(int i) {
    if (frames_.empty()) return nullptr;
    return frames_[size_t(WrapFrame(i) - 1)].get();
}
TFrame* TZBrush::GetAlphaFrame() {
    return GetAlphaFrame(currentFrame_);
}
TFrame* TZBrush::GetAlphaFrame(int i) {
    if (alphaFrames_.empty()) return nullptr;
    return alphaFrames_[size_t(WrapFrame(i) - 1)].get();
}

// Unlike GetFrame, these take a 0-based frame index. Without alpha frames they answer 0 and 255.
int TZBrush::AlphaTransparentIndex(int frame) const {
    return alphaFrames_.empty() ? 0 : alphaFrames_[size_t(frame)]->TransparentIndex();
}
int TZBrush::AlphaOpaqueIndex(int frame) const {
    return alphaFrames_.empty() ? 255 : alphaFrames_[size_t(frame)]->OpaqueIndex();
}

// The frame index is 0-based and not wrapped, and the coordinates are not checked here.
bool TZBrush::IsShape(int frame, int32_t x, int32_t y) const {
    if (!alphaFrames_.empty())
        return alphaFrames_[size_t(frame)]->GetPixel(x, y) != AlphaTransparentIndex(frame);
    return frames_[size_t(frame)]->GetPixel(x, y) != transparentColor_;
}

// Writes width_ flags, 1 for shape and 0 for transparent, so `out` must hold at least width_
// bytes.
bool TZBrush::ShapeRow(int frame, int32_t y, uint8_t* out) const {
    if (!alphaFrames_.empty()) {
        const uint8_t* row = alphaFrames_[size_t(frame)]->Row(y);
        const uint8_t t = uint8_t(AlphaTransparentIndex(frame));
        for (int32_t x = 0; x < width_; ++x)
            out[x] = row[x] != t;
    } else {
        const uint8_t* row = frames_[size_t(frame)]->Row(y);
        for (int32_t x = 0; x < width_; ++x)
            out[x] = row[x] != transparentColor_;
    }
    return true;
}

namespace {
// Set by CheckSize and read-and-cleared by TakeBrushSizeRefusal, so each refusal is reported once.
bool gSizeRefused = false;
} // namespace

bool TakeBrushSizeRefusal() {
    const bool refused = gSizeRefused;
    gSizeRefused = false;
    return refused;
}

bool TZBrush::CheckSize(int64_t width, int64_t height) {
    // Both dimensions must lie in 1..kMaxSize; anything else warns the user and raises the refusal
    // flag.
    if (width >= 1 && width <= kMaxSize && height >= 1 && height <= kMaxSize) return true;
    gSizeRefused = true;
    services().messages->Show(MessageKind::Warning, Text("STRING_CONST.brush.error.tooLarge"),
                              Text("STRING_CONST.000B"));
    return false;
}

// A negative count keeps the current frame count, and the result is clamped to 1..9999. Each new
// frame takes the palette of the old frame at the same position, or of the last old frame when
// there are more new ones, and is filled with the transparent colour. On failure `pending` may
// hold some frames, so it must not be committed.
bool TZBrush::MakePending(int32_t width, int32_t height, Pending& pending, int count) const {
    if (count < 0) count = FrameCount();
    count = std::clamp(count, 1, 9999);
    pending = {};
    const uint64_t planes = uint64_t(count) * (alphaFrames_.empty() ? 1 : 2);
    // The whole size is checked before allocating anything. For example, 100 x 100 with 3 frames
    // and alpha frames gives 100 * 100 * 6 = 60000.
    if (!MayAllocate(uint64_t(width) * uint64_t(height) * planes)) return false;
    for (int i = 0; i < count; ++i) {
        auto frame = NewFrame(width, height);
        if (!frame) return false;
        const TFrame* old = frames_.empty() ? nullptr : frames_[size_t(std::min(i, FrameCount() - 1))].get();
        if (old) frame->SetPalettes(old->Palette(), old->Palette());
        frame->Fill(transparentColor_);
        pending.colour.push_back(std::move(frame));
        if (!alphaFrames_.empty()) {
            auto alpha = NewFrame(width, height);
            if (!alpha) return false;
            const TFrame* oldAlpha = alphaFrames_[size_t(std::min(i, FrameCount() - 1))].get();
            alpha->SetPalettes(oldAlpha->Palette(), oldAlpha->Palette());
            // Filling with the transparent index makes the whole new area see-through.
            alpha->Fill(uint8_t(alpha->TransparentIndex()));
            pending.alpha.push_back(std::move(alpha));
        }
    }
    return true;
}

// Needs a successful MakePending, because front() requires at least one colour frame. The current
// frame is clamped to the new count rather than wrapped.
void TZBrush::Commit(Pending& pending) {
    frames_ = std::move(pending.colour);
    alphaFrames_ = std::move(pending.alpha);
    width_ = frames_.front()->Width();
    height_ = frames_.front()->Height();
    currentFrame_ = std::clamp(currentFrame_, 1, FrameCount());
    pending = {};
}

// Discards all content. The palette comes from the first frame, else from palette_, else stays all
// zero. Alpha frames are recreated only when they existed, with a grey palette of 1 << alphaBits_
// entries and level 0. It returns false after falling back to one 16 x 16 frame.
bool TZBrush::SetBrushSize(int32_t width, int32_t height, int frameCount) {
    frameCount = std::clamp(frameCount, 1, 9999);
    TPaletteEntries palette{};
    if (!frames_.empty())
        palette = frames_.front()->Palette();
    else if (palette_)
        palette = palette_->GetEntries();
    const bool withAlpha = !alphaFrames_.empty();
    kind_ = kBrushMultiColour;
    auto build = [&](int32_t w, int32_t h, int n, Frames& colour, Frames& alpha) {
        if (!MayAllocate(uint64_t(w) * uint64_t(h) * uint64_t(n) * (withAlpha ? 2 : 1))) return false;
        for (int i = 0; i < n; ++i) {
            auto frame = NewFrame(w, h);
            if (!frame) return false;
            frame->SetPalettes(palette, palette);
            frame->Fill(transparentColor_);
            colour.push_back(std::move(frame));
            if (withAlpha) {
                auto a = NewFrame(w, h);
                if (!a) return false;
                const TPaletteEntries grey = GreyPalette(1 << alphaBits_);
                a->SetPalettes(grey, grey);
                a->Fill(0);
                alpha.push_back(std::move(a));
            }
        }
        return true;
    };
    Frames colour, alpha;
    bool ok = width >= 1 && width <= kMaxSize && height >= 1 && height <= kMaxSize &&
              build(width, height, frameCount, colour, alpha);
    if (!ok) {
        colour.clear();
        alpha.clear();
        // Dropping the old frames first frees their memory before the fallback allocates.
        frames_.clear();
        alphaFrames_.clear();
        build(16, 16, 1, colour, alpha);
    }
    frames_ = std::move(colour);
    alphaFrames_ = std::move(alpha);
    if (frames_.empty()) { // not even 16 x 16: keep the object usable
        frames_.push_back(std::make_unique<TFrame>());
        frames_.front()->SetPalettes(palette, palette);
    }
    width_ = frames_.front()->Width();
    height_ = frames_.front()->Height();
    currentFrame_ = 1;
    return ok;
}

bool TZBrush::MakeRectangleBrush(int32_t width, int32_t height) {
    if (!CheckSize(width, height)) return false;
    alphaFrames_.clear();
    if (!SetBrushSize(width, height, 1)) return false;
    TFrame& frame = *frames_.front();
    frame.Fill(1);
    transparentColor_ = 0;
    kind_ = kBrushRectangle;
    if (palette_) frame.SetPalette(palette_->GetEntries(), true, false);
    SetColors(colours_.foreground, colours_.background, true);
    NotifyTileAlignment();
    return true;
}

bool TZBrush::MakeEllipseBrush(int32_t width, int32_t height) {
    if (width < 2 || height < 2) {
        if (!MakeRectangleBrush(width, height)) return false;
        kind_ = kBrushEllipse;
        return true;
    }
    // Forces odd sizes so the centre falls on a pixel: 6 becomes 7. This comes before CheckSize,
    // so the rounded size is the one checked.
    width |= 1;
    height |= 1;
    if (!CheckSize(width, height)) return false;
    alphaFrames_.clear();
    if (!SetBrushSize(width, height, 1)) return false;
    TFrame& frame = *frames_.front();
    const int fg = colours_.foreground & 0xFF;
    int fill = colours_.background & 0xFF;
    // The fill must differ from the foreground, because it becomes the transparent value that
    // separates the outside from the ellipse. For example, fg 5 with bg 5 gives fill 6, and 255
    // wraps to 0.
    if (fill == fg) fill = (fill + 1) & 0xFF;
    frame.Fill(uint8_t(fill));
    const TEllipseExtents e = EllipseExtents(0, 0, width - 1, height - 1);
    for (int32_t dy = -e.b; dy <= e.b; ++dy) {
        const int32_t half = e.SpanHalfWidth(dy);
        if (half < 0) continue;
        const int32_t y = e.centreY + dy;
        const int32_t from = std::max(0, e.centreX - half), to = std::min(width - 1, e.centreX + half);
        if (y < 0 || y >= height || from > to) continue;
        // Each row spans centreX ± half, clipped to the frame.
        std::memset(frame.Row(y) + from, fg, size_t(to - from + 1));
    }
    transparentColor_ = uint8_t(fill);
    kind_ = kBrushEllipse;
    if (palette_) frame.SetPalette(palette_->GetEntries(), true, false);
    SetColors(colours_.foreground, colours_.background, true);
    NotifyTileAlignment();
    return true;
}

bool TZBrush::Acceptable(const Frames& frames, const Frames& alpha) {
    // Accepts 1..9999 non-null frames, all of the first frame's size, which must not exceed
    // kMaxSize. The alpha list is either empty or holds one matching frame per colour frame.
    if (frames.empty() || frames.size() > 9999 || (!alpha.empty() && alpha.size() != frames.size()))
        return false;
    if (!frames.front()) return false;
    const int32_t w = frames.front()->Width(), h = frames.front()->Height();
    if (w > kMaxSize || h > kMaxSize) return false;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i] || frames[i]->Width() != w || frames[i]->Height() != h) return false;
        if (!alpha.empty() && (!alpha[i] || alpha[i]->Width() != w || alpha[i]->Height() != h)) return false;
    }
    return true;
}

// Swaps the whole brush content with the caller's, so the caller ends up holding the previous
// brush. On entry currentFrame is the wanted frame, wrapped into the new count; on exit it holds
// the previous current frame.
bool TZBrush::Exchange(Frames& frames, Frames& alpha, uint8_t& transparentColor, uint8_t& kind,
                       int& currentFrame) {
    if (!Acceptable(frames, alpha)) return false;
    std::swap(frames_, frames);
    std::swap(alphaFrames_, alpha);
    std::swap(transparentColor_, transparentColor);
    std::swap(kind_, kind);
    width_ = frames_.front()->Width();
    height_ = frames_.front()->Height();
    const int previous = currentFrame_;
    currentFrame_ = 1;
    SetCurrentFrame(currentFrame);
    currentFrame = previous;
    return true;
}

bool TZBrush::Assign(Frames frames, Frames alpha, uint8_t transparentColor, uint8_t kind) {
    if (!Acceptable(frames, alpha)) return false;
    const int32_t w = frames.front()->Width(), h = frames.front()->Height();
    frames_ = std::move(frames);
    alphaFrames_ = std::move(alpha);
    width_ = w;
    height_ = h;
    transparentColor_ = transparentColor;
    kind_ = kind;
    currentFrame_ = 1;
    return true;
}

// Makes deep copies through CopyFrom. Any failure leaves both outputs empty.
bool TZBrush::CopyFrames(Frames& frames, Frames& alpha) const {
    frames.clear();
    alpha.clear();
    auto copy = [](const Frames& from, Frames& to) {
        for (const auto& frame : from) {
            std::unique_ptr<TFrame> c(new (std::nothrow) TFrame);
            if (!c || !c->CopyFrom(*frame)) return false;
            to.push_back(std::move(c));
        }
        return true;
    };
    if (copy(frames_, frames) && copy(alphaFrames_, alpha)) return true;
    frames.clear();
    alpha.clear();
    return false;
}

// For single-colour kinds every pixel becomes b if it held the old transparent value, else a. When
// a equals b or the old value, b = 255 - a, which can never equal a because 255 is odd; for
// example, a = 0 gives b = 255.
void TZBrush::SetColors(int paint, int transparent, bool notify) {
    uint8_t a = uint8_t(paint & 0xFF), b = uint8_t(transparent & 0xFF);
    const uint8_t old = transparentColor_;
    if (kind_ != kBrushMultiColour) {
        if (a == b || a == old) b = uint8_t(255 - a);
        for (auto& frame : frames_) {
            uint8_t* p = frame->Pixels();
            const int64_t n = frame->PixelCount();
            for (int64_t i = 0; i < n; ++i)
                p[i] = p[i] == old ? b : a;
        }
    } else if (alphaFrames_.empty()) {
        // When paint equals transparent, the highest index unused in the first frame becomes
        // transparent, or 0 when all 256 are used. Later frames are not scanned.
        if (a == b) {
            std::array<bool, 256> used{};
            const TFrame& first = *frames_.front();
            for (int64_t i = 0; i < first.PixelCount(); ++i)
                used[first.Pixels()[i]] = true;
            b = 0;
            for (int i = 255; i >= 0; --i)
                if (!used[size_t(i)]) {
                    b = uint8_t(i);
                    break;
                }
        }
        // With alpha frames no pixel is rewritten; only the stored colours change.
        if (b != old)
            for (auto& frame : frames_) {
                uint8_t* p = frame->Pixels();
                const int64_t n = frame->PixelCount();
                for (int64_t i = 0; i < n; ++i)
                    if (p[i] == old) p[i] = b;
            }
    }
    paintColor_ = a;
    transparentColor_ = b;
    if (notify && host_) host_->ForegroundChanged(a);
}

bool TZBrush::SetAlpha(bool withAlpha, int alphaBits) {
    alphaBits = std::clamp(alphaBits, 1, 8);
    if (withAlpha == HasAlpha()) return true;
    // The new transparent colour is the colour under the first pixel whose alpha level is 0,
    // searching frames in order, or 255 when none is found.
    if (!withAlpha) {
        int found = -1;
        for (size_t f = 0; f < frames_.size() && found < 0; ++f) {
            TFrame& alpha = *alphaFrames_[f];
            const auto& levels = alpha.AlphaLevels();
            for (int64_t i = 0; i < alpha.PixelCount(); ++i)
                if (levels[alpha.Pixels()[i]] == 0) {
                    found = frames_[f]->Pixels()[i];
                    break;
                }
        }
        transparentColor_ = uint8_t(found < 0 ? 255 : found);
        alphaFrames_.clear();
        return true;
    }
    // Transparent pixels get level 0 and all others the top level, for example 15 for 4 bits. On
    // failure the partial planes are dropped and alphaBits_ is left unchanged.
    if (!MayAllocate(uint64_t(width_) * uint64_t(height_) * frames_.size())) return false;
    Frames alpha;
    const int top = (1 << alphaBits) - 1;
    const TPaletteEntries grey = GreyPalette(1 << alphaBits);
    for (const auto& frame : frames_) {
        auto a = NewFrame(width_, height_);
        if (!a) return false;
        a->SetPalettes(grey, grey);
        const uint8_t* c = frame->Pixels();
        uint8_t* p = a->Pixels();
        for (int64_t i = 0; i < frame->PixelCount(); ++i)
            p[i] = c[i] == transparentColor_ ? 0 : uint8_t(top);
        alpha.push_back(std::move(a));
    }
    alphaFrames_ = std::move(alpha);
    alphaBits_ = alphaBits;
    return true;
}

void TZBrush::SetCurrentFrame(int n) {
    const int count = FrameCount();
    // With one frame or none, the index is pinned to 1.
    if (count <= 1) {
        currentFrame_ = 1;
        return;
    }
    // Any offset lands in 1..count, however far outside it is.
    currentFrame_ = WrapFrame(n);
}

void TZBrush::AdvancePlayback() {
    const int n = FrameCount();
    if (n < 2) return;
    // Steps larger than the frame count still land in range through WrapFrame. In ping-pong,
    // overshooting reverses direction: with 5 frames, c = 4 and step 2 forward gives 6 > 5, so 2
    // and now backward. An unknown mode leaves the frame unchanged.
    const int64_t c = currentFrame_, s = playbackStep;
    int64_t next = c;
    switch (playbackMode) {
    case kPlayBackward:
        next = c - s;
        break;
    case kPlayForward:
        next = c + s;
        break;
    case kPlayPingPong:
        if (pingPongBackward) {
            next = c - s;
            if (next < 1) {
                next = c + s;
                pingPongBackward = false;
            }
        } else {
            next = c + s;
            if (next > n) {
                next = c - s;
                pingPongBackward = true;
            }
        }
        break;
    default:
        return;
    }
    currentFrame_ = WrapFrame(next);
}

void TZBrush::NextFrame() {
    // Cycles 1..count, so with 3 frames, 3 goes to 1.
    if (FrameCount() > 1) currentFrame_ = currentFrame_ % FrameCount() + 1;
}

void TZBrush::PreviousFrame() {
    if (FrameCount() > 1) currentFrame_ = currentFrame_ == 1 ? FrameCount() : currentFrame_ - 1;
}

void TZBrush::SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    clipLeft_ = left;
    clipTop_ = top;
    clipRight_ = right;
    clipBottom_ = bottom;
}

// Painting onto the alpha layer stamps the alpha plane itself with its transparent index.
// Otherwise the colour plane is used, together with the alpha plane when there is one. f is the
// 0-based form of currentFrame_.
TZBrush::TStampSource TZBrush::GetStampSource() {
    TStampSource source;
    const int f = currentFrame_ - 1;
    if (target_.alphaLayer && HasAlpha()) {
        source.frame = alphaFrames_[size_t(f)].get();
        source.transparent = AlphaTransparentIndex(f);
        source.alphaTransparent = source.transparent;
        return source;
    }
    source.frame = frames_[size_t(f)].get();
    source.transparent = transparentColor_;
    if (HasAlpha()) {
        source.alpha = alphaFrames_[size_t(f)].get();
        source.alphaTransparent = AlphaTransparentIndex(f);
    }
    return source;
}

} // namespace quillet
