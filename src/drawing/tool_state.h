// Tool-state codes, the buttons and modifier bits the drawing framework is called with, and the keys it
// reacts to. The codes are persisted (toolbox, shortcuts), so their numbers never change.
#pragma once

#include <cstdint>

namespace quillet {

enum : int {
    kToolFreehand = 0,
    kToolDots = 1,
    kToolCircle = 2,
    kToolBox = 3,
    kToolFilledCircle = 4,
    kToolFilledBox = 5,
    kToolZoom = 6,
    kToolPipette = 7,
    kToolGetBrush = 8,
    kToolLine = 9,
    kToolPolygon = 10,
    kToolPolygonNext = 11,
    kToolFilledPolygon = 12,
    kToolFilledPolygonNext = 13,
    kToolFilledPolygonFill = 14,
    kToolCurve = 15,
    kToolCurveBend = 16,
    kToolFill = 17,
    kToolSpray = 18,
    kToolBrushResize = 19,
    kToolGetFreehand = 20,
    kToolGetPolygon = 21,
    kToolGetPolygonNext = 22,
    kToolShearHorizontal = 23,
    kToolShearVertical = 24,
    kToolBendHorizontal = 25,
    kToolBendVertical = 26,
    kToolRotateFree = 27,
    kToolStencilPick = 28,
    kToolMoveCanvas = 29,
    kToolSetGrip = 30,
    kToolSymmetryCentre = 31,
    kToolMagicWand = 32,
    kToolCrop = 33,
    kToolCropConfirm = 34,
    kToolFilledRotatedEllipse = 35,
    kToolFilledRotatedEllipseTurn = 36,
    kToolRotatedEllipse = 37,
    kToolRotatedEllipseTurn = 38,
    kToolQuickSelection = 39,
    kToolQuickStencil = 40,
    kToolStateCount = 41,
};

// Buttons as the views report them.
enum : int { kToolButtonNone = 0, kToolButtonPrimary = 1, kToolButtonSecondary = 2, kToolButtonMiddle = 3 };

// Modifier bits of the shift state; the same bits the canvas views use.
enum : uint8_t { kToolShift = 1, kToolCtrl = 2, kToolAlt = 4 };

// Key codes the framework knows; the values are those the Qt views deliver, so they pass unchanged.
enum : int {
    kToolKeyEscape = 0x01000000,
    kToolKeyShift = 0x01000020,
    kToolKeyAsterisk = 0x2a, // keypad "*" (with the keypad modifier, which the views drop)
};

// What the framework asks of a tool state, one row per code. A tool with more than one stage moves
// through "follow-up stages" (the polygon's next corners, the curve's bend, the rotated ellipse's turn,
// the crop's confirmation): their baseState is the first-stage tool. Among them the "corner stages"
// collect a polygon's corners click by click.
struct TToolTraits {
    int code;                         // the row's own code: rows stand in code order
    int baseState;                    // the first-stage tool of a follow-up stage; the code itself otherwise
    bool snaps = false;               // the pointer position itself follows the lock grid
    bool locksAxis = false;           // Shift locks the drag to one axis (asked of the base state)
    bool takesNextFrame = false;      // the frame modifier moves the animation on (asked of the base state)
    bool returnsToPrevious = false;   // transient: hands back to the tool chosen before it
    bool drawsQuickSelection = false; // quick selection draws this shape into the mask (asked of the base)
    bool showsBrush = false;          // the hover shows the brush at the stamp position
    bool transformsBrush = false;     // the drag resizes, shears, bends or rotates the brush
    bool collectsCorners = false;     // corner stage: a press adds a corner and keeps the outline shown
};

inline constexpr TToolTraits kToolTraits[] = {
    {.code = kToolFreehand,
     .baseState = kToolFreehand,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true,
     .showsBrush = true},
    {.code = kToolDots,
     .baseState = kToolDots,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true,
     .showsBrush = true},
    {.code = kToolCircle,
     .baseState = kToolCircle,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true,
     .showsBrush = true},
    {.code = kToolBox,
     .baseState = kToolBox,
     .snaps = true,
     .locksAxis = true,
     .drawsQuickSelection = true,
     .showsBrush = true},
    {.code = kToolFilledCircle,
     .baseState = kToolFilledCircle,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true},
    {.code = kToolFilledBox,
     .baseState = kToolFilledBox,
     .snaps = true,
     .locksAxis = true,
     .drawsQuickSelection = true},
    {.code = kToolZoom, .baseState = kToolZoom},
    {.code = kToolPipette, .baseState = kToolPipette, .returnsToPrevious = true},
    {.code = kToolGetBrush, .baseState = kToolGetBrush, .snaps = true, .returnsToPrevious = true},
    {.code = kToolLine,
     .baseState = kToolLine,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true,
     .showsBrush = true},
    {.code = kToolPolygon, .baseState = kToolPolygon, .drawsQuickSelection = true, .showsBrush = true},
    {.code = kToolPolygonNext, .baseState = kToolPolygon, .collectsCorners = true},
    {.code = kToolFilledPolygon, .baseState = kToolFilledPolygon, .drawsQuickSelection = true},
    {.code = kToolFilledPolygonNext, .baseState = kToolFilledPolygon, .collectsCorners = true},
    {.code = kToolFilledPolygonFill, .baseState = kToolFilledPolygon},
    {.code = kToolCurve,
     .baseState = kToolCurve,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true,
     .showsBrush = true},
    {.code = kToolCurveBend, .baseState = kToolCurve},
    {.code = kToolFill, .baseState = kToolFill},
    {.code = kToolSpray, .baseState = kToolSpray, .locksAxis = true},
    {.code = kToolBrushResize,
     .baseState = kToolBrushResize,
     .returnsToPrevious = true,
     .transformsBrush = true},
    {.code = kToolGetFreehand, .baseState = kToolGetFreehand, .returnsToPrevious = true},
    {.code = kToolGetPolygon, .baseState = kToolGetPolygon, .returnsToPrevious = true},
    {.code = kToolGetPolygonNext,
     .baseState = kToolGetPolygon,
     .returnsToPrevious = true,
     .collectsCorners = true},
    {.code = kToolShearHorizontal,
     .baseState = kToolShearHorizontal,
     .returnsToPrevious = true,
     .transformsBrush = true},
    {.code = kToolShearVertical,
     .baseState = kToolShearVertical,
     .returnsToPrevious = true,
     .transformsBrush = true},
    {.code = kToolBendHorizontal,
     .baseState = kToolBendHorizontal,
     .returnsToPrevious = true,
     .transformsBrush = true},
    {.code = kToolBendVertical,
     .baseState = kToolBendVertical,
     .returnsToPrevious = true,
     .transformsBrush = true},
    {.code = kToolRotateFree,
     .baseState = kToolRotateFree,
     .returnsToPrevious = true,
     .transformsBrush = true},
    {.code = kToolStencilPick, .baseState = kToolStencilPick, .returnsToPrevious = true},
    {.code = kToolMoveCanvas, .baseState = kToolMoveCanvas},
    {.code = kToolSetGrip, .baseState = kToolSetGrip, .returnsToPrevious = true},
    {.code = kToolSymmetryCentre, .baseState = kToolSymmetryCentre, .returnsToPrevious = true},
    {.code = kToolMagicWand, .baseState = kToolMagicWand, .returnsToPrevious = true},
    {.code = kToolCrop, .baseState = kToolCrop, .snaps = true, .returnsToPrevious = true},
    {.code = kToolCropConfirm, .baseState = kToolCrop, .returnsToPrevious = true},
    {.code = kToolFilledRotatedEllipse,
     .baseState = kToolFilledRotatedEllipse,
     .snaps = true,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true},
    {.code = kToolFilledRotatedEllipseTurn, .baseState = kToolFilledRotatedEllipse},
    {.code = kToolRotatedEllipse,
     .baseState = kToolRotatedEllipse,
     .locksAxis = true,
     .takesNextFrame = true,
     .drawsQuickSelection = true,
     .showsBrush = true},
    {.code = kToolRotatedEllipseTurn, .baseState = kToolRotatedEllipse},
    {.code = kToolQuickSelection,
     .baseState = kToolQuickSelection,
     .locksAxis = true,
     .returnsToPrevious = true},
    {.code = kToolQuickStencil, .baseState = kToolQuickStencil, .returnsToPrevious = true},
};
static_assert(sizeof(kToolTraits) / sizeof(kToolTraits[0]) == kToolStateCount, "one row per tool code");

constexpr bool ToolTraitsInCodeOrder() {
    for (int k = 0; k < kToolStateCount; ++k)
        if (kToolTraits[k].code != k) return false;
    return true;
}
static_assert(ToolTraitsInCodeOrder(), "row k describes code k");

// Codes outside the table have no traits (and no base state).
inline constexpr TToolTraits kNoToolTraits{.code = -1, .baseState = -1};

constexpr const TToolTraits& ToolTraits(int state) {
    return state >= 0 && state < kToolStateCount ? kToolTraits[state] : kNoToolTraits;
}

// The first-stage tool of a follow-up stage (the state itself otherwise, unknown codes included).
constexpr int ToolBaseState(int state) {
    return state >= 0 && state < kToolStateCount ? kToolTraits[state].baseState : state;
}

constexpr bool ToolIsFollowUpStage(int state) {
    return ToolBaseState(state) != state;
}

// Tools whose hover shows the brush at the stamp position.
constexpr bool ToolShowsBrush(int state) {
    return ToolTraits(state).showsBrush;
}

} // namespace quillet
