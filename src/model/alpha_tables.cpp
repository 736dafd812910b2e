#include "model/alpha_tables.h"

#include "base/numeric.h"

#include <memory>

namespace quillet {
namespace {

// None of the formulas has an exact .5 as its real value (255 and the divisors up to 255 rule it out),
// and the nearest half is at least 1/510 away, so double arithmetic rounds every entry correctly.
std::unique_ptr<TAlphaTables> Build() {
    auto t = std::make_unique<TAlphaTables>();
    for (int b = 0; b < 256; ++b) {
        for (int a = 0; a < 256; ++a) {
            t->unite[b][a] = static_cast<uint8_t>(Round((a / 255.0 + b / 255.0 - a * b / 65025.0) * 255.0));
            t->product[b][a] = static_cast<uint8_t>(Round(a * b / 65025.0 * 255.0));
            t->fadeOut[b][a] = static_cast<uint8_t>(Round((1.0 - a / 255.0) * b));
            t->fadeIn[b][a] = static_cast<uint8_t>(Round(a / 255.0 * b));
            const bool inRange = a > 0 && b > 0;
            t->share[b][a] = inRange ? static_cast<int32_t>(Round(double(a) / b * 1024.0)) : 0;
            t->complement[b][a] = inRange ? static_cast<int32_t>(Round((1.0 - double(a) / b) * 1024.0)) : 0;
        }
    }
    for (int b = 0; b < 256; ++b)
        for (int a = 0; a < 256; ++a)
            t->erase[b][a] = static_cast<uint8_t>(255 - t->unite[b][255 - a]);
    return t;
}

} // namespace

const TAlphaTables& AlphaTables() {
    static const std::unique_ptr<TAlphaTables> tables = Build();
    return *tables;
}

} // namespace quillet
