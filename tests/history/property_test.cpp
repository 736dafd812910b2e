// A seeded run of recorded edits of every kind over a small project, hashed at every position: undo
// all, redo all and random jumps must land on exactly the recorded states.
#include "history/edits.h"
#include "history/real_project.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quillet::testing {
namespace {

uint32_t Seed() {
    const char* text = std::getenv("QUILLET_HISTORY_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : 20240611u;
}

TEST(HistoryProperty, EveryPositionReproducesItsState) {
    FakeServices services;
    const uint32_t seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    TestProject project(7, 5, 3, true);
    TUndo undo(&project);
    std::vector<uint64_t> hashes{project.Hash()};
    const auto& edits = AllEdits<TestProject>();

    auto jump = [&](int target) {
        ASSERT_TRUE(undo.UndoTo(target).ok);
        ASSERT_EQ(undo.Position(), target);
        ASSERT_EQ(project.Hash(), hashes[size_t(target)]) << "at " << target;
    };

    for (int step = 0; step < 300; ++step) {
        // Now and then look anywhere and come back, or step back a little so that the next edit cuts
        // the branch off.
        const int roll = std::uniform_int_distribution<int>(0, 49)(random);
        if (roll == 0) {
            const int here = undo.Position();
            jump(std::uniform_int_distribution<int>(0, undo.Count() - 1)(random));
            jump(here);
        }
        if (roll == 3 || roll == 4)
            jump(std::max(0, undo.Position() - std::uniform_int_distribution<int>(1, 3)(random)));
        const Edit& edit = edits[std::uniform_int_distribution<size_t>(0, edits.size() - 1)(random)];
        SCOPED_TRACE("step " + std::to_string(step) + " " + edit.name);
        const int count = undo.Count();
        const int position = undo.Position();
        if (!edit.apply(project, undo, random) || undo.Position() == position) {
            ASSERT_EQ(undo.Count(), count);
            ASSERT_EQ(project.Hash(), hashes[size_t(position)]); // nothing changed, nothing recorded
            continue;
        }
        ASSERT_EQ(undo.Position(), position + 1);
        ASSERT_EQ(undo.Count(), position + 2);
        hashes.resize(size_t(undo.Position()));
        hashes.push_back(project.Hash());
    }
    ASSERT_GT(undo.Count(), 150);
    ASSERT_EQ(size_t(undo.Count()), hashes.size());

    const int last = undo.Count() - 1;
    jump(last);
    while (undo.Position() > 0) {
        ASSERT_TRUE(undo.Undo().ok);
        ASSERT_EQ(project.Hash(), hashes[size_t(undo.Position())]) << "undo to " << undo.Position();
    }
    while (undo.Position() < last) {
        ASSERT_TRUE(undo.Redo().ok);
        ASSERT_EQ(project.Hash(), hashes[size_t(undo.Position())]) << "redo to " << undo.Position();
    }
    for (int i = 0; i < 20; ++i)
        jump(std::uniform_int_distribution<int>(0, last)(random));
    EXPECT_TRUE(services.messages.shown.empty());
}

// The same edits on a real project with alpha and spare frames, switching alpha itself, resizing and
// swapping frames (the spare frame's slot among them): after every step, undoing to the start and
// redoing to the end give back every byte, palette, transparency and the modified flag, with saves
// made now and then.
TEST(HistoryProperty, ARealProjectComesBackWhole) {
    FakeServices services;
    const uint32_t seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random random(seed);
    RealProject project(6, 5, 3, true, true);
    project.Get().SetModified(false);
    TUndo& undo = AttachUndo(project.Get());
    std::vector<uint64_t> hashes{project.Hash()};
    int savedAt = 0;
    const auto& edits = AllEdits<RealProject>();

    auto check = [&](int target) {
        ASSERT_TRUE(undo.UndoTo(target).ok);
        ASSERT_EQ(undo.Position(), target);
        ASSERT_EQ(project.Hash(), hashes[size_t(target)]) << "at " << target;
        ASSERT_EQ(project.Get().IsModified(), target != savedAt) << "at " << target;
    };

    for (int step = 0; step < 90; ++step) {
        const int roll = std::uniform_int_distribution<int>(0, 9)(random);
        if (roll == 0) check(std::max(0, undo.Position() - std::uniform_int_distribution<int>(1, 3)(random)));
        if (roll == 1) { // a save
            undo.MarkSaved();
            project.Get().SetModified(false);
            savedAt = undo.Position();
        }
        const auto& edit = edits[std::uniform_int_distribution<size_t>(0, edits.size() - 1)(random)];
        SCOPED_TRACE("step " + std::to_string(step) + " " + edit.name);
        const int position = undo.Position();
        if (!edit.apply(project, undo, random) || undo.Position() == position) {
            ASSERT_EQ(project.Hash(), hashes[size_t(position)]);
            continue;
        }
        ASSERT_EQ(undo.Position(), position + 1);
        if (savedAt > position) savedAt = -1; // the saved state was cut off
        hashes.resize(size_t(undo.Position()));
        hashes.push_back(project.Hash());
        const int last = undo.Position();
        check(0);
        check(last);
    }
    ASSERT_GT(undo.Count(), 40);
    EXPECT_TRUE(services.messages.shown.empty());
}

} // namespace
} // namespace quillet::testing
