#include "base/services.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <unistd.h>

namespace quillet {
namespace {

class ConsoleMessages final : public IMessages {
public:
    void Show(MessageKind kind, const std::string& text, const std::string& title) override {
        const char* tag = kind == MessageKind::Error ? "Error" : kind == MessageKind::Warning ? "Warning" : "Info";
        std::fprintf(stderr, "%s: %s\n", title.empty() ? tag : title.c_str(), text.c_str());
    }
    Answer AskYesNo(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "Question (answered No): %s\n", text.c_str());
        return Answer::No;
    }
    Answer AskYesNoCancel(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "Question (answered Cancel): %s\n", text.c_str());
        return Answer::Cancel;
    }
    Answer Hint(const std::string&, const std::string& text, bool withQuestion) override {
        std::fprintf(stderr, "Hint: %s\n", text.c_str());
        return withQuestion ? Answer::Yes : Answer::Ok;
    }
};

class SilentProgress final : public IProgress {
public:
    void SetPercent(int) override {}
    bool Cancelled() override { return false; }
};

class SystemClock final : public IClock {
public:
    int64_t TickMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    int64_t NowUnix() override {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }
};

class DefaultRandom final : public IRandom {
public:
    explicit DefaultRandom(uint64_t seed) : engine_(seed) {}
    void Seed(uint64_t seed) override { engine_.seed(seed); }
    int64_t Next(int64_t range) override {
        if (range <= 1) return 0;
        return std::uniform_int_distribution<int64_t>(0, range - 1)(engine_);
    }
    double NextReal() override { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

private:
    std::mt19937_64 engine_;
};

class SystemMemoryBudget final : public IMemoryBudget {
public:
    explicit SystemMemoryBudget(uint64_t cap) : cap_(cap) {}
    uint64_t FreeBytes() override {
        long pages = sysconf(_SC_AVPHYS_PAGES);
        long size = sysconf(_SC_PAGESIZE);
        uint64_t free = (pages > 0 && size > 0) ? uint64_t(pages) * uint64_t(size) : UINT64_MAX / 2;
        return cap_ != 0 && cap_ < free ? cap_ : free;
    }
    bool MayAllocate(uint64_t bytes) override { return bytes <= FreeBytes(); }

private:
    uint64_t cap_;
};

Services MakeDefaults() {
    // Leaked on purpose: the defaults must outlive every static object that may report an error.
    static IMessages* messages = MakeConsoleMessages().release();
    static IProgress* progress = MakeSilentProgress().release();
    static IClock* clock = MakeSystemClock().release();
    static IRandom* random = MakeDefaultRandom(std::random_device{}()).release();
    static IMemoryBudget* memory = MakeSystemMemoryBudget().release();
    return Services{messages, progress, clock, random, memory};
}

} // namespace

Services& services() {
    static Services current = MakeDefaults();
    return current;
}

ScopedServices::ScopedServices(const Services& replacement) : previous_(services()) { services() = replacement; }
ScopedServices::~ScopedServices() { services() = previous_; }

std::unique_ptr<IMessages> MakeConsoleMessages() { return std::make_unique<ConsoleMessages>(); }
std::unique_ptr<IProgress> MakeSilentProgress() { return std::make_unique<SilentProgress>(); }
std::unique_ptr<IClock> MakeSystemClock() { return std::make_unique<SystemClock>(); }
std::unique_ptr<IRandom> MakeDefaultRandom(uint64_t seed) { return std::make_unique<DefaultRandom>(seed); }
std::unique_ptr<IMemoryBudget> MakeSystemMemoryBudget(uint64_t cap) {
    return std::make_unique<SystemMemoryBudget>(cap);
}

void ShowError(const std::string& text) { services().messages->Show(MessageKind::Error, text, "Error"); }
bool MayAllocate(uint64_t bytes) { return services().memory->MayAllocate(bytes); }

} // namespace quillet
