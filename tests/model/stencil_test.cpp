/*
 * Checks the 256-entry stencil: reading and writing its text form, keeping its has-members flag in
 * step with changes, and clearing the mask bits of member pixels while setting the rest, over a
 * whole 4 x 4 frame or a clipped area. It then drives the project selection commands on a 4 x 1
 * project. Each case starts from a fresh project with a saved mask waiting, and the test checks
 * the returned result, the final mask and the stencil. The helpers turn stencils into sorted index
 * lists, so expectations compare as vectors.
 */
#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/project.h"
#include "model/stencil.h"
#include "model/stencil_selection.h"

#include "model/mask_file_host.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// Finds the members in ascending order by probing each of the 256 possible indices.
std::vector<int> Members(const TStencil& stencil) {
    std::vector<int> members;
    for (int i = 0; i < 256; ++i)
        if (stencil.Contains(i)) members.push_back(i);
    return members;
}

// Gives the expected members after inverting a stencil that held only the skipped index.
std::vector<int> AllIndicesBut(int skipped) {
    std::vector<int> all;
    for (int i = 0; i < 256; ++i)
        if (i != skipped) all.push_back(i);
    return all;
}

std::vector<int> AllIndices() {
    std::vector<int> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(i);
    return all;
}

TEST(Stencil, FromStringTakesOnlyOnesAsMembers) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> members;
    };
    // Only a '1' at position i makes index i a member; other characters, positions past 256 and
    // missing positions count as non-members. The invalid-characters literal is split so the hex
    // escape \xff cannot take in the following '1', which leaves its '1's at positions 2, 5 and 7.
    const Case cases[] = {
        {"empty", "", {}},
        {"all zeros", std::string(256, '0'), {}},
        {"all ones", std::string(256, '1'), AllIndices()},
        {"short", "101", {0, 2}},
        {"only index 0", "1" + std::string(255, '0'), {0}},
        // Digits above 1 and other characters used to store their code distance from '0'.
        {"invalid characters",
         "2x1 /1\xff"
         "1",
         {2, 5, 7}},
        {"longer than 256", std::string(300, '1'), AllIndices()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStencil stencil;
        stencil.Add(200); // a short text must not leave stale members behind
        stencil.FromString(c.text);
        EXPECT_EQ(Members(stencil), c.members);
        EXPECT_EQ(stencil.HasMembers(), !c.members.empty());
        // Whatever was read, the written form is the canonical one and reads back the same.
        const std::string written = stencil.ToString();
        ASSERT_EQ(written.size(), 256u);
        EXPECT_EQ(written.find_first_not_of("01"), std::string::npos);
        TStencil again;
        again.FromString(written);
        EXPECT_EQ(Members(again), c.members);
    }
}

TEST(Stencil, ToStringMarksMembers) {
    TStencil stencil;
    // An empty stencil still writes all 256 positions.
    EXPECT_EQ(stencil.ToString(), std::string(256, '0'));
    stencil.Add(0);
    EXPECT_EQ(stencil.ToString(), "1" + std::string(255, '0'));
    stencil.Add(255);
    stencil.Add(256); // ignored
    stencil.Add(-1);  // ignored
    EXPECT_EQ(stencil.ToString(), "1" + std::string(254, '0') + "1");
}

TEST(Stencil, MembershipCacheFollowsEveryChange) {
    TStencil stencil;
    EXPECT_FALSE(stencil.HasMembers());
    stencil.Add(9);
    EXPECT_TRUE(stencil.HasMembers());
    stencil.Remove(9);
    EXPECT_FALSE(stencil.HasMembers());
    // Inverting an empty stencil makes every index a member.
    stencil.Invert();
    EXPECT_TRUE(stencil.HasMembers());
    EXPECT_EQ(Members(stencil).size(), 256u);
    stencil.Clear();
    EXPECT_FALSE(stencil.HasMembers());
    TStencil::TTable table{};
    table[77] = 5; // any non-zero entry is a member
    stencil.SetTable(table);
    EXPECT_TRUE(stencil.HasMembers());
    TStencil::TTable back{};
    // GetTable hands back 1 for the member stored as 5, so the table is normalised rather than
    // kept as given.
    stencil.GetTable(back);
    EXPECT_EQ(back[77], 1);
    EXPECT_EQ(Members(stencil), std::vector<int>{77});
}

// 4 x 4 frame: index = x + 4y, so each pixel has its own index.
struct StencilFixture : ::testing::Test {
    TFrame frame;
    TBooleanMap mask;
    TStencil stencil;
    // Each pixel value equals its position, so index n is pixel (n % 4, n / 4); for example, 5 is
    // (1, 1).
    void SetUp() override {
        ASSERT_TRUE(frame.SetSize(4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                frame.SetPixel(x, y, uint8_t(x + 4 * y));
        ASSERT_TRUE(mask.SetSize(4, 4));
    }
    // Renders the mask row by row from the top, with '/' closing each row, so the string reads
    // like the grid.
    std::string Bits() const {
        std::string text;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                text += mask.GetBit(x, y) ? '1' : '0';
            text += '/';
        }
        return text;
    }
};

TEST_F(StencilFixture, ApplyToMaskClearsMembersAndSetsTheRest) {
    mask.SetAll();
    stencil.Add(0);
    stencil.Add(5);
    stencil.Add(15);
    // Members 0, 5 and 15 are pixels (0, 0), (1, 1) and (3, 3), the zeros in the expected result.
    stencil.ApplyToMask(mask, frame);
    EXPECT_EQ(Bits(), "0111/1011/1111/1110/");
}

TEST_F(StencilFixture, ApplyToMaskAreaChangesOnlyBitsInsideTheFrame) {
    struct Case {
        const char* name;
        TRectangle rect;
        std::string bits;
    };
    // Stencil {0, 5, 15}; mask starts with bits only at (2,0) and (3,3), so a changed bit shows either way.
    const Case cases[] = {
        {"top-left overhang", MakeRect(-2, -2, 4, 4), "0110/1000/0000/0001/"},
        {"bottom-right overhang", MakeRect(2, 2, 10, 10), "0010/0000/0011/0010/"},
        {"wholly outside", MakeRect(5, 5, 3, 3), "0010/0000/0000/0001/"},
        {"covers everything", MakeRect(-10, -10, 40, 40), "0111/1011/1111/1110/"},
        {"empty marker", kEmptyRectangle, "0010/0000/0000/0001/"},
    };
    // In the top-left overhang the rectangle spans x and y from -2 to 1, so it rewrites only
    // pixels 0, 1, 4 and 5: members 0 and 5 clear, 1 and 4 set, and (2, 0) and (3, 3) outside it
    // keep their bits. In the bottom-right case the bit at (3, 3) is index 15, a member, so it
    // gets cleared.
    stencil.Add(0);
    stencil.Add(5);
    stencil.Add(15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ApplyToMaskArea changes the mask in place, so each case starts again from the two seed
        // bits.
        mask.Clear();
        mask.SetBit(2, 0);
        mask.SetBit(3, 3);
        stencil.ApplyToMaskArea(mask, frame, c.rect);
        EXPECT_EQ(Bits(), c.bits);
    }
}

// The selection commands on a 4 x 1 project whose pixels are 0, 1, 2, 3.
TEST(StencilSelection, CommandsFollowTheStencil) {
    struct Case {
        const char* name;
        std::vector<int> stencil;
        std::string maskBefore; // "" = mask off
        TSelectionResult (*command)(TProject&);
        // When inverting with stencil {0}, indices 1 to 255 become members, so only pixel 0 stays
        // selected. Without a stencil the bits themselves flip and the command returns
        // MaskInverted. With the mask off it returns NothingToDo.
        TSelectionResult result;
        std::string maskAfter; // "" = mask off
        std::vector<int> stencilAfter;
    };
    // The command field is a plain function pointer, so these capture-free lambdas are converted
    // with unary plus.
    auto toggleWithStencil = [](TProject& p) { return ToggleMask(p, true); };
    auto toggleWithoutStencil = [](TProject& p) { return ToggleMask(p, false); };
    // With stencil {1, 2} on pixels 0 to 3, building from the stencil sets non-members 0 and 3 and
    // clears 1 and 2, giving 1001. Without the stencil option the saved 0100 comes back instead.
    const Case cases[] = {
        {"toggle on builds the mask from the stencil",
         {1, 2},
         "",
         +toggleWithStencil,
         TSelectionResult::Done,
         "1001",
         {1, 2}},
        {"toggle on without the stencil option restores the previous mask",
         {1, 2},
         "",
         +toggleWithoutStencil,
         TSelectionResult::Done,
         "0100",
         {1, 2}},
        {"toggle off", {}, "1111", +toggleWithStencil, TSelectionResult::Done, "", {}},
        {"select all empties the stencil", {0, 3}, "", SelectAll, TSelectionResult::Done, "1111", {}},
        {"select all without a stencil", {}, "0100", SelectAll, TSelectionResult::Done, "1111", {}},
        {"invert with a stencil inverts the stencil",
         {0},
         "1111",
         InvertSelection,
         TSelectionResult::Done,
         "1000",
         AllIndicesBut(0)},
        {"invert without a stencil inverts the bits",
         {},
         "1100",
         InvertSelection,
         TSelectionResult::MaskInverted,
         "0011",
         {}},
        {"invert with the mask off", {}, "", InvertSelection, TSelectionResult::NothingToDo, "", {}},
        {"select none", {2}, "1011", SelectNone, TSelectionResult::Done, "", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fakes and a fresh project for each case keep masks and stencils from carrying over
        // between cases.
        testing::FakeServices fakes;
        testing::MaskFileHost files;
        TProject project;
        ASSERT_TRUE(project.SetSize(4, 1, 1));
        for (int x = 0; x < 4; ++x)
            project.ColorFrame(1)->SetPixel(x, 0, uint8_t(x));
        // A previous mask of "0100" waits in the temporary file.
        ASSERT_TRUE(project.EnableMask(true));
        project.GetMask()->SetBit(1, 0);
        ASSERT_TRUE(project.EnableMask(false));
        if (!c.maskBefore.empty()) {
            ASSERT_TRUE(project.EnableMask(true));
            for (int x = 0; x < 4; ++x)
                if (c.maskBefore[size_t(x)] == '1') project.GetMask()->SetBit(x, 0);
        }
        for (int index : c.stencil)
            project.Stencil().Add(index);
        EXPECT_EQ(c.command(project), c.result);
        std::string mask;
        // A mask that is off reads as the empty string, matching the convention used in the cases.
        if (project.HasMask())
            for (int x = 0; x < 4; ++x)
                mask += project.GetMask()->GetBit(x, 0) ? '1' : '0';
        EXPECT_EQ(mask, c.maskAfter);
        EXPECT_EQ(Members(project.Stencil()), c.stencilAfter);
    }
}

TEST(StencilSelection, PickingAddsOrToggles) {
    TStencil stencil;
    PickStencilColor(stencil, 4, true); // toggling into an empty stencil adds
    PickStencilColor(stencil, 9, true); // a second colour is added too
    PickStencilColor(stencil, 7, false);
    PickStencilColor(stencil, 7, false); // adding twice keeps it once
    EXPECT_EQ(Members(stencil), (std::vector<int>{4, 7, 9}));
    // With toggling on, picking a member again removes it.
    PickStencilColor(stencil, 4, true);
    EXPECT_EQ(Members(stencil), (std::vector<int>{7, 9}));
}

} // namespace
} // namespace quillet
