// Prints how many floats are written (shortest_fixed) and read (read_number), so that the
// native and the WebAssembly builds can be compared line for line.
#include "app/lib/number_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int main() {
    uint32_t bits = 12345;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u; // the same values on every host
        float v;
        std::memcpy(&v, &bits, sizeof v);
        std::string text = app::shortest_fixed(v);
        double back = 0;
        bool read = app::read_number(text, back);
        // How a NaN read back is signed is the C library's own affair.
        if (back != back) back = 0;
        std::printf("%s %d %.17g\n", text.c_str(), read, back);
    }
    // The doubles' edges, which the C libraries' strtod report differently.
    for (const char* text : {"1e-310", "-4.9e-324", "2e-324", "1e-400", "1.797693134862316e308",
                             "2.2250738585072011e-308", "0e-999"}) {
        double back = 0;
        bool read = app::read_number(text, back);
        std::printf("%s %d %.17g\n", text, read, back);
    }
    for (int i = -2000; i <= 2000; ++i)
        std::printf("%s %s\n", app::shortest_fixed(i / 1024.0f).c_str(),
                    app::shortest_fixed(i * 0.01f).c_str());
}
