// Checks a timetable request the way the build command does, and prints the board's size.
//
//   timetable-check FILE     FILE holds the request: {settings, machine?, stickers?} or its array
//
// A request that may be built prints its layout as JSON, {"H":…,"W":…}, and "W × H mm", exit 0.
// A refused one prints the refusal (the reader's message or the check's code), exit 1. Usage and
// I/O errors exit 2.
#include "common/json.hpp"
#include "timetable/input.hpp"
#include "timetable/layout.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

std::optional<std::string> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: timetable-check FILE\n";
        return kUsage;
    }
    const std::optional<std::string> text = read_all(argv[1]);
    if (!text) {
        std::cerr << "timetable-check: cannot read " << argv[1] << "\n";
        return kUsage;
    }
    const common::JsonParseResult parsed = common::parse_json_strict(*text);
    if (!parsed.value) {
        std::cout << parsed.error << "\n";
        return kRefused;
    }
    timetable::input::Request request;
    if (auto message = timetable::input::read_request(*parsed.value, request)) {
        std::cout << *message << "\n";
        return kRefused;
    }
    const auto board = timetable::input::validate(request);
    if (!board) {
        std::cout << board.error() << "\n";
        return kRefused;
    }
    std::cout << common::dump_compact(board->to_json()) << "\n"
              << timetable::layout::decimal(board->W) << " × " << timetable::layout::decimal(board->H) << " mm\n";
    return 0;
}
