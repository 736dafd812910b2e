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

// The first-stage tool of a second-stage state (the state itself otherwise).
int ToolBaseState(int state);

// Tools whose hover shows the brush at the stamp position.
bool ToolShowsBrush(int state);

} // namespace quillet
