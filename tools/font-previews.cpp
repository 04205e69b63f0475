// Draws the page's preview pictures of its built-in fonts with the same code that draws the
// samples of installed fonts, so both kinds look alike in the font picker.
//
//   font-previews --list FONTS.json --pack FONTS.kvrpack --out DIR
//
// FONTS.json holds {"fonts": [{"name": "Anton.ttf", …}]}; each font is read from the font pack
// under its name, so the pictures show the very bytes the builders use. Its value is its name
// without the extension, and its picture is written to the output folder as the value in lower
// case with ".svg" ("anton.svg"). The output folder is emptied first. Any font that cannot be
// drawn fails the run (exit 1); usage errors exit 2.
#include "common/json.hpp"
#include "common/text.hpp"
#include "fonts/pack.hpp"
#include "installed_fonts/sample_svg.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

bool read_file(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path list, pack_path, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--list") list = argv[i + 1];
        else if (flag == "--pack") pack_path = argv[i + 1];
        else if (flag == "--out") out = argv[i + 1];
    }
    if (list.empty() || pack_path.empty() || out.empty()) {
        std::fprintf(stderr, "usage: font-previews --list FONTS.json --pack FONTS.kvrpack --out DIR\n");
        return 2;
    }
    std::string text, pack_bytes;
    if (!read_file(list, text)) {
        std::fprintf(stderr, "font-previews: cannot read %s\n", list.c_str());
        return 2;
    }
    if (!read_file(pack_path, pack_bytes)) {
        std::fprintf(stderr, "font-previews: cannot read %s\n", pack_path.c_str());
        return 2;
    }
    const fonts::Bytes pack(reinterpret_cast<const std::uint8_t*>(pack_bytes.data()), pack_bytes.size());
    common::JsonParseResult parsed = common::parse_json_strict(text);
    if (!parsed.value || !parsed.value->contains("fonts") || !(*parsed.value)["fonts"].is_array()) {
        std::fprintf(stderr, "font-previews: %s has no font list\n", list.c_str());
        return 2;
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "font-previews: cannot create %s\n", out.c_str());
        return 2;
    }

    int drawn = 0;
    for (const common::Json& entry : (*parsed.value)["fonts"]) {
        std::string name = entry.value("name", "");
        fonts::Result<fonts::Bytes> font = fonts::font_from_pack(pack, name);
        if (!font) {
            std::fprintf(stderr, "font-previews: %s: %s\n", name.c_str(), font.error().c_str());
            return 1;
        }
        fonts::Result<std::string> svg = installed_fonts::sample_document(
            std::string_view(reinterpret_cast<const char*>(font->data()), font->size()));
        if (!svg) {
            std::fprintf(stderr, "font-previews: %s: %s\n", name.c_str(), svg.error().c_str());
            return 1;
        }
        std::string value = fs::path(name).stem().string();
        if (!write_file(out / (common::text::lower(value) + ".svg"), *svg)) {
            std::fprintf(stderr, "font-previews: cannot write the picture of %s\n", name.c_str());
            return 1;
        }
        ++drawn;
    }
    std::printf("font previews: %d pictures\n", drawn);
    return 0;
}
