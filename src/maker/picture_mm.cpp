/*
 * Turns a labelled picture and a request into one JSON value of millimetre outlines. The labels
 * are copied onto a canvas with a margin, a body mask is shaped on it and traced, and the traced
 * outline then places the text. The palette colours are cut to that same body mask and traced one
 * after another. Masks are worked in canvas pixels, so lengths such as the offset are divided by
 * px before use, and tracing takes px to get back to millimetres. The first step that fails ends
 * the run with its error.
 */
#include "maker/picture_mm.hpp"

#include "maker/assembly_values.hpp"
#include "maker/products.hpp"
#include "maker/contours.hpp"
#include "maker/edit.hpp"
#include "maker/keychain_masks.hpp"
#include "maker/masks.hpp"
#include "maker/numeric.hpp"
#include "maker/quantize.hpp"
#include "maker/text.hpp"

#include "common/text.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace maker::products {

using assembly::is_true;
using assembly::number;
using common::Json;
using contours::Mask;

namespace {

// The request's text laid out and placed by the body's outline, or null when there is nothing to
// draw. The charm clicker's ring hangs on the text's plate when asked to and there is a plate.
Result<Json> placed_text(const input::Request& request, const Json& v, const std::vector<contours::Region>& body,
                         double tension, std::optional<std::span<const std::uint8_t>> font,
                         const common::CancelFlag& cancel) {
    // Null is a normal result here, not a failure: a request without text, or with nothing but
    // white space in it, still succeeds. The font is looked at after these tests, so its absence
    // matters only when there is something to draw.
    if (!request.text || !request.text->is_object()) return Json(nullptr);
    const Json& text = *request.text;
    const auto s = text.find("s");
    if (s == text.end() || !s->is_string()) return Json(nullptr);
    const std::optional<std::string> trimmed = common::text::trim_white_space(s->get_ref<const std::string&>());
    if (trimmed && trimmed->empty()) return Json(nullptr);
    if (!font) return fail(kFontRequired);
    Result<text::Text> outline = text::contours(*font, text, cancel, Road::script);
    if (!outline) return fail(outline.error());
    const auto plate_on = text.find("plateOn");
    // The plate is on unless plateOn is the boolean false; a missing key or a value of another
    // type leaves it on.
    const bool plate = !(plate_on != text.end() && plate_on->is_boolean() && !plate_on->get<bool>());
    Json warnings = Json::array();
    if (outline->arc_eased) warnings.push_back(kArcEasedWarning);
    std::optional<text::PlateRing> ring;
    if (request.mode == "charmclick" && is_true(v, "ringOn") && assembly::text(v, "ringTren") == "chu") {
        if (plate) {
            double inner = number(v, "ringInnerD");
            // A narrowed diameter replaces the requested one before the ring is built, so the ring
            // and its warning give the same size.
            if (const std::optional<double> narrowed = keychain_masks::narrowed_hole(number(v, "ringOuterD"), inner)) {
                inner = *narrowed;
                warnings.push_back(keychain_masks::narrowed_hole_warning(inner));
            }
            ring = text::PlateRing{number(v, "ringOuterD"), inner, number(v, "ringAngle"), number(v, "ringOverlap"),
                                   number(v, "ringH")};
        } else
            warnings.push_back(kRingWithoutPlateWarning);
    }
    Result<text::Placed> placed = text::placed(*outline, text, body, cancel, tension, ring);
    if (!placed) return fail(placed.error());
    const auto side = text.find("side");
    return Json{{"text", rings_json(placed->text)},
                {"plate", rings_json(placed->plate)},
                {"ring", rings_json(placed->ring)},
                {"ringH", number(v, "ringH")},
                {"side", side != text.end() && side->is_string() ? side->get<std::string>() : std::string("right")},
                {"plateOn", plate},
                {"plateH", text::number(text, "plateH", 2)},
                {"textH", text::number(text, "textH", 1.2)},
                {"warnings", std::move(warnings)}};
}

}  // namespace

Result<Json> picture_mm(const input::Request& request, const vectorize::Snapshot& picture,
                        const common::CancelFlag& cancel, std::optional<std::span<const std::uint8_t>> font) {
    Result<Json> resolved = request.resolved_values();
    if (!resolved) return fail(resolved.error());
    Result<input::Settings> settings = request.settings();
    if (!settings) return fail(settings.error());
    // v refers into resolved, which must therefore stay alive and unmoved until the function
    // returns.
    const Json& v = *resolved;
    const std::uint32_t width = picture.width, height = picture.height;
    // The label count must match exactly, because the row copies below read width labels for each
    // of height rows. Refusing zero sides also keeps the division by the longer side defined.
    if (picture.palette.empty() || width == 0 || height == 0 || picture.labels.size() != std::size_t{width} * height)
        return fail(quantize::kEmptyImage);
    const std::int64_t n_palette = static_cast<std::int64_t>(picture.palette.size());
    // Without a usable background bg is -1, the label the margin carries too; no palette index
    // equals it, so the colour loop at the end then skips none.
    const std::int64_t bg = picture.background >= 0 && picture.background < n_palette ? picture.background : -1;

    // A margin wide enough for the welds and offsets the outline grows by.
    const std::uint32_t longer = std::max(width, height);
    // Millimetres per pixel, with size measured along the longer side: size 60 for a 300 x 200
    // picture gives 0.2. The negated test below also refuses NaN, before anything is divided by
    // px.
    const double px = number(v, "size") / longer;
    if (!(px > 0)) return fail(keychain_masks::kEmptyGeometry);
    // With px 0.2, offset 2 and weld 1 this is ceil(4.5 / 0.2) = 23 pixels. The next line caps it
    // at 0.6 of the longer side, here 180, so a large offset on a tiny px cannot blow up the
    // canvas.
    const double need = std::ceil((std::max(number(v, "offset"), 0.0) + std::max(number(v, "weld"), 0.0) + 1.5) / px);
    const auto m = static_cast<std::uint32_t>(std::max(std::min(need, numeric::round_half_away(0.6 * longer)), 0.0));
    const std::uint32_t W = width + 2 * m, H = height + 2 * m;
    std::vector<std::int16_t> canvas(std::size_t{W} * H, -1);
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy_n(picture.labels.begin() + std::ptrdiff_t(std::size_t{y} * width), width,
                    canvas.begin() + std::ptrdiff_t(std::size_t{y + m} * W + m));
    Result<Mask> outside = masks::outside(canvas, W, H, static_cast<std::int16_t>(bg), cancel);
    if (!outside) return fail(outside.error());
    Mask subject(canvas.size());
    // A pixel with the background's label still belongs to the subject when the outside mask
    // leaves it unmarked.
    for (std::size_t i = 0; i < canvas.size(); ++i) subject[i] = canvas[i] >= 0 && !(*outside)[i];

    const std::string outline = assembly::text(v, "outline");
    const double corner = number(v, "cornerR") / px;
    const double min_feature = number(v, "minFeature");
    Result<Mask> shaped = Mask();
    if (outline == "round") {
        // The edges lie half a pixel inside the picture: width 300 with m = 23 runs from 23.5 to
        // 322.5. The disc and the square below keep a full pixel clear on the shorter side, so 200
        // pixels give a radius or half side of 99.
        shaped = masks::rounded(W, H, m + 0.5, m + 0.5, m + width - 0.5, m + height - 0.5, corner, cancel);
    } else if (outline == "circle") {
        shaped = masks::disc(W, H, W / 2.0, H / 2.0, std::min(width, height) / 2.0 - 1, cancel);
    } else if (outline == "square") {
        const double s = std::min(width, height) / 2.0 - 1;
        shaped = masks::rounded(W, H, W / 2.0 - s, H / 2.0 - s, W / 2.0 + s, H / 2.0 + s, 0, cancel);
    } else {
        // The silhouette, also for outlines these products do not offer.
        shaped = subject;
        // Each step runs only if the one before it succeeded, so an error stays in shaped until
        // the shared check after the branches.
        if (number(v, "weld") > 0) shaped = masks::close(*shaped, W, H, number(v, "weld") / px, cancel);
        if (shaped && number(v, "offset") > 0) shaped = edit::offset(*shaped, W, H, cancel, number(v, "offset") / px);
        if (shaped) shaped = masks::clean(*shaped, W, H, std::max(std::pow(min_feature / px, 2), 8.0), cancel);
    }
    if (!shaped) return fail(shaped.error());
    Mask body = std::move(*shaped);
    // Applies to whichever outline was chosen, and comes before tracing so that the outline, the
    // text placement and the colours see the same body.
    if (is_true(v, "fillHoles")) {
        Result<Mask> filled = masks::fill(body, W, H, cancel);
        if (!filled) return fail(filled.error());
        body = std::move(*filled);
    }

    // Smallest area in square pixels, a little below the limit used for cleaning: minFeature 0.8
    // at px 0.2 gives 16 * 0.6 = 9.6. It never drops under 3.
    const double a_min = std::max(std::pow(min_feature / px, 2) * 0.6, 3.0);
    std::vector<std::uint8_t> work;
    auto trace = [&](const Mask& mask) {
        return contours::shapes_mm(mask, W, H, cancel, px, settings->eps, settings->tension, a_min, work);
    };
    Result<std::vector<contours::Region>> traced = trace(body);
    if (!traced) return fail(traced.error());
    // A body can vanish in tracing; stopping here means the text is never placed by an empty
    // outline.
    if (traced->empty()) return fail(keychain_masks::kEmptyGeometry);
    Result<assembly::Layers> layers = assembly::read_layers(request.layers, true);
    if (!layers) return fail(layers.error());
    // The type is settled here because the value is read with get<bool> when the result is put
    // together.
    if (layers->flip != nullptr && !layers->flip->is_boolean()) return fail(kInvalidLayer);
    Result<Json> text = placed_text(request, v, *traced, settings->tension, font, cancel);
    if (!text) return fail(text.error());
    // The body takes the colour chosen for it ("Màu đế") when that names a palette entry, else the
    // background's, or the picture's commonest one without a background.
    std::size_t base = 0;
    const Json* chosen = layers->base_color;
    if (chosen != nullptr && chosen->is_number_integer() && chosen->get<std::int64_t>() >= 0 &&
        chosen->get<std::int64_t>() < n_palette) {
        base = static_cast<std::size_t>(chosen->get<std::int64_t>());
    } else if (bg >= 0) {
        base = static_cast<std::size_t>(bg);
    } else {
        // The strict comparison keeps the lowest index on a tie: counts 5, 9, 9 choose entry 1.
        for (std::size_t i = 1; i < picture.palette.size(); ++i)
            if (picture.palette[i].n > picture.palette[base].n) base = i;
    }
    Json out{{"values", v},
             {"outline", rings_json(*traced)},
             {"regions", Json::array()},
             {"baseColor", picture.palette[base].hex},
             {"partNames", input::catalog().value("PARTNICE", Json::object())},
             {"bevels", layers->bevels != nullptr ? *layers->bevels : Json::object()},
             {"heights", layers->heights != nullptr ? *layers->heights : Json::object()},
             {"flip", layers->flip != nullptr && layers->flip->get<bool>()},
             {"text", std::move(*text)}};
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
        if (static_cast<std::int64_t>(i) == bg) continue;
        Mask colour(canvas.size());
        bool any = false;
        for (std::size_t p = 0; p < canvas.size(); ++p) {
            // Cutting by both masks keeps a colour inside the shaped body, while parts of the body
            // that no colour covers, such as an offset rim, are left to the base colour.
            colour[p] = canvas[p] == static_cast<std::int64_t>(i) && body[p] && !(*outside)[p];
            any = any || colour[p];
        }
        if (!any) continue;
        Result<std::vector<contours::Region>> regions = trace(colour);
        if (!regions) return fail(regions.error());
        // A colour can have pixels and still trace to nothing. Skipped colours leave gaps, so a
        // region's position in the list is not its palette index, and index is stored beside it.
        if (regions->empty()) continue;
        out["regions"].push_back({{"color", picture.palette[i].hex}, {"index", i}, {"polygons", rings_json(*regions)}});
    }
    return out;
}

}  // namespace maker::products
