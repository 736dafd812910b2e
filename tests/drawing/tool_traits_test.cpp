// The tool traits table: every code's row, read column by column against the lists the toolbox and
// the state machine rely on, and the stage structure the rows describe.
#include "drawing/tool_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillet {
namespace {

// Each yes/no column as the codes that answer yes; every other code answers no.
struct Column {
    const char* name;
    // A pointer to a bool member of TToolTraits, so one loop reads any column off the row that
    // ToolTraits(code) returns, through `.*`.
    bool TToolTraits::*member;
    // The codes that must answer yes; a code may sit in several columns, and the check only asks
    // whether its count is above zero.
    std::vector<int> yes;
};

const std::vector<Column>& Columns() {
    // Built once, on the first call, as a function-local static, so every test that walks the
    // columns shares one table.
    static const std::vector<Column> columns = {
        {"snaps",
         &TToolTraits::snaps,
         {kToolBox, kToolFilledBox, kToolGetBrush, kToolCrop, kToolFilledRotatedEllipse}},
        {"locksAxis",
         &TToolTraits::locksAxis,
         {kToolFreehand, kToolDots, kToolLine, kToolCurve, kToolCircle, kToolBox, kToolFilledCircle,
          kToolFilledBox, kToolRotatedEllipse, kToolFilledRotatedEllipse, kToolSpray, kToolQuickSelection}},
        {"takesNextFrame",
         &TToolTraits::takesNextFrame,
         {kToolFreehand, kToolDots, kToolCircle, kToolFilledCircle, kToolLine, kToolCurve,
          kToolRotatedEllipse, kToolFilledRotatedEllipse}},
        {"returnsToPrevious",
         &TToolTraits::returnsToPrevious,
         {kToolPipette, kToolSetGrip, kToolSymmetryCentre, kToolStencilPick, kToolCrop, kToolCropConfirm,
          kToolGetBrush, kToolGetFreehand, kToolGetPolygon, kToolGetPolygonNext, kToolMagicWand,
          kToolBrushResize, kToolShearHorizontal, kToolShearVertical, kToolBendHorizontal, kToolBendVertical,
          kToolRotateFree, kToolQuickSelection, kToolQuickStencil}},
        {"drawsQuickSelection",
         &TToolTraits::drawsQuickSelection,
         {kToolFreehand, kToolDots, kToolCircle, kToolBox, kToolFilledCircle, kToolFilledBox, kToolLine,
          kToolPolygon, kToolFilledPolygon, kToolCurve, kToolRotatedEllipse, kToolFilledRotatedEllipse}},
        {"showsBrush",
         &TToolTraits::showsBrush,
         {kToolFreehand, kToolDots, kToolCircle, kToolBox, kToolLine, kToolPolygon, kToolCurve,
          kToolRotatedEllipse}},
        {"transformsBrush",
         &TToolTraits::transformsBrush,
         {kToolBrushResize, kToolShearHorizontal, kToolShearVertical, kToolBendHorizontal, kToolBendVertical,
          kToolRotateFree}},
        {"collectsCorners",
         &TToolTraits::collectsCorners,
         {kToolPolygonNext, kToolFilledPolygonNext, kToolGetPolygonNext}},
    };
    return columns;
}

// Every column is checked against every code from 0 to kToolStateCount - 1, so a code wrongly
// answering yes fails just as a listed code answering no does.
TEST(ToolTraits, EachColumnAnswersYesForExactlyItsCodes) {
    for (const Column& column : Columns())
        for (int code = 0; code < kToolStateCount; ++code) {
            // For "collectsCorners", kToolPolygonNext counts 1 and is expected true; kToolPolygon
            // counts 0 and is expected false.
            const bool expected = std::count(column.yes.begin(), column.yes.end(), code) > 0;
            EXPECT_EQ(ToolTraits(code).*column.member, expected) << column.name << " of code " << code;
        }
}

TEST(ToolTraits, FollowUpStagesNameTheirFirstStage) {
    // Pairs of a follow-up stage and the first stage it belongs to; any code not listed here is
    // its own base.
    const std::vector<std::pair<int, int>> followUps = {
        {kToolPolygonNext, kToolPolygon},
        {kToolFilledPolygonNext, kToolFilledPolygon},
        {kToolFilledPolygonFill, kToolFilledPolygon},
        {kToolCurveBend, kToolCurve},
        {kToolGetPolygonNext, kToolGetPolygon},
        {kToolCropConfirm, kToolCrop},
        {kToolFilledRotatedEllipseTurn, kToolFilledRotatedEllipse},
        {kToolRotatedEllipseTurn, kToolRotatedEllipse},
    };
    for (int code = 0; code < kToolStateCount; ++code) {
        const auto it = std::find_if(followUps.begin(), followUps.end(),
                                     [&](const std::pair<int, int>& f) { return f.first == code; });
        // kToolCurveBend finds its pair, so its base is kToolCurve; kToolLine finds none, so its
        // base is kToolLine.
        const int base = it == followUps.end() ? code : it->second;
        EXPECT_EQ(ToolBaseState(code), base) << "code " << code;
        // Presence in the list is exactly what ToolIsFollowUpStage must report, so the list and
        // the table change together.
        EXPECT_EQ(ToolIsFollowUpStage(code), it != followUps.end()) << "code " << code;
        // A first stage is its own base: no chains of stages.
        EXPECT_EQ(ToolBaseState(ToolBaseState(code)), ToolBaseState(code)) << "code " << code;
        // Every corner stage is a follow-up stage; not every follow-up stage collects corners.
        if (ToolTraits(code).collectsCorners) {
            // All three codes of the collectsCorners column appear in followUps, so this holds for
            // the table as the columns above describe it.
            EXPECT_TRUE(ToolIsFollowUpStage(code)) << "code " << code;
        }
    }
}

TEST(ToolTraits, CodesOutsideTheTableHaveNoTraits) {
    // -1 lies below the table, and kToolStateCount (one past the last code) and 1000 lie above it;
    // each must be its own base and answer no to every trait checked here.
    for (int code : {-1, int(kToolStateCount), 1000}) {
        EXPECT_EQ(ToolBaseState(code), code);
        EXPECT_FALSE(ToolIsFollowUpStage(code));
        EXPECT_FALSE(ToolShowsBrush(code));
        EXPECT_FALSE(ToolTraits(code).returnsToPrevious);
        EXPECT_FALSE(ToolTraits(code).snaps);
    }
}

} // namespace
} // namespace quillet
