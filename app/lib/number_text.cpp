#include "app/lib/number_text.h"

#include <cctype>
#include <cerrno>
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

bool read_number(std::string_view text, double& value) {
    size_t i = 0;
    auto digits = [&] {
        size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    std::string rest(text.substr(i));
    for (char& c : rest)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool named = rest == "inf" || rest == "infinity" || rest == "nan";
    if (!named) {
        size_t whole = digits();
        size_t fraction = 0;
        if (i < text.size() && text[i] == '.') {
            ++i;
            fraction = digits();
        }
        if (whole + fraction == 0) return false;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
            if (digits() == 0) return false;
        }
        if (i != text.size()) return false;
    }
    std::string copy(text);
    errno = 0;
    double v = std::strtod(copy.c_str(), nullptr);
    // As from_chars: out of range only when the number is too large or too small to be
    // anything but infinity or zero; strtod says ERANGE for subnormals too.
    if (errno == ERANGE && (v == 0 || std::isinf(v))) return false;
    value = v;
    return true;
}

} // namespace app
