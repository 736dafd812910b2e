// The small interfaces through which the core reaches the user and the machine. The shell installs
// real implementations; tests install fakes (tests/support/fakes.h). Nothing here depends on a GUI.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quillet {

enum class Answer { Yes, No, Cancel, Ok };

enum class MessageKind { Error, Warning, Information };

// Modal messages and questions. Texts arrive already translated (looked up in the text table).
class IMessages {
public:
    virtual ~IMessages() = default;
    // A message box with an OK button. An empty title means the default title for the kind
    // ("Error" for errors, the product name for information).
    virtual void Show(MessageKind kind, const std::string& text, const std::string& title = {}) = 0;
    // Yes/No question; returns Yes or No.
    virtual Answer AskYesNo(const std::string& text, const std::string& title = {}) = 0;
    // Yes/No/Cancel question.
    virtual Answer AskYesNoCancel(const std::string& text, const std::string& title = {}) = 0;
    // The hint box: a message the user may ask not to see again. The answer is remembered under
    // `name`; once remembered, the stored answer is returned without showing anything.
    // `withQuestion` selects Yes/No buttons instead of a plain OK.
    virtual Answer Hint(const std::string& name, const std::string& text, bool withQuestion) = 0;
};

// Progress of a long operation with cancel. Percent 0 hides the gauge.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void SetPercent(int percent) = 0;
    // Secondary gauge (the status line has two).
    virtual void SetSecondaryPercent(int percent) { (void)percent; }
    // True once the user asked to stop (Escape, a cancel button). Long loops poll it between steps.
    virtual bool Cancelled() = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary fixed point (monotonic).
    virtual int64_t TickMs() = 0;
    // Wall-clock time as seconds since the Unix epoch (for backup names and file dates).
    virtual int64_t NowUnix() = 0;
};

class IRandom {
public:
    virtual ~IRandom() = default;
    virtual void Seed(uint64_t seed) = 0;
    // Uniform integer in 0..range-1; returns 0 when range <= 0 (never an empty distribution).
    virtual int64_t Next(int64_t range) = 0;
    // Uniform real in [0, 1).
    virtual double NextReal() = 0;
};

// Stands in for free-memory queries. Linux overcommits, so allocation success alone says little:
// large allocations ask the budget first and fail cleanly when it says no.
class IMemoryBudget {
public:
    virtual ~IMemoryBudget() = default;
    // Bytes that may still be allocated for image data.
    virtual uint64_t FreeBytes() = 0;
    // Asks whether `bytes` more may be allocated now.
    virtual bool MayAllocate(uint64_t bytes) = 0;
};

// The process-wide set of services. Never null: defaults are installed before main() runs.
struct Services {
    IMessages* messages;
    IProgress* progress;
    IClock* clock;
    IRandom* random;
    IMemoryBudget* memory;
};

Services& services();

// Installs a set of services for the lifetime of the guard and restores the previous set after.
class ScopedServices {
public:
    explicit ScopedServices(const Services& replacement);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services previous_;
};

// Default implementations, usable by the batch mode: messages go to stderr and questions take the
// safe answer (No / Cancel); progress never cancels; the memory budget is the physical memory
// available, optionally capped.
std::unique_ptr<IMessages> MakeConsoleMessages();
std::unique_ptr<IProgress> MakeSilentProgress();
std::unique_ptr<IClock> MakeSystemClock();
std::unique_ptr<IRandom> MakeDefaultRandom(uint64_t seed);
std::unique_ptr<IMemoryBudget> MakeSystemMemoryBudget(uint64_t capBytes = 0);

// The bytes /proc/meminfo text says may still be used without swapping: MemAvailable (free memory
// plus what the kernel can reclaim, the page cache among it); MemFree on kernels without that line;
// 0 when neither is there.
uint64_t AvailableMemory(const std::string& meminfo);

// Convenience wrappers over services().
void ShowError(const std::string& text);
bool MayAllocate(uint64_t bytes);

} // namespace quillet
