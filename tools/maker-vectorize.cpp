// Development tool: vectorises a picture the way a Maker build does and writes what came out, for
// tests and for looking at the result.
//   maker-vectorize [--k N] [--denoise N] [--smooth N] [--minA X] [--eps S] [--tension S] INPUT OUTDIR
// INPUT is a PNG or a Maker request file ({"image": {"width", "height", "rgba"}, "values": {...}});
// eps and tension are the 0..100 slider values. The options win over the request's values, which
// win over the catalog's defaults. A request with a non-empty "edits" list (then a whole request,
// with its "mode") has its edits replayed on the picture as a build does. OUTDIR receives:
//   palette.json  {"background", "height", "palette": [{"b", "g", "hex", "n", "r"}], "transparent", "width"}
//   labels.pgm    8-bit PGM, each pixel its palette index + 1, 0 for no colour
//   regions.svg   one even-odd path per region, filled with its colour
//   preview.png   the snapshot's preview picture
#include "common/base64.hpp"
#include "common/json.hpp"
#include "maker/edit.hpp"
#include "maker/input.hpp"
#include "maker/vectorize.hpp"
#include "png_image.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string number(double v) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

void append_ring(std::string& d, const maker::contours::Ring& ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        d += i == 0 ? "M" : "L";
        d += number(ring[i].x) + " " + number(ring[i].y);
    }
    d += "Z";
}

std::string svg_of(const maker::vectorize::Snapshot& s) {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(s.width) + "\" height=\"" +
                      std::to_string(s.height) + "\" viewBox=\"0 0 " + std::to_string(s.width) + " " +
                      std::to_string(s.height) + "\">\n";
    for (std::size_t c = 0; c < s.regions.size(); ++c)
        for (const auto& region : s.regions[c]) {
            std::string d;
            append_ring(d, region.outer);
            for (const auto& hole : region.holes) append_ring(d, hole);
            out += "<path fill=\"" + s.palette[c].hex + "\" fill-rule=\"evenodd\" d=\"" + d + "\"/>\n";
        }
    return out + "</svg>\n";
}

int usage() {
    std::cerr << "usage: maker-vectorize [--k N] [--denoise N] [--smooth N] [--minA X] [--eps S] [--tension S] INPUT OUTDIR\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, double> options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc) return usage();
            const std::string text = argv[++i];
            double v = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec != std::errc() || end != text.data() + text.size()) return usage();
            options[a.substr(2)] = v;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return usage();
    const std::string input = read_all(positional[0]);
    // The catalog's defaults of the six vectorise controls.
    std::map<std::string, double> values = {{"k", 4}, {"denoise", 1}, {"smooth", 3}, {"minA", 5}, {"eps", 35}, {"tension", 65}};
    maker::vectorize::Input in;
    std::optional<maker::input::Request> edited;
    if (auto png = tools_png::decode(input)) {
        in.picture = {png->width, png->height, std::move(png->rgba)};
    } else {
        auto parsed = common::parse_json_strict(input);
        if (!parsed.value || !parsed.value->is_object() || !parsed.value->contains("image")) {
            std::cerr << "maker-vectorize: INPUT is neither a PNG nor a Maker request\n";
            return 1;
        }
        const auto& image = (*parsed.value)["image"];
        auto bytes = common::base64_decode_strict(image.value("rgba", std::string()));
        if (!bytes) {
            std::cerr << "INVALID_MAKER_IMAGE\n";
            return 1;
        }
        in.picture.width = image.value("width", 0u);
        in.picture.height = image.value("height", 0u);
        in.picture.rgba.assign(bytes->begin(), bytes->end());
        if (auto edits = parsed.value->find("edits"); edits != parsed.value->end() && edits->is_array() && !edits->empty()) {
            auto request = maker::input::read_request(*parsed.value);
            if (!request) {
                std::cerr << request.error() << "\n";
                return 1;
            }
            edited = std::move(*request);
        }
        if (parsed.value->contains("values"))
            for (auto& [key, v] : values)
                if (auto it = (*parsed.value)["values"].find(key); it != (*parsed.value)["values"].end() && it->is_number())
                    v = it->get<double>();
    }
    for (const auto& [key, v] : options) {
        if (!values.count(key)) return usage();
        values[key] = v;
    }
    in.settings.k = static_cast<std::uint64_t>(values["k"]);
    in.settings.denoise = static_cast<std::uint64_t>(values["denoise"]);
    in.settings.smooth = static_cast<std::uint64_t>(values["smooth"]);
    in.settings.min_area = values["minA"];
    in.settings.eps = values["eps"] / 100 * 3;
    in.settings.tension = values["tension"] / 100 * 1.4;

    auto snapshot = maker::vectorize::vectorize(in, nullptr);
    if (!snapshot) {
        std::cerr << snapshot.error() << "\n";
        return 1;
    }
    if (edited) {
        auto replayed = maker::edit::apply_edits(*snapshot, *edited, nullptr);
        if (!replayed) {
            std::cerr << replayed.error() << "\n";
            return 1;
        }
        snapshot = std::move(*replayed);
    }
    auto preview = maker::vectorize::Snapshot::preview(*snapshot, nullptr);
    if (!preview) {
        std::cerr << preview.error() << "\n";
        return 1;
    }
    const std::filesystem::path out = positional[1];
    std::filesystem::create_directories(out);
    common::Json palette = {{"background", snapshot->background},
                            {"height", snapshot->height},
                            {"palette", maker::quantize::to_json(snapshot->palette)},
                            {"transparent", snapshot->transparent},
                            {"width", snapshot->width}};
    std::string pgm = "P5\n" + std::to_string(snapshot->width) + " " + std::to_string(snapshot->height) + "\n255\n";
    for (std::int16_t l : snapshot->labels) pgm += static_cast<char>(l + 1);
    const bool ok = write_all(out / "palette.json", common::dump_compact(palette) + "\n") &&
                    write_all(out / "labels.pgm", pgm) && write_all(out / "regions.svg", svg_of(*snapshot)) &&
                    write_all(out / "preview.png", tools_png::encode(snapshot->width, snapshot->height, *preview));
    if (!ok) {
        std::cerr << "maker-vectorize: cannot write into " << out << "\n";
        return 1;
    }
    return 0;
}
