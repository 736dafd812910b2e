// The brush tools' drag: resize, shear, bend and free rotation steered by the pointer.
//
// The drag previews the transformed brush in the frame: a throw-away copy of the brush's current frame
// is transformed and stamped with its own pixels whatever the paint mode, and the caller tracks the
// area as a preview. The release transforms the brush itself. The frame is never changed, so there is
// nothing to commit. A preview past the brush size limit is simply not shown; only the release says
// "Brush too large!".
#pragma once

#include "model/rectangle.h"

#include <cstdint>
#include <memory>

namespace quillet {

class TPalette;
class TZBrush;

class TBrushTransformDrag {
public:
    TBrushTransformDrag();
    ~TBrushTransformDrag();

    // The drag of brush tool `tool` starts at the pointer; top: the brush's top-left stamp position there.
    void Begin(int tool, const TZBrush& brush, TPoint pointer, TPoint top);
    // Stamps the brush, transformed for the pointer, into the brush's paint target clipped to the frame;
    // returns the area stamped (empty when nothing could be shown).
    TRectangle Preview(TZBrush& brush, TPalette* palette, TPoint pointer, int32_t frameWidth,
                       int32_t frameHeight);
    // Transforms the brush itself; false when it was refused (the message was shown).
    bool Apply(TZBrush& brush, TPoint pointer);

private:
    bool TransformInto(TZBrush& target, TPoint pointer, bool preview) const;
    TPoint TransformedTopLeft(const TZBrush& transformed) const;

    int tool_ = 0;
    // the reference point and the brush's top-left and size there when the drag began
    TPoint reference_, top_;
    int32_t width_ = 0, height_ = 0;
    std::unique_ptr<TZBrush> preview_;
};

} // namespace quillet
