// Test doubles for the core services. A `FakeServices` object installs all of them for its lifetime.
#pragma once

#include "base/services.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace quillet::testing {

struct RecordedMessage {
    MessageKind kind;
    std::string text;
    std::string title;
};

// Records every message and answers questions from a script (default when the script is empty).
class FakeMessages final : public IMessages {
public:
    std::vector<RecordedMessage> shown;
    std::vector<std::string> questions;
    std::deque<Answer> script;
    Answer defaultAnswer = Answer::No;
    std::map<std::string, Answer> rememberedHints;

    void Show(MessageKind kind, const std::string& text, const std::string& title) override;
    Answer AskYesNo(const std::string& text, const std::string& title) override;
    Answer AskYesNoCancel(const std::string& text, const std::string& title) override;
    Answer Hint(const std::string& name, const std::string& text, bool withQuestion) override;

    // Texts of the error messages shown so far.
    std::vector<std::string> Errors() const;

private:
    Answer Next();
};

// Cancels once `cancelAfterPolls` polls have been made (never when negative); records every percent.
class FakeProgress final : public IProgress {
public:
    int cancelAfterPolls = -1;
    int polls = 0;
    std::vector<int> percents;
    void SetPercent(int percent) override { percents.push_back(percent); }
    bool Cancelled() override { return cancelAfterPolls >= 0 && ++polls > cancelAfterPolls; }
};

class FakeClock final : public IClock {
public:
    int64_t tickMs = 0;
    int64_t nowUnix = 1'800'000'000;
    int64_t TickMs() override { return tickMs; }
    int64_t NowUnix() override { return nowUnix; }
    void Advance(int64_t ms) {
        tickMs += ms;
        nowUnix += ms / 1000;
    }
};

// Allows `freeBytes` in all; set it low to make allocations fail on purpose.
class FakeMemoryBudget final : public IMemoryBudget {
public:
    uint64_t freeBytes = uint64_t(8) << 30;
    int refusals = 0;
    uint64_t FreeBytes() override { return freeBytes; }
    bool MayAllocate(uint64_t bytes) override {
        if (bytes <= freeBytes) return true;
        ++refusals;
        return false;
    }
};

class FakeServices {
public:
    explicit FakeServices(uint64_t seed = 12345);
    FakeMessages messages;
    FakeProgress progress;
    FakeClock clock;
    FakeMemoryBudget memory;
    IRandom& random() { return *random_; }

private:
    std::unique_ptr<IRandom> random_;
    ScopedServices scope_;
};

} // namespace quillet::testing
