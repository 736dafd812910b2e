// Progress reporting for the colour operations' long loops.
#pragma once

#include "base/services.h"

#include <cstdint>

namespace quillet::colour_detail {

// Reports step × 100 / total when the percent changes, and hides the gauge when it goes away.
class ProgressScope {
public:
    ProgressScope() = default;
    ~ProgressScope() { services().progress->SetPercent(0); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void Report(int64_t step, int64_t total) {
        const int percent = total > 0 ? int(step * 100 / total) : 0;
        if (percent != last_) {
            last_ = percent;
            services().progress->SetPercent(percent);
        }
    }
    bool Cancelled() { return services().progress->Cancelled(); }

private:
    int last_ = -1;
};

} // namespace quillet::colour_detail
