// Writes the Maker preview message of a build result, for checking the format by hand and with
// outside readers.
//
//   kvrm-write --input OUTPUT.json --out FILE [--known HASH]
//
// OUTPUT.json holds a build answer in the script's form ({palette, preview, parts, measurements,
// warnings, check?, assembly?}); HASH is the preview hash the page would send as knownPreview.
// Prints the preview hash. A refused answer or message prints its message, exit 1; usage and I/O
// errors exit 2.
#include "common/json.hpp"
#include "maker/preview_wire.hpp"
#include "native_maker/preview.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

int usage(const std::string& why) {
    std::cerr << "kvrm-write: " << why << "\nusage: kvrm-write --input OUTPUT.json --out FILE [--known HASH]\n";
    return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    for (int i = 1; i < argc; ++i) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || i + 1 >= argc) return usage("expected --option VALUE pairs");
        opt[key.substr(2)] = argv[++i];
    }
    for (const auto& [key, value] : opt)
        if (key != "input" && key != "out" && key != "known") return usage("unknown option --" + key);
    if (!opt.count("input") || !opt.count("out")) return usage("--input and --out are required");

    std::ifstream in(opt["input"], std::ios::binary);
    if (!in) return usage("cannot read " + opt["input"]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    common::JsonParseResult parsed = common::parse_json_strict(text);
    if (!parsed.value) {
        std::cerr << parsed.error << "\n";
        return kRefused;
    }
    auto result = native_maker::read_output(*parsed.value);
    if (!result) {
        std::cerr << native_maker::kInvalidOutput << ": " << result.error() << "\n";
        return kRefused;
    }
    std::optional<std::string> known;
    if (opt.count("known")) known = opt["known"];
    auto message = native_maker::preview_response(*result, known);
    if (!message) {
        std::cerr << message.error() << "\n";
        return kRefused;
    }
    std::ofstream out(opt["out"], std::ios::binary | std::ios::trunc);
    out.write(message->data(), static_cast<std::streamsize>(message->size()));
    if (!out.flush()) return usage("cannot write " + opt["out"]);
    std::cout << maker::preview_wire::preview_hash(result->preview.width, result->preview.height, result->preview.rgba)
              << "\n";
    return 0;
}
