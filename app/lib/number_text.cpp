#include "app/lib/number_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// mantissa × 10^scale, written out in fixed notation.
std::string fixed_text(bool negative, uint64_t mantissa, int scale) {
    std::string digits = std::to_string(mantissa);
    std::string out = negative ? "-" : "";
    if (scale >= 0) return out + digits + std::string(static_cast<size_t>(scale), '0');
    auto decimals = static_cast<size_t>(-scale);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    return out + digits.substr(0, digits.size() - decimals) + "." +
           digits.substr(digits.size() - decimals);
}

} // namespace

std::string shortest_fixed(float v) {
    char buf[80];
    if (!std::isfinite(v)) {
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return buf;
    }
    const double x = v;
    // The fewest significant digits that read back as v; among texts of that length, the
    // one closest to v, which printf's correctly rounded digits are. Next to a power of two
    // they may miss where the digits one step up or down read back: then only those can.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(x));
        const char* e = std::strchr(buf, 'e');
        std::string mantissa_text;
        for (const char* c = buf; c < e; ++c)
            if (*c != '.') mantissa_text += *c;
        uint64_t rounded = std::strtoull(mantissa_text.c_str(), nullptr, 10);
        int scale = std::atoi(e + 1) - (digits - 1);
        bool found = false;
        uint64_t best = 0;
        for (uint64_t m : {rounded, rounded + 1, rounded - 1}) {
            if (m == 0 && x != 0) continue;
            std::string text = (v < 0 ? "-" : "") + std::to_string(m) + "e" + std::to_string(scale);
            if (std::strtof(text.c_str(), nullptr) != v) continue;
            found = true;
            best = m;
            break;
        }
        if (!found) continue;
        // Digits left of the point are all written: the exact integer is the closest.
        if (scale >= 0) {
            std::snprintf(buf, sizeof buf, "%.0f", x);
            return buf;
        }
        return fixed_text(std::signbit(v), best, scale);
    }
    std::snprintf(buf, sizeof buf, "%.0f", x);
    return buf;
}

} // namespace app
