// Builds keycaps with the real builder and writes one binary STL per part, so that outside tools
// (admesh, PrusaSlicer, a viewer) can check the meshes.
//
//   keycap-stl --out DIR --input FILE            a keycap input record (object or array form)
//   keycap-stl --out DIR --font FILE --text TEXT [--size MM] [--mode noi|kham] [--height MM]
//              [--bed MM] [--gap MM]
//
// Files are named by position, DIR/NNN-P.stl (object NNN from 000, part P: 0 the body, 1 the
// legend), never by the character, which may be "/" or "."; one line per file says which part it
// holds. DIR/result.json receives the result's JSON text. A build error is printed, exit 1;
// usage and I/O errors exit 2.
//
// The STL writer is the small one of the test support until the export module's writer stands.
#include "fonts/outlines.hpp"
#include "keycap/build.hpp"
#include "support/stl.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage(const std::string& why) {
    std::cerr << "keycap-stl: " << why << "\n"
              << "usage: keycap-stl --out DIR (--input FILE | --font FILE --text TEXT [--size MM])\n"
              << "                  [--mode noi|kham] [--height MM] [--bed MM] [--gap MM]\n";
    return kUsage;
}

std::optional<std::string> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<double> number(const std::string& text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

bool write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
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
        if (key != "out" && key != "input" && key != "font" && key != "text" && key != "size" && key != "mode" &&
            key != "height" && key != "bed" && key != "gap")
            return usage("unknown option --" + key);
    if (!opt.count("out")) return usage("--out is required");
    if (opt.count("input") == opt.count("font")) return usage("give either --input or --font with --text");

    keycap::Input input;
    if (opt.count("input")) {
        auto text = read_all(opt["input"]);
        if (!text) return usage("cannot read " + opt["input"]);
        auto parsed = common::parse_json_strict(*text);
        if (!parsed.value) return usage("the input is not JSON: " + parsed.error);
        if (auto message = keycap::read_input(*parsed.value, input)) return usage("the input is refused: " + *message);
    } else {
        if (!opt.count("text")) return usage("--font needs --text");
        input.parameters = {"noi", 1, 180, 4, "#e8784c", "#ffffff"};
        std::map<std::string, double*> numbers = {
            {"height", &input.parameters.height}, {"bed", &input.parameters.bed}, {"gap", &input.parameters.gap}};
        for (auto& [key, target] : numbers)
            if (opt.count(key)) {
                auto v = number(opt[key]);
                if (!v) return usage("--" + key + " needs a number");
                *target = *v;
            }
        if (opt.count("mode")) input.parameters.mode = opt["mode"];
        double size = 12;
        if (opt.count("size")) {
            auto v = number(opt["size"]);
            if (!v) return usage("--size needs a number");
            size = *v;
        }
        auto font = read_all(opt["font"]);
        if (!font) return usage("cannot read " + opt["font"]);
        std::vector<std::uint8_t> bytes(font->begin(), font->end());
        auto glyphs = fonts::outlines(bytes, opt["text"], size, std::make_shared<std::atomic<bool>>(false));
        if (!glyphs) {
            std::cerr << glyphs.error() << "\n";
            return kFailed;
        }
        input.glyphs = std::move(*glyphs);
    }

    auto out = keycap::build(std::move(input), std::make_shared<std::atomic<bool>>(false));
    if (!out) {
        std::cerr << out.error() << "\n";
        return kFailed;
    }
    const std::filesystem::path dir = opt["out"];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return usage("cannot create " + dir.string());
    for (std::size_t o = 0; o < out->objects.size(); ++o) {
        const keycap::Object& object = out->objects[o];
        for (std::size_t p = 0; p < object.parts.size(); ++p) {
            std::string name = std::to_string(o);
            name = std::string(name.size() < 3 ? 3 - name.size() : 0, '0') + name + "-" + std::to_string(p) + ".stl";
            if (!write_all(dir / name, test_support::binary_stl(object.parts[p].triangles)))
                return usage("cannot write " + (dir / name).string());
            std::cout << name << "\t" << object.parts[p].name << "\tplate " << object.plate << "\t"
                      << object.parts[p].triangles.size() / 9 << " triangles\n";
        }
    }
    if (!write_all(dir / "result.json", keycap::to_json(*out))) return usage("cannot write result.json");
    return 0;
}
