/*
 * Supplies the default services reached through services(): console messages on stderr with fixed
 * answers, a progress sink that never cancels, steady and wall clocks, a 64-bit Mersenne Twister,
 * and a memory budget based on the kernel's available-memory figure. The defaults are built once
 * on first use and live for the whole run. ScopedServices swaps in a whole replacement set and
 * restores the previous set when it ends.
 */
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
        // The title is printed when given; otherwise the kind's tag stands in its place.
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
    // Hints print only the text; asked with a question they answer Yes, otherwise Ok.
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
    // The steady clock gives tick counts that do not go backward; NowUnix uses the wall clock
    // instead.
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
        // Ranges of 1 or less give 0, because the distribution needs its low bound not above its
        // high bound; Next(6) returns 0 to 5.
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
        // Free pages alone leave out the page cache, which the kernel hands back on demand: a warm
        // cache would refuse work that fits.
        uint64_t free = 0;
        if (std::FILE* file = std::fopen("/proc/meminfo", "r")) {
            // Only the first 4096 bytes are read, and the text is shrunk to what fread returned.
            std::string text(4096, '\0');
            text.resize(std::fread(text.data(), 1, text.size(), file));
            std::fclose(file);
            free = AvailableMemory(text);
        }
        // With no usable meminfo figure, free physical pages times page size is used, and if
        // sysconf fails as well, UINT64_MAX / 2 is used.
        if (free == 0) {
            const long pages = sysconf(_SC_AVPHYS_PAGES);
            const long size = sysconf(_SC_PAGESIZE);
            free = (pages > 0 && size > 0) ? uint64_t(pages) * uint64_t(size) : UINT64_MAX / 2;
        }
        // A cap of 0 means no cap; otherwise the smaller value wins, so a 4 MiB cap with 8 GiB
        // free gives 4 MiB.
        return cap_ != 0 && cap_ < free ? cap_ : free;
    }
    // Each check reads meminfo afresh, so the answer follows current memory use.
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
    // Returned by reference, so assigning to it changes the services seen by every caller.
    static Services current = MakeDefaults();
    return current;
}

// The current set is copied before it is overwritten, so nested scopes unwind in reverse order.
ScopedServices::ScopedServices(const Services& replacement) : previous_(services()) { services() = replacement; }
ScopedServices::~ScopedServices() { services() = previous_; }

std::unique_ptr<IMessages> MakeConsoleMessages() { return std::make_unique<ConsoleMessages>(); }
std::unique_ptr<IProgress> MakeSilentProgress() { return std::make_unique<SilentProgress>(); }
std::unique_ptr<IClock> MakeSystemClock() { return std::make_unique<SystemClock>(); }
std::unique_ptr<IRandom> MakeDefaultRandom(uint64_t seed) { return std::make_unique<DefaultRandom>(seed); }
std::unique_ptr<IMemoryBudget> MakeSystemMemoryBudget(uint64_t cap) {
    return std::make_unique<SystemMemoryBudget>(cap);
}

uint64_t AvailableMemory(const std::string& meminfo) {
    auto field = [&](const char* name) -> uint64_t {
        const std::string key = std::string("\n") + name + ":";
        // The search runs on meminfo with a newline put in front, so a key must start a line, the
        // first line included; at is an offset into that longer string, which is why the value
        // pointer below subtracts one.
        const size_t at = ("\n" + meminfo).find(key);
        if (at == std::string::npos) return 0;
        // The value is in kB; text is read from just after the key (the leading newline was added).
        const char* p = meminfo.c_str() + at + key.size() - 1;
        while (*p == ' ' || *p == '\t') ++p;
        uint64_t kb = 0;
        bool digits = false;
        // Reading stops once kb reaches UINT64_MAX >> 14, so neither the times-ten step nor the
        // final times 1024 can overflow; "MemAvailable: 2048 kB" gives 2097152.
        for (; *p >= '0' && *p <= '9' && kb < (UINT64_MAX >> 14); ++p, digits = true)
            kb = kb * 10 + uint64_t(*p - '0');
        // A value with no digits gives 0, the same as a missing key.
        return digits ? kb * 1024 : 0;
    };
    const uint64_t available = field("MemAvailable");
    // MemFree is used when MemAvailable is missing or zero.
    return available != 0 ? available : field("MemFree");
}

void ShowError(const std::string& text) { services().messages->Show(MessageKind::Error, text, "Error"); }
// The check goes through the current budget, so a ScopedServices replacement takes effect at once.
bool MayAllocate(uint64_t bytes) { return services().memory->MayAllocate(bytes); }

} // namespace quillet
