// What a canvas view hands to the drawing tools: pointer and key events already turned into frame
// pixel coordinates. The drawing framework implements it; the views only forward.
#pragma once

#include <cstdint>

namespace quillet {

enum class TPointerButton : uint8_t { None = 0, Primary = 1, Secondary = 2, Middle = 3 };

// Modifier keys held during an event.
enum : uint8_t { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

struct TPointerEvent {
    int32_t x = 0; // frame pixel (may lie outside the frame)
    int32_t y = 0;
    TPointerButton button = TPointerButton::None; // the button that changed (press, release)
    bool primaryHeld = false;
    bool secondaryHeld = false;
    uint8_t modifiers = 0;
};

class ICanvasInput {
public:
    virtual ~ICanvasInput() = default;
    // While true (a modal action runs) the views pass nothing on.
    virtual bool InputLocked() const { return false; }
    // The tool state code; dragging beyond the view scrolls it only in some states.
    virtual int ToolState() const { return 0; }
    virtual void PointerDown(const TPointerEvent& event) = 0;
    virtual void PointerMove(const TPointerEvent& event) = 0;
    virtual void PointerUp(const TPointerEvent& event) = 0;
    virtual void DoubleClick(const TPointerEvent& event) { (void)event; }
    virtual void PointerLeft() {}
    virtual void PointerEntered() {}
    // Keys are Qt key codes (Qt::Key values) with the modifiers above.
    virtual void KeyDown(int key, uint8_t modifiers) { (void)key, (void)modifiers; }
    virtual void KeyUp(int key, uint8_t modifiers) { (void)key, (void)modifiers; }
    // Around an auto-scroll: the tool's preview is taken off before the view moves and drawn after.
    virtual void ErasePreview() {}
    virtual void DrawPreview() {}
};

} // namespace quillet
