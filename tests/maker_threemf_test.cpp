// The Maker 3MF written natively against the geometry script's own writer, run under node on the
// same parts: every entry of the package is the script's text byte for byte (the zip's deflate
// stream may differ, its contents may not), and what the script refuses is refused with its words.
#include "common/json.hpp"
#include "native_maker/threemf.hpp"
#include "support/process.hpp"
#include "support/stl_checks.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using common::Json;
using maker::products::Output;
using maker::products::Part;

// Names as stored in the package; the comparison runs over this list, so an entry added to the
// writer must be added here to be compared.
const char* const kEntries[] = {"[Content_Types].xml", "_rels/.rels", "3D/3dmodel.model", "Metadata/Slic3r_PE_model.config"};

// The script writer's package for the same parts.
std::string scripts_package(const Output& product, const std::filesystem::path& dir) {
    // A float widens to a double without loss and is written with enough digits to read back the
    // same, so the script starts from the very coordinates the native writer had.
    Json parts = Json::array();
    for (const Part& p : product.parts) parts.push_back({{"name", p.name}, {"color", p.color}, {"triangles", p.triangles}});
    testing_support::write_file(dir / "product.json", Json{{"parts", parts}}.dump());
    const std::string writer = std::string(VARNOK_SOURCE_DIR) + "/geometry/maker/export/threemf.mjs";
    // Dumping the path as JSON yields a quoted and escaped JavaScript string. The program takes
    // its last two arguments, so it does not depend on what node puts before them when code is
    // given with -e.
    const std::string program =
        "import { readFileSync, writeFileSync } from 'node:fs';"
        "import { write3mf } from " + Json(writer).dump() + ";"
        "const [product, out] = process.argv.slice(-2);"
        "writeFileSync(out, write3mf(JSON.parse(readFileSync(product, 'utf8'))));";
    const std::string out = (dir / "script.3mf").string();
    // Import statements need the module input type when code comes from the command line.
    const auto ran = test_support::run_result({"node", "--input-type=module", "-e", program,
                                               (dir / "product.json").string(), out});
    // Not an ASSERT, because those return without a value and cannot be used in a function that
    // returns a string.
    EXPECT_EQ(ran.status, 0);
    return out;
}

std::string entry(const std::string& package, const std::string& name) {
    // unzip reads a name as a pattern: the brackets are escaped.
    std::string pattern;
    // Unescaped, "[Content_Types]" would be a set matching one character. It is passed as
    // "\[Content_Types\].xml".
    for (char c : name) pattern += (c == '[' || c == ']') ? std::string("\\") + c : std::string(1, c);
    return test_support::run_result({"unzip", "-p", package, pattern}).out;
}

Part part(std::string name, std::string color, std::vector<float> triangles) {
    return {std::move(name), std::move(color), std::move(triangles), std::nullopt};
}

// A closed tetrahedron, shifted.
std::vector<float> tetra(float dx) {
    // Four corners: one at (dx, 0, 0) and three lying 10 away along each axis. Different shifts
    // give parts with different coordinates.
    const float a[3] = {dx, 0, 0}, b[3] = {dx + 10, 0, 0}, c[3] = {dx, 10, 0}, d[3] = {dx, 0, 10};
    std::vector<float> t;
    // Corners are listed counter-clockwise as seen from outside. Four faces of three corners with
    // three coordinates make 36 floats.
    const float* faces[4][3] = {{a, c, b}, {a, b, d}, {a, d, c}, {b, c, d}};
    for (auto& f : faces)
        for (const float* v : f) t.insert(t.end(), v, v + 3);
    return t;
}

// Floats of every size the text must spell as the script does: tiny, huge, exact powers of two.
std::vector<float> awkward_floats() {
    // Several values lie close to 1e-6 and 1e21, where JavaScript changes between plain digits and
    // exponent form when it turns a number into text.
    std::vector<float> out = {-0.0f, 0.1f, 1e-6f, 1e-7f, 1.5e-6f, 9.999999e-7f, 123456.7f, 16777216.0f, 3e21f,
                              1e21f, 9.99999e20f, -2.5f, 0.3f, 1.0f / 3, std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()};
    // A fixed seed repeats the same numbers on each run, so a failure can be reproduced.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> exponent(-40, 40);
    // Filling stops at 27000 floats, a multiple of 9, which makes 3000 whole triangles; a count
    // not divisible by 9 would be refused by the writer.
    std::uniform_real_distribution<float> mantissa(-10, 10);
    while (out.size() % 9 != 0 || out.size() < 27000) out.push_back(mantissa(random) * std::pow(10.0f, exponent(random)));
    // A product such as 5 x 10^39 exceeds the float range and becomes infinite. The writer refuses
    // such coordinates, so they are replaced by 1.
    for (float& v : out)
        if (!std::isfinite(v)) v = 1;
    return out;
}

TEST(MakerThreeMf, EveryEntryIsTheScriptWritersText) {
    ASSERT_TRUE(testing_support::on_path("node") && testing_support::on_path("unzip"));
    // The last triangle appended repeats a face of the tetrahedron with some zeros negative. The
    // two zeros compare equal but differ in their bits, so vertices matched by bits would not be
    // joined.
    std::vector<float> degenerate = tetra(0);
    // A triangle with a repeated corner, and corners at -0 that join those at 0.
    degenerate.insert(degenerate.end(), {0, 0, 0, 5, 5, 5, 0, 0, 0, -0.0f, 0, 0, 10, -0.0f, 0, 0, 0, 10});
    const struct Case {
        std::string name;
        Output product;
    } cases[] = {
        {"two colours, three parts", {{part("Đế", "#e8784c", tetra(0)), part("Chữ nổi", "#ffffff", tetra(20)),
                                        part("Viền", "#e8784c", tetra(40))}}},
        {"welded -0, a triangle without area, a part left empty",
         {{part("Thân", "#112233", degenerate), part("Rỗng", "#445566", {1, 1, 1, 1, 1, 1, 2, 2, 2}),
           part("Sau", "#112233", tetra(-30))}}},
        {"names and colours the writer escapes and lowers",
         {{part("A&B <\"x'>", "#AABBCC", tetra(0)), part("", "#aabbcc", tetra(5))}}},
        {"numbers of every size", {{part("Số", "#000000", awkward_floats())}}},
    };
    // Both writers get the same product, and their files go into a directory made for that case,
    // so no case can read a package left by another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        common::Result<std::string> native = native_maker::write_3mf(c.product);
        ASSERT_TRUE(native) << native.error();
        testing_support::write_file(dir / "native.3mf", *native);
        const std::string script = scripts_package(c.product, dir.path());
        for (const char* name : kEntries) {
            const std::string want = entry(script, name), got = entry((dir / "native.3mf").string(), name);
            // Two missing entries would compare as equal empty strings; this check keeps a failed
            // script or unzip from passing as a match.
            EXPECT_FALSE(want.empty()) << name;
            // Counts the bytes both texts share from the start. The message shows 120 bytes
            // beginning 60 before the difference: for a difference at 200, bytes 140 to 259.
            std::size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
            // Compares inside EXPECT_TRUE so that a mismatch prints this excerpt and not both
            // texts in full, which for 3000 triangles would be very long.
            EXPECT_TRUE(got == want) << name << ": " << got.size() << " bytes against " << want.size()
                                     << "; first difference at " << at << ": native " << got.substr(at > 60 ? at - 60 : 0, 120)
                                     << "\nscript " << want.substr(at > 60 ? at - 60 : 0, 120);
        }
        // Nothing but the four entries, each deflated and whole.
        EXPECT_EQ(test_support::run_result({"unzip", "-tq", (dir / "native.3mf").string()}).status, 0);
    }
}

// The sentences are written out here and node is not run, so a change to the script's wording has
// to be copied into these rows. The number in brackets is the count of coordinates received, 4 or
// 0.
TEST(MakerThreeMf, RefusesWhatTheScriptWriterRefuses) {
    const struct Case {
        std::string name;
        Output product;
        std::string sentence;
    } cases[] = {
        {"no parts", {}, "Sản phẩm Maker không có phần nào để xuất."},
        {"colour not #rrggbb", {{part("Đế", "red", tetra(0))}}, "Phần \"Đế\" có màu không hợp lệ."},
        {"loose coordinates", {{part("Đế", "#ffffff", {1, 2, 3, 4})}}, "Phần \"Đế\" có số tọa độ tam giác không hợp lệ (4)."},
        {"no triangles", {{part("Đế", "#ffffff", {})}}, "Phần \"Đế\" có số tọa độ tam giác không hợp lệ (0)."},
        {"a coordinate not finite",
         {{part("Đế", "#ffffff", {0, 0, 0, 1, 0, 0, 0, std::numeric_limits<float>::infinity(), 0})}},
         "Phần \"Đế\" có tọa độ không hợp lệ."},
    };
    for (const Case& c : cases) {
        common::Result<std::string> written = native_maker::write_3mf(c.product);
        // A package written despite the fault ends the test, since there would be no error to
        // compare.
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error(), c.sentence) << c.name;
    }
}

}  // namespace
