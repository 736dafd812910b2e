/*
 * Collapses each follow-up stage code to its first-stage tool, and picks out the outline tools
 * whose hover shows the brush.
 */
#include "drawing/tool_state.h"

namespace quillet {

// Every code not listed, unknown codes included, is its own base state.
int ToolBaseState(int state) {
    switch (state) {
    case kToolPolygonNext:
        return kToolPolygon;
    case kToolFilledPolygonNext:
    case kToolFilledPolygonFill:
        return kToolFilledPolygon;
    case kToolCurveBend:
        return kToolCurve;
    case kToolGetPolygonNext:
        return kToolGetPolygon;
    case kToolCropConfirm:
        return kToolCrop;
    // Both rotated ellipses map back separately, so a filled ellipse never turns into an outline
    // one.
    case kToolFilledRotatedEllipseTurn:
        return kToolFilledRotatedEllipse;
    case kToolRotatedEllipseTurn:
        return kToolRotatedEllipse;
    default:
        return state;
    }
}

// Filled shapes, picks and brush transforms are left out, so their hover shows no brush.
bool ToolShowsBrush(int state) {
    switch (state) {
    case kToolFreehand:
    case kToolDots:
    case kToolCircle:
    case kToolBox:
    case kToolLine:
    case kToolPolygon:
    case kToolCurve:
    case kToolRotatedEllipse:
        return true;
    default:
        return false;
    }
}

} // namespace quillet
