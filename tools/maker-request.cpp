// Reads a Maker request file the way a build does and prints what the native pipeline would take
// from it, for checking requests by hand and in tests.
//
//   maker-request FILE
//
// Prints one JSON object {"settings": {...}, "values": {...}} (the resolved values and the
// picture-processing settings, compact, keys in byte order), then a line "pixels N" with the
// decoded picture's byte count. A request the reader or the resolution refuses prints its message
// on standard error, exit 1; usage and I/O errors exit 2.
#include "common/json.hpp"
#include "maker/input.hpp"

#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

std::string number_text(double x) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

int refused(const std::string& message) {
    std::cerr << message << "\n";
    return kRefused;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: maker-request FILE\n";
        return kUsage;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "maker-request: cannot read " << argv[1] << "\n";
        return kUsage;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto request = maker::input::read_request_text(text);
    if (!request) return refused(request.error());
    auto values = request->resolved_values();
    if (!values) return refused(values.error());
    auto settings = request->settings();
    if (!settings) return refused(settings.error());
    auto pixels = request->rgba();
    if (!pixels) return refused(pixels.error());
    // The settings are printed through to_chars: the shortest text that reads back as the same
    // double, so that 1.0499999999999998 is not shown as 1.05.
    const maker::input::Settings& s = *settings;
    std::cout << "{\"settings\":{\"denoise\":" << s.denoise << ",\"eps\":" << number_text(s.eps)
              << ",\"k\":" << s.k << ",\"minA\":" << number_text(s.minA) << ",\"smooth\":" << s.smooth
              << ",\"tension\":" << number_text(s.tension) << "},\"values\":" << common::dump_compact(*values)
              << "}\npixels " << pixels->size() << "\n";
    return 0;
}
