/*
 * Writes a product as a 3MF package in memory. Each checked part is welded from loose triangles
 * into numbered vertices, all parts go into one mesh object, and the model text is zipped with
 * three small XML files. The volume table in the config file finds the parts again by ranges of
 * triangle numbers, so triangles and ranges must be written in the same part order. Coordinates
 * pass through float_text, which gives the number text of the script.
 */
#include "native_maker/threemf.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace native_maker {
namespace {
// A name of its own inside the unnamed namespace: the unity build joins this file with others.
namespace threemf {

using common::fail;

constexpr std::string_view kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Quotes are escaped too, because the results go into attribute values as well as between tags.
// UTF-8 passes unchanged, as the bytes of a multi-byte character match none of the cases.
std::string escape_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

bool is_colour(const std::string& c) {
    return c.size() == 7 && c[0] == '#' &&
           std::all_of(c.begin() + 1, c.end(), [](unsigned char d) { return std::isxdigit(d) != 0; });
}

// Three floats to a vertex and three vertex numbers to a triangle. The numbers start at 0 within
// the part; write_3mf adds the count of the vertices before it.
struct Mesh {
    std::vector<float> positions;
    std::vector<std::uint32_t> faces;
};

std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Corners join only when their float bits are equal (-0 counted as 0); a triangle left with a
// repeated corner has no area and is dropped. Vertices are numbered in the order they first occur.
Mesh weld(const std::vector<float>& triangles) {
    const std::size_t corners = triangles.size() / 3;
    // Comparing bits keeps equality in step with the hash, which is also made from the bits.
    struct Key {
        std::uint32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            // A different multiplier for each axis keeps points with swapped coordinates from
            // hashing alike as a rule. A collision costs time but cannot join two points, since
            // Key's equality decides.
            return (static_cast<std::size_t>(k.x) * 0x9e3779b1u) ^ (static_cast<std::size_t>(k.y) * 0x85ebca77u) ^
                   (static_cast<std::size_t>(k.z) * 0xc2b2ae3du);
        }
    };
    std::unordered_map<Key, std::uint32_t, Hash> ids;
    ids.reserve(corners);
    Mesh mesh;
    std::vector<std::uint32_t> corner_ids(corners);
    for (std::size_t c = 0; c < corners; ++c) {
        float v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = triangles[3 * c + k];
            // Replaces -0, which compares equal to 0 but has other bits; without this one point
            // could get two numbers.
            if (v[k] == 0) v[k] = 0;
        }
        const Key key{bits_of(v[0]), bits_of(v[1]), bits_of(v[2])};
        // The candidate number is the count of vertices so far: with 6 floats stored a new corner
        // gets 2. A corner already known keeps its first number.
        auto [at, added] = ids.try_emplace(key, static_cast<std::uint32_t>(mesh.positions.size() / 3));
        if (added) mesh.positions.insert(mesh.positions.end(), v, v + 3);
        corner_ids[c] = at->second;
    }
    mesh.faces.reserve(corners);
    for (std::size_t c = 0; c + 2 < corners; c += 3) {
        const std::uint32_t a = corner_ids[c], b = corner_ids[c + 1], d = corner_ids[c + 2];
        // The vertices of a dropped triangle stay in positions, so the numbers already given out
        // remain right.
        if (a != b && b != d && a != d) mesh.faces.insert(mesh.faces.end(), {a, b, d});
    }
    return mesh;
}

// The longest 64-bit value has 20 digits, so the buffer cannot run short.
void append_uint(std::string& out, std::uint64_t value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

// ---- the zip container: stored names, deflated entries, one fixed time ----

void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
// Low byte first on any machine, as zip wants: 0x04034b50 goes out as 50 4b 03 04.
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Raw deflate data without zlib's own header and checksum, since a zip entry carries its CRC in
// the headers. Gives nothing when zlib fails.
std::optional<std::string> deflate_raw(std::string_view data) {
    z_stream s{};
    // The negative window size is what selects the raw format; a positive one would add the zlib
    // wrapper.
    if (deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // The bound covers the whole input in one Z_FINISH call, so there is no output loop. It
    // depends on the settings and must be asked for after the init.
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    // Frees zlib's state before the result is judged, so that a failed run releases it as well.
    deflateEnd(&s);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Views only: the strings behind them must live until zip returns.
struct Entry {
    std::string_view name;
    std::string_view data;
};

// 2000-01-01 12:00:00 in the DOS fields, as the script's writer stamps every entry, so the same
// product gives the same package on every machine.
constexpr std::uint16_t kDosTime = 12 << 11;
// Years since 1980 from bit 9, the month from bit 5, then the day: 20 * 512 + 32 + 1 = 10273.
constexpr std::uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

// Each entry's local header and data go straight to out while its directory record gathers in
// central; the directory and the end record follow the last entry. One entry that fails to
// compress gives up the whole package.
std::optional<std::string> zip(const std::vector<Entry>& entries) {
    std::string out, central;
    for (const Entry& e : entries) {
        // The checksum is over the data before compression, as a reader checks it after unpacking.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        std::optional<std::string> packed = deflate_raw(e.data);
        if (!packed) return std::nullopt;
        // Taken before the local header is added, because the directory must point at that header
        // and not at the data.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // Serves both headers, as the directory record repeats the local fields in the same order
        // and adds its own. The checksum and sizes are already known, so the flags can stay 0 and
        // no descriptor follows the data.
        auto header = [&](std::string& to, bool central_entry) {
            put32(to, central_entry ? 0x02014b50 : 0x04034b50);
            if (central_entry) put16(to, 20);  // made by
            put16(to, 20);                     // needed to extract
            put16(to, 0);                      // flags
            put16(to, 8);                      // deflate
            put16(to, kDosTime);
            put16(to, kDosDate);
            put32(to, crc);
            put32(to, static_cast<std::uint32_t>(packed->size()));
            put32(to, static_cast<std::uint32_t>(e.data.size()));
            put16(to, static_cast<std::uint16_t>(e.name.size()));
            put16(to, 0);  // extra
            if (central_entry) {
                put16(to, 0);  // comment
                put16(to, 0);  // disk
                put16(to, 0);  // internal attributes
                put32(to, 0);  // external attributes
                put32(to, offset);
            }
            to.append(e.name);
        };
        header(out, false);
        out += *packed;
        header(central, true);
    }
    const std::uint32_t central_at = static_cast<std::uint32_t>(out.size());
    out += central;
    // The end record, from which a reader finds the directory: two disk numbers, the entry count
    // for this disk and in total, the directory's size and start, and an empty comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_at);
    put16(out, 0);
    return out;
}

// Only the value is escaped; the keys are fixed words given by write_3mf.
std::string meta(std::string_view key, std::string_view value) {
    return "<metadata type=\"volume\" key=\"" + std::string(key) + "\" value=\"" + escape_xml(value) + "\"/>";
}

}  // namespace threemf
}  // namespace

namespace {
namespace threemf {

// Sign, significant digits and decimal exponent of to_chars's scientific text.
struct Scientific {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Takes "-1.25e-03" apart into negative, "125" and -3. The text must have an exponent, which
// finite values in scientific form do.
Scientific read_scientific(std::string_view sci) {
    Scientific out;
    if (!sci.empty() && sci.front() == '-') {
        out.negative = true;
        sci.remove_prefix(1);
    }
    const std::size_t e_at = sci.find('e');
    for (char c : sci.substr(0, e_at))
        if (c != '.') out.digits += c;
    const char* from = sci.data() + e_at + 1;
    // from_chars accepts a minus sign but no plus, so the plus of "e+06" must be stepped over.
    if (*from == '+') ++from;
    std::from_chars(from, sci.data() + sci.size(), out.exponent);
    return out;
}

}  // namespace threemf
}  // namespace

// Finds the shortest digits, corrects a tie, then lays the digits out. The value must be finite,
// which write_3mf checks first; -0 gives "0" like 0.
std::string float_text(float value) {
    using namespace threemf;
    if (value == 0) return "0";
    char buf[64];
    // The fewest digits that read back as this float (to_chars picks the nearest such decimal).
    auto shortest = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    Scientific n = read_scientific(std::string_view(buf, static_cast<std::size_t>(shortest.ptr - buf)));
    // The script rounds to that many digits as toPrecision does, a tie going to the larger
    // magnitude, where to_chars may pick the even one: a tie is the float's exact value ending in 5
    // one digit further.
    const int k = static_cast<int>(n.digits.size());
    char more[64];
    // Precision k means k digits after the point, one more than the shortest text has. For
    // 2097152.25 the shortest has 8 digits, and this gives the 9 digits 209715225.
    auto longer = std::to_chars(more, more + sizeof more, static_cast<double>(value), std::chars_format::scientific, k);
    double exact = 0;
    std::from_chars(more, longer.ptr, exact);
    Scientific tie = read_scientific(std::string_view(more, static_cast<std::size_t>(longer.ptr - more)));
    // Reading back the same value shows that the longer text lost nothing. 2097152.25 passes and
    // ends in 5, so it lies midway between 2097152.2 and 2097152.3, and the code below makes it
    // 2097152.3.
    if (exact == static_cast<double>(value) && tie.digits.size() == static_cast<std::size_t>(k) + 1 && tie.digits.back() == '5') {
        tie.digits.pop_back();
        int at = k - 1;
        while (at >= 0 && tie.digits[static_cast<std::size_t>(at)] == '9') tie.digits[static_cast<std::size_t>(at--)] = '0';
        // The carry ran through all the digits: "99" has become "00", then "100", and is cut to
        // "10" with the exponent one higher, which keeps k digits.
        if (at < 0) {
            tie.digits.insert(tie.digits.begin(), '1');
            tie.digits.pop_back();
            ++tie.exponent;
        } else {
            // The sign is held apart, so raising the digit moves a negative value away from zero
            // too.
            ++tie.digits[static_cast<std::size_t>(at)];
        }
        n = tie;
    }
    while (n.digits.size() > 1 && n.digits.back() == '0') n.digits.pop_back();

    // Laid out as the script's number text is.
    std::string out = n.negative ? "-" : "";
    const std::string& digits = n.digits;
    const int count = static_cast<int>(digits.size());
    const int point = n.exponent + 1;  // digits before the decimal point
    // Whole numbers of up to 21 digits are filled up with zeros: digits "25" with exponent 3 give
    // point 4 and "2500".
    if (count <= point && point <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else if (0 < point && point <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    } else if (-6 < point && point <= 0) {
        // 1.5e-05 has point -4 and becomes 0.000015. The smallest exponent laid out this way is
        // -6; 1e-07 has point -6 and goes to the branch below.
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        // The exponent's sign is written even when positive, as in "1e+21", so the number itself
        // goes out without one.
        out += point - 1 < 0 ? '-' : '+';
        append_uint(out, static_cast<std::uint64_t>(std::abs(point - 1)));
    }
    return out;
}

// All parts are checked before any text is written, so a bad part gives a message that names it. A
// colour's place in order of first use sets both its material index and its extruder number.
common::Result<std::string> write_3mf(const maker::products::Output& product, std::string_view title) {
    using namespace threemf;
    if (product.parts.empty()) return fail("Sản phẩm Maker không có phần nào để xuất.");
    struct Checked {
        std::string name;
        std::string color;
        // Points into product, which must stay unchanged during the call; the triangles are not
        // copied.
        const std::vector<float>* triangles;
    };
    std::vector<Checked> parts;
    for (std::size_t i = 0; i < product.parts.size(); ++i) {
        const maker::products::Part& part = product.parts[i];
        Checked checked{part.name, part.color, &part.triangles};
        // Lower case before the colours are compared, so "#FFAA00" and "#ffaa00" share one
        // material.
        std::transform(checked.color.begin(), checked.color.end(), checked.color.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!is_colour(checked.color)) return fail("Phần \"" + part.name + "\" có màu không hợp lệ.");
        // Three corners of three coordinates make 9 floats for a triangle.
        if (part.triangles.empty() || part.triangles.size() % 9 != 0)
            return fail("Phần \"" + part.name + "\" có số tọa độ tam giác không hợp lệ (" +
                        std::to_string(part.triangles.size()) + ").");
        // NaN and infinity have no digits and exponent for float_text to take apart.
        if (!std::all_of(part.triangles.begin(), part.triangles.end(), [](float v) { return std::isfinite(v); }))
            return fail("Phần \"" + part.name + "\" có tọa độ không hợp lệ.");
        parts.push_back(std::move(checked));
    }
    std::vector<std::string> colours;
    for (const Checked& p : parts)
        if (std::find(colours.begin(), colours.end(), p.color) == colours.end()) colours.push_back(p.color);

    std::string model(kXml);
    model += "<model unit=\"millimeter\" xml:lang=\"vi-VN\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">";
    model += "<metadata name=\"Title\">" + escape_xml(title) + "</metadata><metadata name=\"Application\">Varnok</metadata><resources>";
    model += "<basematerials id=\"1\">";
    for (const std::string& c : colours) {
        std::string upper = c;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        // The display colour carries an opaque alpha: "#ffaa00" becomes "#FFAA00FF". The colour
        // was checked above and needs no escaping.
        model += "<base name=\"" + c + "\" displaycolor=\"" + upper + "FF\"/>";
    }
    model += "</basematerials><object id=\"2\" type=\"model\" name=\"" + escape_xml(title) + "\" pid=\"1\" pindex=\"0\"><mesh><vertices>";

    std::vector<Mesh> meshes;
    meshes.reserve(parts.size());
    std::size_t triangles_total = 0;
    for (const Checked& p : parts) {
        // Welded part by part, so that parts which touch share no vertices and each volume stays a
        // mesh of its own.
        meshes.push_back(weld(*p.triangles));
        triangles_total += meshes.back().faces.size() / 3;
    }
    // An estimate that saves regrowing the string; a wrong one does no harm to the text.
    model.reserve(model.size() + triangles_total * 130);
    std::unordered_map<std::uint32_t, std::string> texts;  // a coordinate's text, once per value
    auto text_of = [&](float v) -> const std::string& {
        auto [at, added] = texts.try_emplace(bits_of(v));
        if (added) at->second = float_text(v);
        return at->second;
    };
    for (const Mesh& mesh : meshes) {
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
            model += "<vertex x=\"";
            model += text_of(mesh.positions[i]);
            model += "\" y=\"";
            model += text_of(mesh.positions[i + 1]);
            model += "\" z=\"";
            model += text_of(mesh.positions[i + 2]);
            model += "\"/>";
        }
    }
    model += "</vertices><triangles>";
    std::string volumes;
    // Vertices and triangles written for the parts before. After a part with 8 vertices and 12
    // triangles, the next part's vertex 0 is written as 8 and its range starts at 12.
    std::uint64_t base = 0, first = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const Mesh& mesh = meshes[i];
        // The search finds a match, since the list was built from these same parts.
        const std::size_t colour = static_cast<std::size_t>(
            std::find(colours.begin(), colours.end(), parts[i].color) - colours.begin());
        // The same for all triangles of the part, so it is made once outside the loop.
        std::string tail = "\" pid=\"1\" p1=\"" + std::to_string(colour) + "\"/>";
        for (std::size_t f = 0; f < mesh.faces.size(); f += 3) {
            model += "<triangle v1=\"";
            append_uint(model, base + mesh.faces[f]);
            model += "\" v2=\"";
            append_uint(model, base + mesh.faces[f + 1]);
            model += "\" v3=\"";
            append_uint(model, base + mesh.faces[f + 2]);
            model += tail;
        }
        // The range includes its last triangle, hence first + count - 1; a count of 0 would put
        // the end before the start.
        const std::uint64_t count = mesh.faces.size() / 3;
        // A part whose every triangle had no area leaves nothing to name.
        if (count > 0)
            volumes += "<volume firstid=\"" + std::to_string(first) + "\" lastid=\"" + std::to_string(first + count - 1) +
                       "\">" + meta("name", parts[i].name) + meta("extruder", std::to_string(colour + 1)) +
                       meta("volume_type", "ModelPart") + "</volume>";
        // Moves on even when the part left no triangles, because its vertices were written all the
        // same.
        base += mesh.positions.size() / 3;
        first += count;
    }
    model += "</triangles></mesh></object></resources><build><item objectid=\"2\"/></build></model>";

    // Readers learn a file's type from its extension, so a new kind of file in the package needs a
    // line here.
    const std::string content_types =
        std::string(kXml) + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
        "<Default Extension=\"config\" ContentType=\"text/xml\"/></Types>";
    // The target must match the model's entry name below, with a leading slash that the zip name
    // lacks.
    const std::string rels =
        std::string(kXml) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
        "</Relationships>";
    // The object id must be the one the model gives its mesh object, or the volume ranges belong
    // to nothing.
    const std::string config = std::string(kXml) + "<config><object id=\"2\" instances_count=\"1\">" +
                               "<metadata type=\"object\" key=\"name\" value=\"" + escape_xml(title) + "\"/>" + volumes +
                               "</object></config>";
    std::optional<std::string> package = zip({{"[Content_Types].xml", content_types},
                                              {"_rels/.rels", rels},
                                              {"3D/3dmodel.model", model},
                                              {"Metadata/Slic3r_PE_model.config", config}});
    if (!package) return fail("INVALID_NATIVE_MAKER_EXPORT");
    return std::move(*package);
}

}  // namespace native_maker
