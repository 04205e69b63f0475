// The native product builder: the picture padded into a canvas, the body outline, the mode's
// extras, the layers of the art mode, the ring, dish wall, text and charm button, and finally the
// product laid on the bed and measured.
#include "maker/assembly.hpp"

#include "common/text.hpp"
#include "common/trig.hpp"
#include "maker/assembly_values.hpp"
#include "maker/charm.hpp"
#include "maker/edit.hpp"
#include "maker/keychain_masks.hpp"
#include "maker/layer_band.hpp"
#include "maker/lego.hpp"
#include "maker/masks.hpp"
#include "maker/numeric.hpp"
#include "maker/product_base.hpp"
#include "maker/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace maker::products {
namespace {

using assembly::is_true;
using assembly::number;
using assembly::one_decimal;
using common::Json;
using contours::Mask;
using contours::Region;

constexpr double kPi = 3.14159265358979323846;

// Returned when the snapshot and the request disagree on width or height, or when the label count
// is not width times height. The build stops before it reads a label.
constexpr const char* kStale = "STALE_MAKER_SNAPSHOT";
// Returned for a snapshot with an empty palette. A picture that has colours but whose body traces
// to no region fails later with kEmptyGeometry instead.
constexpr const char* kEmptyImage = "EMPTY_IMAGE";

// The 60% in this sentence is the factor 0.6 that caps the margin in the build, so the two have to
// change together.
constexpr const char* kMarginWarning =
    "Vành đệm quanh hình bị cắt bớt vì nó vượt 60% cỡ ảnh xử lý — gờ móc hoặc vách bao có thể bị hụt. Tăng "
    "“Kích thước cạnh dài”, hoặc giảm “Giãn viền quanh hình” / “Hàn chi tiết rời” / “Ø gờ ngoài”.";
constexpr const char* kWallWarning =
    "Không dựng được vách đĩa ở cấu hình này — tăng “Dày vách” hoặc “Độ phân giải xử lý”.";
constexpr const char* kDishFlipWarning =
    "Đĩa đang “Lật úp”: miệng vách chúc xuống bàn in và đáy thành nhịp cầu treo trên khoảng trống — bỏ “Lật úp” "
    "để in đĩa.";

std::string no_ledge_warning(double d_vanh, double d_co) {
    return "Ø vành chặn " + one_decimal(d_vanh) + " mm không lớn hơn Ø cổ " + one_decimal(d_co) +
           " mm nên không có gì giữ charm lại — nó tuột khỏi lỗ dép ngay. Vành phải lớn hơn LỖ DÉP, tức lớn hơn cổ "
           "ít nhất ~1,5 mm.";
}
// `ledge` is the overhang on one side, half the difference of the two diameters. A flange of 8 on
// a neck of 5 leaves 1.5 mm, so a lead of 2 mm brings this sentence and a lead of 1.5 mm does not.
std::string lead_warning(double v, double ledge) {
    return "Vát dẫn hướng " + one_decimal(v) + " mm ăn hết phần vành chìa ra (" + one_decimal(ledge) +
           " mm) nên đầu vành thu về bằng cổ và không còn bám. Giảm “Vát dẫn hướng mép vành”.";
}
std::string button_outside_warning(double d) {
    return "Nút charm Ø" + one_decimal(d) +
           " mm không nằm trọn trong lưng charm — nó chìa ra khỏi đường bao. Tăng “Kích thước cạnh dài”, giảm Ø "
           "vành, hoặc đưa “Dời nút ngang/dọc” về gần tâm hơn.";
}
// The limit printed at the end repeats the caller's test, neck less 0.8 mm: for a neck of 5.0 the
// advice is to go below 4.2. Changing one of them means changing the other.
std::string pin_warning(double d_chot, double d_co) {
    return "Ø chốt " + one_decimal(d_chot) + " mm gần bằng Ø cổ " + one_decimal(d_co) +
           " mm nên cổ gần như rỗng, chốt sẽ xé cổ khi bấm qua lỗ. Giảm “Ø chốt cắm” xuống dưới " +
           one_decimal(d_co - 0.8) + " mm.";
}

// A two-sided flat print keeps this core between its faces, and the faces at least this much.
constexpr double kThinCore = 0.3;
constexpr double kThinFace = 0.1;

// `asked` is the face thickness the controls gave and `face` the one really built, both per face.
// `core` picks the ending of the sentence, and the caller must pass the same decision by which it
// computed `face`.
std::string thin_two_sided_warning(double base_h, double asked, double face, bool core) {
    using assembly::two_decimals;
    std::string s = "Thân dày " + two_decimals(base_h) + " mm không đủ cho hai lớp màu " + two_decimals(asked) +
                    " mm ở hai mặt và lõi " + two_decimals(kThinCore) + " mm, nên ";
    if (core) return s + "mỗi lớp màu được thu về " + two_decimals(face) + " mm để còn lõi " + two_decimals(kThinCore) + " mm.";
    return s + "lõi được bỏ và hai lớp màu, mỗi lớp " + two_decimals(face) + " mm, gặp nhau ở giữa thân.";
}

// Counts nonzero bytes rather than adding them up, so a mask that marks its pixels with a value
// other than 1 is still counted right.
std::size_t count(const Mask& m) {
    std::size_t n = 0;
    for (std::uint8_t v : m) n += v != 0;
    return n;
}

// Pixels of `a` set and of `b` unset.
Mask without(const Mask& a, const Mask& b) { return difference(a, b); }

// Accepts '#' and exactly six hex digits, in either case; "#fff" and colour names are refused. The
// type test has to come first because get_ref throws on a value that is not a string.
bool hex_colour(const Json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() != 7 || s[0] != '#') return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// A palette index written in decimal digits alone.
std::optional<std::size_t> decimal_index(const std::string& key) {
    // Two characters at most keep the result within 0 to 99, so the sum below cannot overflow.
    // "07" reads as 7, while "007", "+7" and the empty key are refused.
    if (key.empty() || key.size() > 2) return std::nullopt;
    std::size_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// A print layer height as the catalog writes it ("0.20"): digits, a point and digits.
std::optional<double> decimal(const std::string& s) {
    // The digits are gathered into one whole number and the point is put back at the end: "0.20"
    // gives 20 with a scale of 0.01, hence 0.2. A sign, an exponent or a second point gives no
    // value, and so does a text without a digit.
    double whole = 0, scale = 1;
    bool point = false, digits = false;
    for (char c : s) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) scale /= 10;
            whole = whole * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return whole * scale;
}

// Reads an index that may be absent. A null pointer, a text, or a number stored as floating point,
// such as 2.0, gives no value, and the caller picks its own default.
std::optional<std::int64_t> integer(const Json* v) {
    if (v == nullptr) return std::nullopt;
    // The unsigned case goes first, since is_number_integer is true for it as well. Capping at
    // 2^20 keeps a huge value from turning negative in the cast, so it is still refused as out of
    // range and not mistaken for another index.
    if (v->is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), 1u << 20));
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

// A stack of round slices, each its own part, from d_bottom at z0 widening (or narrowing) to
// d_top at z1; a straight disc is one slice.
Result<Done> disc_stack(std::vector<Part>& parts, const char* id, const std::string& color, double cx, double cy,
                        double d_top, double d_bottom, double z0, double z1, const common::CancelFlag& cancel) {
    // A disc thinner or narrower than this counts as switched off: the call succeeds and adds no
    // part.
    if (d_top <= 0.05 || z1 - z0 <= 0.005) return Done{};
    // A cone is cut into slices about 0.15 mm high, at least 2 and at most 24. A height of 1.0
    // gives 6.67, so 7 slices; a height of 10 would need 67 and gets 24.
    const int n = std::abs(d_top - d_bottom) < 0.01
                      ? 1
                      : static_cast<int>(std::clamp(std::ceil((z1 - z0) / 0.15), 2.0, 24.0));
    const std::optional<std::string> role = std::string("base");
    for (int j = 0; j < n; ++j) {
        // A slice takes the cone's diameter at its own middle height, so the steps lie evenly
        // about the true slope. From 6 at the bottom to 8 at the top in 4 slices the diameters are
        // 6.25, 6.75, 7.25 and 7.75.
        const double d = n == 1 ? d_top : d_bottom + (j + 0.5) * (d_top - d_bottom) / n;
        contours::Ring ring;
        ring.reserve(64);
        for (int k = 0; k < 64; ++k) {
            // The corners run counter-clockwise and sit on the circle itself, so the diameter
            // holds across corners and the flats between them lie slightly inside it.
            const double theta = 2 * kPi * k / 64;
            ring.push_back({cx + d / 2 * common::cos(theta), cy + d / 2 * common::sin(theta)});
        }
        // The top of one slice and the bottom of the next come from the same expression, so the
        // two heights are identical and no rounding gap opens between them.
        const double a = z0 + j * (z1 - z0) / n, b = z0 + (j + 1) * (z1 - z0) / n;
        if (auto r = push(parts, id, color, {Region{std::move(ring), {}}}, a, b, role, cancel); !r) return r;
    }
    return Done{};
}

// The dish's roundings, each a radius (0 for a square edge) and whether it is a quarter round or a
// 45° chamfer: the concave fillet from the floor up the inner wall, the wall's outer edge on the bed
// and both edges of its rim. Only the script's build makes them.
struct Rounding {
    // In millimetres; 0 switches the rounding off.
    double r = 0;
    bool round = true;
};
struct DishRoundings {
    // dish_roundings fills these by position, so their order here is part of its code.
    Rounding floor, outer, rim;
    // Decides whether the wall gets a "dish" cut in the output; with three square edges the traced
    // wall stands as it is.
    bool any() const { return floor.r > 0 || outer.r > 0 || rim.r > 0; }
};

Rounding rounding(const Json& v, const char* radius, const char* kind) {
    // A radius under 0.1 mm counts as none and one above 10 mm is held at 10. Any kind other than
    // "vat", an unknown word included, is taken as round.
    const double r = number(v, radius);
    return {r >= 0.1 ? std::min(r, 10.0) : 0.0, assembly::text(v, kind) != "vat"};
}

// What the wall holds of each rounding, with a sentence for each one lowered: the rim keeps 0.2 mm
// flat, the outer edge keeps 0.4 mm of wall on the bed, and the fillet and the outer edge stay
// below the rim's rounding.
DishRoundings dish_roundings(const Json& v, double wall, double floor_z, double top_z,
                             std::vector<std::string>& warnings) {
    // Given by position: floor, outer edge, rim.
    DishRoundings d{rounding(v, "diaBoDay", "diaBoKieu"), rounding(v, "diaBoNgoai", "diaBoNgoaiKieu"),
                    rounding(v, "diaBoMieng", "diaBoMiengKieu")};
    // Without a rim rounding of its own the wall's rim takes the top edges' bevel (a stepped one
    // as a quarter round: the rim is too narrow for steps).
    if (d.rim.r == 0 && is_true(v, "topBevel"))
        d.rim = {std::clamp(number(v, "topBevelR"), 0.2, 3.0), assembly::text(v, "topBevelShape") != "vat"};
    // Lowers one rounding to `most` and reports both the asked and the final radius. The 1e-9
    // keeps a radius that equals its limit from being reported over a rounding error, and a
    // remainder below 0.05 mm is dropped to a square edge.
    const auto lower = [&](Rounding& r, double most, const std::string& why) {
        if (r.r <= most + 1e-9) return;
        const double asked = r.r;
        r.r = std::max(most, 0.0);
        if (r.r < 0.05) r.r = 0;
        warnings.push_back(why + " nên đã hạ từ " + one_decimal(asked) + " xuống " + one_decimal(r.r) + " mm.");
    };
    // Both edges of the rim are rounded, so twice the radius plus 0.2 mm must fit the wall: a wall
    // of 1.2 mm allows 0.5. The rim has to be settled first because the two height limits below
    // subtract its final radius.
    lower(d.rim, (wall - 0.2) / 2, "“Bo cạnh trên thành đĩa” vượt nửa “Dày vách” (miệng vách phải còn ≥ 0,2 mm phẳng)");
    // The outer edge is limited twice, first by the wall's width and then by its height, so it can
    // bring two warnings. A wall of 1.2 mm leaves it 0.8 mm at the most.
    lower(d.outer, wall - 0.4, "“Bo góc ngoài đáy” sâu hơn “Dày vách” − 0,4 mm");
    lower(d.outer, top_z - d.rim.r, "“Bo góc ngoài đáy” cao hơn vách đĩa");
    // The fillet shares the inner wall with the rim's rounding. With the floor at 3, the rim's top
    // at 8 and a rim radius of 0.5, it may reach 4.5 mm.
    lower(d.floor, top_z - floor_z - d.rim.r, "“Bo góc đáy ↔ vách” cao hơn lòng đĩa");
    return d;
}

// The top bevel of the controls, or a colour's own from the colour-layer settings.
Json top_bevel_of(const Json& v) {
    // Brings the controls into the ranges the bevel entries use: a radius of 0.2 to 3 mm, a whole
    // number of 1 to 12 segments, and "tron" for a shape word it does not know.
    const std::string shape = assembly::text(v, "topBevelShape");
    return Json{{"r", std::clamp(number(v, "topBevelR"), 0.2, 3.0)},
                {"shape", shape == "vat" || shape == "bac" ? shape : std::string("tron")},
                {"seg", std::clamp(std::round(number(v, "topBevelSeg")), 1.0, 12.0)}};
}

// Merges key by key, so a colour that sets just its radius keeps the shape and segments of the
// general bevel. With the general bevel off, `fallback` is null and the built-in 0.6 mm round one
// is the start. An `own` that is not an object contains no key and changes nothing.
Json colour_bevel(const Json& own, const Json& fallback) {
    Json b = fallback.is_object() ? fallback : Json{{"r", 0.6}, {"shape", "tron"}, {"seg", 3}};
    for (const char* key : {"r", "shape", "seg"})
        if (own.contains(key)) b[key] = own[key];
    return b;
}

// Turns the flag back into the words the controls use, the inverse of what rounding() reads.
Json rounding_json(const Rounding& r) { return Json{{"r", r.r}, {"shape", r.round ? "tron" : "vat"}}; }

// Returns the error from the enclosing function and drops a successful value, so it suits calls
// that deliver their result through an argument. The do/while makes it one statement, which lets
// it stand under an unbraced if.
#define TRY(expr)                                   \
    do {                                            \
        if (auto tried_ = (expr); !tried_) return fail(tried_.error()); \
    } while (0)

}  // namespace

// Works on one pixel canvas in which the body, the ring, the wall and the colours are masks;
// tracing turns them into outlines in millimetres and push() raises those into parts. An error
// ends the build at once, whereas a setting that had to be adjusted adds a warning and the build
// goes on. Later steps read what earlier ones left: the text looks at the height of the parts
// already made, and the recorded bevels and cuts name parts by their position in the list.
Result<Output> build_keychain_with_text(const input::Request& request, const vectorize::Snapshot& picture,
                                        std::optional<std::span<const std::uint8_t>> font,
                                        const common::CancelFlag& cancel, Road road) {
    // Values and settings.
    if (auto c = input::check(cancel)) return fail(*c);
    // Must stay alive to the end of the build, since `v` below is a reference into it.
    Result<Json> resolved = request.resolved_values();
    if (!resolved) return fail(resolved.error());
    Result<input::Settings> settings = request.settings();
    if (!settings) return fail(settings.error());
    const Json& v = *resolved;
    const std::string& mode = request.mode;

    // Features only the script builds, and those it does not build yet.
    if (road == Road::native ? assembly::outside_native_set(request, v) : !missing_in_script(request, v).empty())
        return fail(unsupported());

    // The edited picture belongs to this request.
    const std::uint32_t width = picture.width, height = picture.height;
    // The label count is part of the test because the rows are copied below without a check of
    // their own. The product is taken in size_t so that it cannot wrap at 32 bits.
    if (request.image.width != width || request.image.height != height ||
        picture.labels.size() != std::size_t{width} * height)
        return fail(kStale);

    // Colour-layer settings and the palette.
    Result<assembly::Layers> layers = assembly::read_layers(request.layers, road == Road::script);
    if (!layers) return fail(layers.error());
    // A copy, so the colours replaced below leave the caller's snapshot as it was.
    std::vector<quantize::Color> palette = picture.palette;
    if (layers->colors != nullptr)
        for (const auto& [key, value] : layers->colors->items()) {
            // Keys count from zero: "3" replaces the fourth colour. One bad key or colour refuses
            // the whole request rather than being skipped.
            const std::optional<std::size_t> i = decimal_index(key);
            if (!i || *i >= palette.size() || !hex_colour(value)) return fail(kInvalidLayer);
            palette[*i].hex = value.get<std::string>();
        }
    const auto n_palette = static_cast<std::int64_t>(palette.size());

    // Background and base colour. An index the palette does not hold counts as none, also the
    // picture's own (a snapshot whose background lies past its palette must not index past it).
    std::int64_t bg = -1;
    // A background given in the layer settings wins even if it is invalid: -1 or a value that is
    // not an integer means no background, with no return to the picture's own.
    if (layers->background != nullptr) {
        const std::int64_t sel = integer(layers->background).value_or(-1);
        bg = sel >= 0 && sel < n_palette ? sel : -1;
    } else if (picture.background >= 0 && picture.background < n_palette) {
        bg = picture.background;
    }
    // From here on the palette has at least one entry, which the fallback to index 0 below relies
    // on.
    if (palette.empty()) return fail(kEmptyImage);
    // An absent base colour means the first palette entry. One outside the palette falls back to
    // the background, and without a background to the entry with the largest n; the strict
    // comparison keeps the lower index on a tie, so 10, 40, 40 gives index 1.
    std::int64_t base_index = integer(layers->base_color).value_or(0);
    if (base_index < 0 || base_index >= n_palette) {
        if (bg >= 0) {
            base_index = bg;
        } else {
            base_index = 0;
            for (std::int64_t i = 1; i < n_palette; ++i)
                if (palette[static_cast<std::size_t>(i)].n > palette[static_cast<std::size_t>(base_index)].n)
                    base_index = i;
        }
    }
    const std::string base_color = palette[static_cast<std::size_t>(base_index)].hex;

    // Pixel size and the ring.
    const std::uint32_t longer = std::max(width, height);
    // Millimetres per pixel: a size of 60 on a longer side of 300 pixels gives 0.2. Lengths are
    // divided by it to get pixels, and areas by its square.
    const double px = number(v, "size") / longer;
    const bool ring_wanted = mode == "keychain" && is_true(v, "ringOn");
    const bool ring_on_text = ring_wanted && assembly::text(v, "ringTren") == "chu";
    if (ring_on_text && road == Road::native) return fail(unsupported());
    std::vector<std::string> warnings;

    // The text to draw, and whether it stands on a plate the ring can hang from.
    const Json* text_options = request.text && request.text->is_object() ? &*request.text : nullptr;
    bool text_drawn = false, text_plate = false;
    if (text_options != nullptr) {
        const auto s = text_options->find("s");
        if (s != text_options->end() && s->is_string()) {
            // Text made of white space alone is not drawn. A trim that gives no value still counts
            // as text to draw.
            const std::optional<std::string> trimmed = common::text::trim_white_space(s->get_ref<const std::string&>());
            text_drawn = !trimmed || !trimmed->empty();
        }
        const auto plate_on = text_options->find("plateOn");
        // The plate is on unless plateOn is a plain false; an absent key or a value of another
        // type leaves it on.
        text_plate = text_drawn && !(plate_on != text_options->end() && plate_on->is_boolean() && !plate_on->get<bool>());
    }
    if (ring_on_text && !text_plate) warnings.emplace_back(kRingWithoutPlateWarning);
    // The ring goes to one place. On the plate it is built with the text and `ring_on` stays
    // false; asked for on the text but without a plate, it returns to the body after the warning
    // above.
    const bool ring_on_plate = ring_on_text && text_plate;
    const bool ring_on = ring_wanted && !ring_on_plate;
    // May be replaced by the narrowed hole just below. The body's ring and the plate's ring both
    // take this variable, so they must not read ringInnerD again.
    double ring_inner_d = number(v, "ringInnerD");
    const std::optional<double> narrowed_hole =
        ring_wanted ? keychain_masks::narrowed_hole(number(v, "ringOuterD"), ring_inner_d) : std::nullopt;
    if (narrowed_hole) {
        ring_inner_d = *narrowed_hole;
        warnings.push_back(keychain_masks::narrowed_hole_warning(ring_inner_d));
    }

    // Margin for the extras.
    double pad = 0;
    // Room for whatever stands out beyond the outline: the dish wall, the lego tab or the whole
    // ring. The mode decides, so at most one of them applies.
    if (mode == "dia")
        pad = std::max(number(v, "diaVachDay"), 0.0) + 0.5;
    else if (mode == "lego" && is_true(v, "legoOn") && is_true(v, "legoTaiOn"))
        pad = number(v, "legoTaiL") + 2;
    else if (ring_on)
        pad = number(v, "ringOuterD");
    // With a pixel of 0.2 mm, an offset of 2, a pad of 8 and no weld, 11.5 mm needs 57.5 pixels,
    // so 58. On a longer side of 300 the cap is 180 and the margin stays at 58.
    const double need = std::ceil((number(v, "offset") + pad + number(v, "weld") + 1.5) / px);
    const double cap = numeric::round_half_away(0.6 * longer);
    // The lower bound of 0 matters because turning a negative double into an unsigned integer is
    // undefined.
    const double margin_d = std::max(std::min(need, cap), 0.0);
    if (need > margin_d) warnings.emplace_back(kMarginWarning);
    const auto m = static_cast<std::uint32_t>(margin_d);
    // The margin is added on both sides, so the picture's centre is also the canvas's centre,
    // which the circle, the square and the charm button count on.
    const std::uint32_t W = width + 2 * m, H = height + 2 * m;

    // Label canvas, outside and subject.
    std::vector<std::int16_t> canvas(std::size_t{W} * H, -1);
    // The margin keeps -1, the mark for no label; picture pixel (x, y) lands at (x + m, y + m).
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy_n(picture.labels.begin() + std::ptrdiff_t(std::size_t{y} * width), width,
                    canvas.begin() + std::ptrdiff_t(std::size_t{y + m} * W + m));
    Result<Mask> outside = masks::outside(canvas, W, H, static_cast<std::int16_t>(bg), cancel);
    if (!outside) return fail(outside.error());
    Mask subject(canvas.size());
    {
        // The subject is every labelled pixel that `outside` does not claim. The three buffers are
        // separate, as __restrict promises, and the single & evaluates both tests without a
        // branch.
        const std::int16_t* __restrict label = canvas.data();
        const std::uint8_t* __restrict out_of = outside->data();
        std::uint8_t* __restrict to = subject.data();
        for (std::size_t i = 0, n = canvas.size(); i < n; ++i) to[i] = (label[i] >= 0) & (out_of[i] == 0);
    }

    // Body outline.
    const std::string outline = assembly::text(v, "outline");
    const double min_feature = number(v, "minFeature");
    // Already in pixels, unlike min_feature above, which stays in millimetres and is divided by px
    // where it is used.
    const double corner = number(v, "cornerR") / px;
    Result<Mask> shaped = Mask();
    // Canvases the outline steps write into in turn, kept through the build: a chain of steps then
    // takes its memory once instead of a fresh canvas a step.
    Mask next, spare;
    // The order counts: loose pieces are welded before the outline grows, and specks are removed
    // last, when what should join has joined. Each step writes into `next`, and the swap makes
    // that the current shape.
    if (outline == "silhouette") {
        Mask shape = subject;
        if (number(v, "weld") > 0) {
            TRY(masks::close_into(shape, W, H, number(v, "weld") / px, cancel, next, spare));
            std::swap(shape, next);
        }
        if (number(v, "offset") > 0) {
            TRY(edit::offset_into(shape, W, H, cancel, number(v, "offset") / px, next));
            std::swap(shape, next);
        }
        // The size limit is an area in pixels, the square of the smallest feature but at least 8:
        // 0.8 mm at 0.2 mm a pixel gives 16.
        TRY(masks::clean_into(shape, W, H, std::max(std::pow(min_feature / px, 2), 8.0), cancel, next));
        std::swap(shape, next);
        shaped = std::move(shape);
    } else if (outline == "round") {
        // Follows the picture's own frame, half a pixel inside its edges and without the margin.
        shaped = masks::rounded(W, H, m + 0.5, m + 0.5, m + width - 0.5, m + height - 0.5, corner, cancel);
    } else if (outline == "circle") {
        // The radius is half the shorter side less one pixel, so a picture of 300 by 200 gets 99.
        shaped = masks::disc(W, H, W / 2.0, H / 2.0, std::min(width, height) / 2.0 - 1, cancel);
    } else if (outline == "square") {
        // Half the side length, measured as for the circle. The corner radius passed below is 0,
        // so cornerR has no effect on a square.
        const double s = std::min(width, height) / 2.0 - 1;
        shaped = masks::rounded(W, H, W / 2.0 - s, H / 2.0 - s, W / 2.0 + s, H / 2.0 + s, 0, cancel);
    } else if (outline == "tamgiac" || outline == "ngugiac" || outline == "lucgiac") {
        const int sides = outline == "tamgiac" ? 3 : outline == "ngugiac" ? 5 : 6;
        shaped = masks::regular_polygon(W, H, width, height, sides, corner, number(v, "outlineRot"), cancel);
    } else {
        return fail(unsupported());
    }
    if (!shaped) return fail(shaped.error());
    Mask base_mask = std::move(*shaped);
    if (is_true(v, "fillHoles")) {
        // Filling comes after the outline is complete and before the mode's extras, so the lego
        // lattice, the charm and the ring work on the filled body.
        TRY(masks::fill_into(base_mask, W, H, cancel, next));
        std::swap(base_mask, next);
    }
    // The lego steps take the spare canvases over.
    lego::Workspace lego_work;
    // `next` and `spare` are moved from here on, so a later step must not count on their contents
    // or size.
    lego_work.tubes = std::move(next);
    lego_work.core = std::move(spare);

    // Mode extras.
    std::optional<lego::Lattice> lattice;
    std::optional<charm::Button> button;
    // Read for every mode because both the checks here and the button's discs near the end need
    // them.
    const double d_co = number(v, "charmCoD"), d_vanh = number(v, "charmVanhD"), vat = number(v, "charmVat"),
                 d_chot = number(v, "charmChotD");
    if (mode == "lego") {
        Result<std::optional<lego::Lattice>> set = lego::setup(base_mask, W, H, v, px, cancel);
        if (!set) return fail(set.error());
        lattice = std::move(*set);
    } else if (mode == "charm") {
        Result<std::optional<charm::Button>> set = charm::setup(base_mask, W, H, v, px, cancel);
        if (!set) return fail(set.error());
        button = std::move(*set);
        if (button) {
            // The lead is checked just when there is a ledge to speak of; otherwise one cause
            // would bring two warnings.
            if (d_co + 0.2 >= d_vanh) {
                warnings.push_back(no_ledge_warning(d_vanh, d_co));
            } else if (const double ledge = (d_vanh - d_co) / 2; vat > ledge + 1e-9) {
                warnings.push_back(lead_warning(vat, ledge));
            }
            const double widest = std::max(d_vanh, d_co);
            // Shrinking the body by the widest disc's radius reduces the question of whether the
            // whole disc fits to a test of one pixel, the disc's centre.
            Result<Mask> shrunk = edit::offset(base_mask, W, H, cancel, -(widest / 2 / px));
            if (!shrunk) return fail(shrunk.error());
            // Millimetres from the centre become a pixel index; the half pixel leads from edge
            // coordinates to pixel centres. With W = 400, a pixel of 0.2 and x = 5, 200 + 25 - 0.5
            // = 224.5 rounds to column 225. Rows count downwards, so y is subtracted below.
            const double col = numeric::round_half_away(W / 2.0 + button->x / px - 0.5);
            const double row = numeric::round_half_away(H / 2.0 - button->y / px - 0.5);
            // The bounds are tested on the doubles before the casts, since a negative value has no
            // defined conversion to size_t and a large one would read past the mask.
            const bool inside = col >= 0 && row >= 0 && col < W && row < H &&
                                (*shrunk)[static_cast<std::size_t>(row) * W + static_cast<std::size_t>(col)];
            if (!inside) warnings.push_back(button_outside_warning(widest));
            if (button->separate && d_co - 0.8 <= d_chot) warnings.push_back(pin_warning(d_chot, d_co));
        }
    }

    // The keychain ring joined to the body.
    std::optional<Mask> ring_mask;
    const double base_h = number(v, "baseH");
    if (ring_on) {
        // The body mask is handed over and comes back as `main`, so nothing may read base_mask
        // between the two moves. This has to precede the tracing, which must see the body as the
        // ring leaves it.
        Result<keychain_masks::RingMasks> ring =
            keychain_masks::ring(std::move(base_mask), W, H, cancel, px, number(v, "ringOuterD"), ring_inner_d,
                                 number(v, "ringAngle"), number(v, "ringOverlap"), number(v, "ringH"), base_h);
        if (!ring) return fail(ring.error());
        base_mask = std::move(ring->main);
        ring_mask = std::move(ring->ring);
    }

    // Base regions.
    const double eps = settings->eps, tension = settings->tension;
    // An area in pixels: 0.6 of the smallest feature's square, at least 3. At 0.8 mm and 0.2 mm a
    // pixel it is 9.6.
    const double a_min = std::max(std::pow(min_feature / px, 2) * 0.6, 3.0);
    std::vector<std::uint8_t>& trace_work = lego_work.trace;  // the tracer's, shared by every mask of the build
    // Every mask goes through the same pixel size and smoothing settings, so the parts share one
    // coordinate frame. The calls also share one work buffer, so they cannot run at the same time.
    auto trace = [&](const Mask& mask) {
        return contours::shapes_mm(mask, W, H, cancel, px, eps, tension, a_min, trace_work);
    };
    Result<std::vector<Region>> traced_base = trace(base_mask);
    if (!traced_base) return fail(traced_base.error());
    const std::vector<Region> base_regions = std::move(*traced_base);
    if (base_regions.empty()) return fail(keychain_masks::kEmptyGeometry);

    const lego::Tracing lego_tracing{eps, tension, a_min};
    // Filled by position, with four doubles in a row: exchanging two of them would still compile.
    // The callback at the end captures this function's locals by reference, so `base` must not
    // outlive the call.
    const Base base{base_mask,
                    base_regions,
                    W,
                    H,
                    px,
                    eps,
                    tension,
                    a_min,
                    base_color,
                    mode,
                    button,
                    cancel,
                    [&](std::vector<Part>& parts, double z0, double z1) {
                        return lego::base(parts, z0, z1, base_mask, base_regions, lego_tracing, base_color, v, W, H,
                                          px, lattice, cancel, warnings, lego_work);
                    }};

    // Layer thicknesses.
    const std::string art = assembly::text(v, "artMode");
    const bool flat = art == "phang" || art == "phang2" || art == "xuyen";
    const bool underlay = (mode == "keychain" || mode == "charm") && is_true(v, "rimOn");
    // `t` is the thickness of the coloured face on top and `b` of the one below; both stay 0 for
    // raised and sunk art.
    double t = 0, b = 0;
    if (art == "xuyen") t = std::max(base_h, 0.1);
    if (art == "phang" || art == "phang2") t = assembly::flat_layer(v);
    if (art == "phang2") {
        if (base_h - 2 * t < 0.3) {
            if (road == Road::native) return fail(unsupported());
            // Too thin for both faces and a core: the faces give way so that a 0.3 mm core
            // remains, or, on a body thinner still, meet in the middle without one.
            const double asked = t;
            // A body of 1.0 mm asked for faces of 0.4 keeps its core and gets faces of 0.35. At
            // 0.4 mm the minimum of 0.5 is missed, so the core goes and the faces are 0.2 each.
            const bool keep_core = base_h - 2 * kThinFace >= kThinCore;
            t = keep_core ? (base_h - kThinCore) / 2 : std::max(base_h / 2, 0.05);
            warnings.push_back(thin_two_sided_warning(base_h, asked, t, keep_core));
        }
        b = t;
    }
    // A height, not a thickness: where the core ends and the top face begins. Through art with a
    // body of 0.1 mm or more brings it to 0, which leaves no core.
    const double core = base_h - t;
    const std::string flat_color = underlay ? std::string("#ffffff") : base_color;
    const std::optional<std::string> flat_role = std::string(underlay ? "vien" : "base");
    const std::optional<std::string> base_role = std::string("base");

    // The dish wall and its roundings. Raised and sunk art steps back from the fillet's foot, so
    // that the fillet rises from a bare floor; flat and through art lies under it.
    const double wall_w = std::min(std::max(number(v, "diaVachDay"), 0.4), 20.0);
    // This and the width above are the clamped values; the wall, its roundings and the dish cut
    // take them from here, so that they agree.
    const double wall_h = std::min(std::max(number(v, "diaVachCao"), 0.2), 80.0);
    // Sunk art puts another layer on the body, which lifts the dish's floor. The wall rises by the
    // same amount and so keeps its height above the floor.
    const double wall_extra = art == "chim" ? std::max(number(v, "artH"), 0.0) : 0.0;
    DishRoundings dish;
    std::optional<Mask> clear_of_fillet;
    if (mode == "dia" && road == Road::script) {
        dish = dish_roundings(v, wall_w, base_h + wall_extra, base_h + wall_extra + wall_h, warnings);
        if (dish.floor.r > 0 && !flat) {
            // The fillet reaches its own radius inward from the wall, so the body shrunk by that
            // radius is the floor it leaves bare.
            Result<Mask> inner = edit::offset(base_mask, W, H, cancel, -(dish.floor.r / px));
            if (!inner) return fail(inner.error());
            clear_of_fillet = std::move(*inner);
        }
    }

    // The top edges the script bevels: every part's (the body's where nothing covers its top),
    // text only with its own switch, each colour as its layer settings say.
    const bool top_bevel = road == Road::script && is_true(v, "topBevel");
    // Null while the bevel is off. bevel_from ignores a value that is not an object, so the calls
    // below need no test of their own.
    const Json top_shape = top_bevel ? top_bevel_of(v) : Json();
    Json bevel_list = Json::array();
    // Notes a bevel for the parts numbered `from` up to but not including `to`. Callers take the
    // list's size before and after a push, so a push that adds nothing notes nothing. The numbers
    // are positions in `parts`, which must not be reordered or thinned out afterwards.
    const auto bevel_from = [&](std::size_t from, std::size_t to, const Json& b) {
        if (!b.is_object() || b.value("shape", "") == "khong" || !(b.value("r", 0.0) > 0)) return;
        for (std::size_t i = from; i < to; ++i) {
            Json entry = b;
            entry["part"] = i;
            bevel_list.push_back(std::move(entry));
        }
    };

    std::vector<Part> parts;
    // Body, underlay and flat layers.
    double z_art = base_h;
    if (!flat) {
        TRY(base(parts, 0, base_h));
        // With an underlay, a sunk layer or a dish wall something else forms the top edge, and the
        // body's own is left square.
        if (art == "noi" && !underlay && mode != "dia") bevel_from(0, parts.size(), top_shape);
        if (underlay && art != "chim") {
            const double rim = number(v, "rimH");
            // An exact 0 stands for the default of 0.6 mm and does not switch the underlay off;
            // other values are at least 0.05.
            const double r = rim == 0 ? 0.6 : std::max(rim, 0.05);
            const std::size_t from = parts.size();
            TRY(push(parts, "Vien-ngoai", "#ffffff", base_regions, base_h, base_h + r, std::string("vien"), cancel));
            bevel_from(from, parts.size(), top_shape);
            z_art = base_h + r;
        }
    } else {
        // The core fills the space between the faces. Less than 0.02 mm of it is left out, as with
        // through art, where the colours take the body's full height.
        if (b + 0.02 < core) TRY(base(parts, b, core));
        // The part of the body that the picture does not cover. It has to be filled at the height
        // of the colour faces, or the product would have a step around the picture. Fewer than 5
        // pixels are ignored.
        const Mask leftover = without(base_mask, subject);
        if (count(leftover) >= 5) {
            Result<std::vector<Region>> rim = trace(leftover);
            if (!rim) return fail(rim.error());
            const std::size_t from = parts.size();
            TRY(push(parts, underlay ? "Vien-ngoai" : "De-vanh", flat_color, *rim, core, base_h, flat_role, cancel));
            if (mode != "dia") bevel_from(from, parts.size(), top_shape);
            if (art == "phang2")
                TRY(push(parts, underlay ? "Vien-duoi" : "De-vanh-duoi", flat_color, *rim, 0, b, flat_role, cancel));
        }
        // Colours start on the core and are `t` thick, so they end level with the filled surround.
        z_art = core;
    }

    if (art == "chim") {
        // The picture sunk into a top layer of the flat-layer colour.
        Mask sunk = subject;
        // Pixels under the fillet leave the sunk area and so become part of the top layer, which
        // gives the fillet a level floor to rise from.
        if (clear_of_fillet)
            for (std::size_t p = 0; p < sunk.size(); ++p) sunk[p] = sunk[p] && (*clear_of_fillet)[p];
        // The top layer is the body with the picture cut out. No colour parts follow in this mode:
        // the body's own top is the bottom of the recess.
        Result<std::vector<Region>> top = trace(without(base_mask, sunk));
        if (!top) return fail(top.error());
        const std::size_t from = parts.size();
        TRY(push(parts, underlay ? "Vien-ngoai" : "Mat-tren", flat_color, *top, base_h, base_h + number(v, "artH"),
                 flat_role, cancel));
        if (mode != "dia") bevel_from(from, parts.size(), top_shape);
    } else {
        // The height of a colour's parts: the flat layer, or the colour's own height or the art's.
        const auto colour_height = [&](std::size_t i) {
            // Flat art has one thickness for all colours. Otherwise "c0" is the height of the
            // first palette entry; an absent or non-numeric value leaves artH, and the result is
            // at least 0.05 mm.
            double h = t;
            if (!flat) {
                h = number(v, "artH");
                const std::string key = "c" + std::to_string(i);
                if (layers->heights != nullptr) {
                    const auto it = layers->heights->find(key);
                    if (it != layers->heights->end() && it->is_number()) h = it->get<double>();
                }
            }
            return std::max(h, 0.05);
        };
        // Colour parts.
        const bool split = art == "noi" && is_true(v, "splitObj");
        const bool banded = road == Road::script && art == "noi" && is_true(v, "layerBand");
        std::vector<layer_band::Colour> band_colours;
        // Each picture pixel's colour where a colour part may take it, -1 elsewhere, each colour's
        // area and the picture rows it lies in: read once for all colours instead of once a
        // colour, and over the picture alone, as the canvas's margin holds no colour.
        const std::size_t n_colours = palette.size();
        std::vector<std::int16_t> placed(std::size_t{width} * height, -1);
        std::vector<std::size_t> areas(n_colours, 0);
        std::vector<std::uint32_t> first_row(n_colours, height), last_row(n_colours, 0);
        // Set when the current row holds the colour and cleared after it, so the row ranges are
        // updated once a row and not once a pixel.
        std::vector<std::uint8_t> in_row(n_colours, 0);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::size_t at = std::size_t{y + m} * W + m;
            std::int16_t* to = placed.data() + std::size_t{y} * width;
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t p = at + x;
                const std::int16_t label = canvas[p];
                // A colour part may lie just on the body, off the outside and clear of the fillet.
                // A label past the palette is passed over, which also protects the per-colour
                // arrays below.
                if (label >= 0 && static_cast<std::size_t>(label) < n_colours && base_mask[p] && !(*outside)[p] &&
                    (!clear_of_fillet || (*clear_of_fillet)[p])) {
                    to[x] = label;
                    ++areas[static_cast<std::size_t>(label)];
                    in_row[static_cast<std::size_t>(label)] = 1;
                }
            }
            for (std::size_t i = 0; i < n_colours; ++i)
                if (in_row[i]) {
                    first_row[i] = std::min(first_row[i], y);
                    last_row[i] = y;
                    in_row[i] = 0;
                }
        }
        for (std::size_t i = 0; i < n_colours; ++i) {
            if (auto c = input::check(cancel)) return fail(*c);
            const std::size_t area = areas[i];
            if (area == 0) continue;
            // Starts at zero over the whole canvas, so filling the rows in which the colour occurs
            // is enough.
            Mask colour(canvas.size());
            const auto label = static_cast<std::int16_t>(i);
            for (std::uint32_t y = first_row[i]; y <= last_row[i]; ++y) {
                const std::int16_t* __restrict from = placed.data() + std::size_t{y} * width;
                std::uint8_t* __restrict to = colour.data() + std::size_t{y + m} * W + m;
                for (std::size_t x = 0; x < width; ++x) to[x] = from[x] == label;
            }
            if (banded) {
                // Banding compares the colours with one another, so they are gathered here and
                // turned into parts after the loop.
                band_colours.push_back({i, colour_height(i), std::move(colour), area, palette[i].hex});
                continue;
            }
            std::vector<Mask> pieces;
            if (split) {
                // The size limit handed to the split is the tracer's, or 0.00008 of the canvas if
                // that is more: a canvas of 500 by 500 gives 20 pixels.
                Result<std::vector<Mask>> divided = keychain_masks::split(
                    std::move(colour), W, H, cancel, std::max(a_min, static_cast<double>(W) * H * 8e-5));
                if (!divided) return fail(divided.error());
                pieces = std::move(*divided);
            } else {
                pieces.push_back(std::move(colour));
            }
            const double h = colour_height(i);
            // Starts afresh from the general bevel for each colour. Both spellings of the key are
            // tried and the later assignment wins, so an entry under "3" replaces one under "c3".
            Json bevel = top_shape;
            if (layers->bevels != nullptr)
                for (const std::string& key : {"c" + std::to_string(i), std::to_string(i)})
                    if (const auto own = layers->bevels->find(key); own != layers->bevels->end())
                        bevel = colour_bevel(*own, top_shape);
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                Result<std::vector<Region>> regions = trace(pieces[k]);
                if (!regions) return fail(regions.error());
                // Names count from 1 while the setting keys count from 0: the colour set by "c0"
                // is "Mau-1". A piece number is added when there is more than one.
                std::string id = "Mau-" + std::to_string(i + 1);
                if (pieces.size() > 1) id += "-" + std::to_string(k + 1);
                const std::size_t from = parts.size();
                TRY(push(parts, id, palette[i].hex, *regions, z_art, z_art + h, std::nullopt, cancel));
                // A dish's flat art runs to its wall, where a bevel would cut a groove.
                if (mode != "dia" || !flat) bevel_from(from, parts.size(), bevel);
                // The same outlines serve the lower face, from the bed up to `b`, so both sides
                // carry the picture in the same place.
                if (art == "phang2")
                    TRY(push(parts, id + "-duoi", palette[i].hex, *regions, 0, b, std::nullopt, cancel));
            }
        }
        if (banded && !band_colours.empty()) {
            const std::vector<layer_band::Tier> tiers = layer_band::plan(band_colours, v, warnings);
            layer_band::Build band{z_art, base_color, is_true(v, "bandCore"), nullptr, trace};
            if (split)
                band.split = [&](const Mask& mask) {
                    return keychain_masks::split(mask, W, H, cancel, std::max(a_min, static_cast<double>(W) * H * 8e-5));
                };
            TRY(layer_band::push_bands(parts, band_colours, tiers, band, cancel));
        }
    }

    // The ring as a part of its own.
    if (ring_mask && count(*ring_mask) >= 5) {
        Result<std::vector<Region>> regions = trace(*ring_mask);
        if (!regions) return fail(regions.error());
        const std::size_t from = parts.size();
        // Capped at the body's height, so the ring does not stand above the body's top.
        TRY(push(parts, "Moc-treo", base_color, *regions, 0, std::min(number(v, "ringH"), base_h), base_role, cancel));
        bevel_from(from, parts.size(), top_shape);
    }

    // Dish wall.
    std::optional<std::size_t> wall_part;
    if (mode == "dia") {
        const double w = wall_w;
        // The wall lies outside the body: growing by its width and taking the body away leaves a
        // band, so the product becomes two wall widths wider. The dish margin reserved earlier is
        // what gives it room on the canvas.
        Result<Mask> grown = edit::offset(base_mask, W, H, cancel, w / px);
        if (!grown) return fail(grown.error());
        const Mask wall = without(*grown, base_mask);
        Result<std::vector<Region>> wall_regions = trace(wall);
        if (!wall_regions) return fail(wall_regions.error());
        if (count(wall) >= 5 && !wall_regions->empty()) {
            // The wall alone, traced from its own mask: its inner edge runs along the body's
            // outline. Nesting the body's outline in again would put a second ring inside that
            // edge, and the body's whole area would rise to the wall's height as one solid block.
            const std::size_t before = parts.size();
            TRY(push(parts, "Vach", base_color, *wall_regions, 0, base_h + wall_extra + wall_h, std::string("vach"),
                     cancel));
            // Set when the push really added a part, since the dish cut near the end refers to
            // this number.
            if (parts.size() > before) wall_part = before;
        } else {
            warnings.emplace_back(kWallWarning);
        }
    }

    // Text and its plate.
    if (text_drawn) {
        const Json& text = *text_options;
        // A font is required just when there is text to draw; without text the argument may be
        // empty.
        if (!font) return fail(kFontRequired);
        Result<text::Text> outline_text = text::contours(*font, text, cancel, road);
        if (!outline_text) return fail(outline_text.error());
        if (outline_text->arc_eased) warnings.emplace_back(kArcEasedWarning);
        std::optional<text::PlateRing> plate_ring;
        // Handed over when the ring hangs from the plate, with the narrowed hole already applied.
        // Left empty, it gives the text no ring.
        if (ring_on_plate)
            plate_ring = text::PlateRing{number(v, "ringOuterD"), ring_inner_d, number(v, "ringAngle"),
                                         number(v, "ringOverlap"), number(v, "ringH")};
        Result<text::Placed> placed = text::placed(*outline_text, text, base_regions, cancel, tension, plate_ring);
        if (!placed) return fail(placed.error());
        const double plate_h = text::number(text, "plateH", 2);
        const double text_h = text::number(text, "textH", 1.2);
        // Beside the product the text stands on the bed; on the picture it stands on the body's
        // top and rises above the highest of the art.
        double z0 = 0, rise = 0;
        const auto side = text.find("side");
        if (side != text.end() && side->is_string() && side->get_ref<const std::string&>() == "on") {
            z0 = base_h;
            // The triangles hold x, y, z in turn, so every third value from index 2 is a height.
            // The dish wall is passed over, or the text would be lifted to its rim. With a body of
            // 3 mm and art up to 4.2, `rise` is 1.2.
            for (const Part& part : parts) {
                if (part.role && *part.role == "vach") continue;
                for (std::size_t i = 2; i < part.triangles.size(); i += 3)
                    rise = std::max(rise, static_cast<double>(part.triangles[i]) - base_h);
            }
        }
        const std::size_t from = parts.size();
        // The plate starts at the body's top and passes through the art, so that its full
        // thickness shows above the highest part: 3 + 1.2 + 2 puts its top at 6.2 mm.
        TRY(push(parts, "Chu-de", base_color, placed->plate, z0, z0 + rise + plate_h, std::string("chude"), cancel));
        if (!placed->ring.empty())
            TRY(push(parts, "Moc-treo", base_color, placed->ring, z0, z0 + std::min(number(v, "ringH"), plate_h), base_role,
                     cancel));
        // Letters stand on the plate's top, or, without a plate, level with the highest art; in
        // the example above they start at 6.2 or at 4.2.
        const double p = text_plate ? z0 + rise + plate_h : z0 + rise;
        TRY(push(parts, "Chu", base_color, placed->text, p, p + text_h, std::string("chu"), cancel));
        // Covers the plate, its ring and the letters. The bevel is read from the controls again
        // because top_shape is null when the general bevel is off.
        if (road == Road::script && is_true(v, "bevelChu")) bevel_from(from, parts.size(), top_bevel_of(v));
    }

    // Charm button.
    if (mode == "charm" && button) {
        const double h_co = number(v, "charmCoH"), h_vanh = number(v, "charmVanhH"), h_chot = number(v, "charmChotH");
        const double ledge = std::max((d_vanh - d_co) / 2, 0.0);
        // The flange narrows towards its free end by the lead on both sides, but not below the
        // neck: 8 on a neck of 5 ends at 6 with a lead of 1, and at 5 with a lead of 2. The 0.1
        // keeps the diameter positive.
        const double d_lead = std::max(d_vanh - 2 * std::max(std::min(ledge, vat), 0.0), 0.1);
        if (button->separate && !is_true(v, "charmRap")) {
            // A separate button stands on the bed beside the product, flange down with the neck
            // and pin above it. Size 60, x = 0 and a widest disc of 8 put its centre at 30 + 4 + 6
            // = 40 mm.
            const double xc = number(v, "size") / 2 + button->x + std::max(d_co, d_vanh) / 2 + 6, yc = button->y;
            TRY(disc_stack(parts, "Charm-vanh", base_color, xc, yc, d_vanh, d_lead, 0, h_vanh, cancel));
            TRY(disc_stack(parts, "Charm-co", base_color, xc, yc, d_co, d_co, h_vanh, h_vanh + h_co, cancel));
            TRY(disc_stack(parts, "Charm-chot", base_color, xc, yc, d_chot, d_chot, h_vanh + h_co,
                           h_vanh + h_co + h_chot, cancel));
        } else {
            // Here the button hangs under the body, so its heights are negative: a neck of 3 and a
            // flange of 1.5 reach from 0 down to -4.5. The final pass lifts the whole product onto
            // the bed. The pin of a separate button goes up from 0 into the body's height.
            const double xc = button->x, yc = button->y;
            TRY(disc_stack(parts, "Charm-vanh", base_color, xc, yc, d_vanh, d_lead, -(h_co + h_vanh), -h_co, cancel));
            TRY(disc_stack(parts, "Charm-co", base_color, xc, yc, d_co, d_co, -h_co, 0, cancel));
            if (button->separate)
                TRY(disc_stack(parts, "Charm-chot", base_color, xc, yc, d_chot, d_chot, 0, h_chot, cancel));
        }
    }

    const bool flip = layers->flip != nullptr && layers->flip->is_boolean() && layers->flip->get<bool>();
    if (mode == "dia" && flip) warnings.emplace_back(kDishFlipWarning);

    // One text of all warnings.
    Output out;
    if (!warnings.empty()) {
        // The output carries one entry at most, with the sentences joined by a middle dot in the
        // order they arose.
        std::string joined = warnings.front();
        for (std::size_t i = 1; i < warnings.size(); ++i) joined += " \u00b7 " + warnings[i];
        out.warnings.push_back(std::move(joined));
    }
    // The flag was taken as false above when it was not a boolean; here such a value refuses the
    // request. An absent flag is fine and means no flip.
    if (layers->flip != nullptr && !layers->flip->is_boolean()) return fail(kInvalidLayer);

    // Laid on the bed (turned over for a flip) and measured.
    const double inf = std::numeric_limits<double>::infinity();
    // The range has to be complete over all parts before one of them is moved, since the parts
    // share one shift. NaN heights are left out so that they cannot spoil it.
    double z_min = inf, z_max = -inf;
    for (const Part& part : parts)
        for (std::size_t i = 2; i < part.triangles.size(); i += 3) {
            const double z = part.triangles[i];
            if (std::isnan(z)) continue;
            z_min = std::min(z_min, z);
            z_max = std::max(z_max, z);
        }
    std::size_t triangles = 0;
    std::array<double, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (Part& part : parts) {
        // Nine floats make a triangle. The running total is tested before the part is converted,
        // so a product over the limit fails without finishing the pass.
        triangles += part.triangles.size() / 9;
        if (triangles > kMaxTriangles) return fail(kTooManyTriangles);
        for (std::size_t i = 0; i + 2 < part.triangles.size(); i += 3) {
            double x = part.triangles[i], y = part.triangles[i + 1], z = part.triangles[i + 2];
            // Changing the sign of both y and z is a half turn about the x axis and not a mirror
            // image, so the triangles keep their winding and their outer sides. The former top
            // comes to lie at 0.
            if (flip) {
                y = -y;
                z = z_max - z;
            } else {
                z = z - z_min;
            }
            part.triangles[i] = static_cast<float>(x);
            part.triangles[i + 1] = static_cast<float>(y);
            part.triangles[i + 2] = static_cast<float>(z);
            for (int a = 0; a < 3; ++a) {
                // Measured from the stored float rather than the double it came from, so the sizes
                // agree with the mesh that is handed out.
                const double stored = part.triangles[i + a];
                if (std::isnan(stored)) continue;
                lo[a] = std::min(lo[a], stored);
                hi[a] = std::max(hi[a], stored);
            }
        }
    }
    // Without a usable coordinate the bounds stay crossed and the measurement keeps its initial
    // value.
    if (lo[0] <= hi[0]) out.measurements.rong = hi[0] - lo[0];
    if (lo[1] <= hi[1]) out.measurements.cao = hi[1] - lo[1];
    if (lo[2] <= hi[2]) out.measurements.day = hi[2] - lo[2];
    // The heights and the outline recorded here are those from before the move to the bed; flip,
    // zMin and zMax go along so that the same move can be repeated on the cut wall.
    if (wall_part && dish.any()) {
        // The wall with its roundings is cut from the body's outline, laid on the bed as the
        // other parts were.
        out.script_cuts["dish"] = Json{{"part", *wall_part},
                             {"outline", rings_json(base_regions)},
                             {"wall", wall_w},
                             {"floor", base_h + wall_extra},
                             {"top", base_h + wall_extra + wall_h},
                             {"fillet", rounding_json(dish.floor)},
                             {"outer", rounding_json(dish.outer)},
                             {"rim", rounding_json(dish.rim)},
                             {"flip", flip},
                             {"zMin", z_min},
                             {"zMax", z_max}};
    }
    if (!bevel_list.empty()) {
        // An unreadable layer height counts as 0.2 mm, and the result is kept between 0.04 and
        // 0.4.
        const double layer = decimal(assembly::text(v, "layerH")).value_or(0.2);
        out.script_cuts["bevel"] =
            Json{{"parts", std::move(bevel_list)}, {"layerH", std::clamp(layer, 0.04, 0.4)}, {"merge", is_true(v, "bevelGop")},
                 {"flip", flip}};
    }
    // The list moves as a whole, so the part numbers written into the cuts above still hold.
    out.parts = std::move(parts);
    return out;
}

}  // namespace maker::products
