/*
 * Checks the numeric helpers' rounding and integer division rules, and the service registry: fakes
 * that install and restore themselves, the memory budget, progress cancellation, seeded random
 * numbers, reading available memory from a meminfo-style text, and scripted hint answers.
 */
#include "base/numeric.h"
#include "base/services.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Numeric, RoundIsHalfToEven) {
    struct Case { double in; int64_t out; };
    // Halves go to the even neighbour: 2.5 and 1.5 both give 2, and -0.5 gives 0. Values off the
    // half round to the nearest integer, so 2.4999 gives 2 and -2.6 gives -3.
    for (auto c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}, Case{2.4999, 2},
                   Case{-2.6, -3}}) {
        EXPECT_EQ(Round(c.in), c.out) << c.in;
    }
}

TEST(Numeric, TruncDivModPositiveMod) {
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Trunc(2.7), 2);
    // Div and Mod truncate toward zero like the C++ operators: -7 / 2 is -3 with remainder -1.
    EXPECT_EQ(Div(-7, 2), -3);
    EXPECT_EQ(Mod(-7, 2), -1);
    struct Case { int64_t a, m, mod, div; };
    // FloorDiv and PositiveMod round down instead, so a = div * m + mod with 0 <= mod < m: for
    // example -17 = -2 * 16 + 15, and -16 gives div -1 with mod 0.
    for (auto c : {Case{-7, 16, 9, -1}, Case{-16, 16, 0, -1}, Case{-17, 16, 15, -2}, Case{33, 16, 1, 2},
                   Case{0, 5, 0, 0}}) {
        EXPECT_EQ(PositiveMod(c.a, c.m), c.mod) << c.a;
        EXPECT_EQ(FloorDiv(c.a, c.m), c.div) << c.a;
    }
}

TEST(Services, FakesAreInstalledAndRestored) {
    IMessages* before = services().messages;
    {
        // FakeServices points the registry at its own members for its lifetime; leaving the block
        // puts the previous messages service back, as checked after it.
        testing::FakeServices fakes;
        EXPECT_EQ(services().messages, &fakes.messages);
        ShowError("boom");
        ASSERT_EQ(fakes.messages.Errors().size(), 1u);
        EXPECT_EQ(fakes.messages.Errors()[0], "boom");
        fakes.memory.freeBytes = 100;
        // MayAllocate refuses a request above freeBytes and accepts one equal to it; only the
        // refusal is counted.
        EXPECT_FALSE(MayAllocate(101));
        EXPECT_TRUE(MayAllocate(100));
        EXPECT_EQ(fakes.memory.refusals, 1);
        // With cancelAfterPolls at 2, the first two polls answer false and the third reports
        // cancelled.
        fakes.progress.cancelAfterPolls = 2;
        EXPECT_FALSE(services().progress->Cancelled());
        EXPECT_FALSE(services().progress->Cancelled());
        EXPECT_TRUE(services().progress->Cancelled());
    }
    EXPECT_EQ(services().messages, before);
}

TEST(Services, RandomIsSeededAndNeverAnEmptyRange) {
    auto a = MakeDefaultRandom(7), b = MakeDefaultRandom(7);
    for (int i = 0; i < 100; ++i) {
        int64_t v = a->Next(10);
        EXPECT_EQ(v, b->Next(10));
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 10);
    }
    // An empty or negative range gives 0 instead of failing.
    EXPECT_EQ(a->Next(0), 0);
    EXPECT_EQ(a->Next(-3), 0);
}

// The budget counts what the kernel can reclaim (the page cache), not just free pages.
TEST(Services, AvailableMemoryPrefersMemAvailable) {
    struct Case {
        const char* name;
        std::string text;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"warm cache", "MemTotal:       16000000 kB\nMemFree:          200000 kB\nMemAvailable:   9000000 kB\n",
         9000000ull * 1024},
        {"old kernel without MemAvailable", "MemTotal: 1000 kB\nMemFree: 300 kB\n", 300ull * 1024},
        {"first line", "MemAvailable: 5 kB\nMemFree: 1 kB\n", 5ull * 1024},
        {"a longer name is not the field", "SwapMemFree: 7 kB\nMemFree: 2 kB\n", 2ull * 1024},
        {"nothing usable", "MemTotal: 1000 kB\n", 0},
        {"empty", "", 0},
    };
    // AvailableMemory takes MemAvailable when present, else MemFree, and converts kB to bytes. A
    // field name must match whole, so SwapMemFree is not read as MemFree, and no usable field
    // gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(AvailableMemory(c.text), c.bytes) << c.name;
}

// The test double other suites lean on: a remembered hint answers without a question, others follow
// the script. (The product's own hint memory is tested with the shell's message boxes.)
TEST(FakeServices, HintsAnswerFromMemoryThenFromTheScript) {
    testing::FakeServices fakes;
    // A remembered hint answers without recording a question; an unremembered one takes the next
    // scripted answer.
    fakes.messages.rememberedHints["HintX"] = Answer::No;
    EXPECT_EQ(services().messages->Hint("HintX", "text", true), Answer::No);
    EXPECT_TRUE(fakes.messages.questions.empty());
    fakes.messages.script.push_back(Answer::Yes);
    EXPECT_EQ(services().messages->Hint("HintY", "text", true), Answer::Yes);
}

} // namespace
} // namespace quillet
