/*
 * Turns one request text and optional font bytes into a heap-held answer: a JSON text plus the
 * buffers it describes. The request is parsed, its mode checked and its controls resolved before
 * any picture work. A script mode then goes through vectorising, edits and finish_picture, while
 * the other accepted modes go through the native pipeline; both routes fill the same Answer. A
 * native caller that already holds an edited snapshot joins the script route at finish_picture.
 * The C accessors return pointers into the handle, so they are used between varnok_maker_build and
 * varnok_maker_free.
 */
#include "maker/script_entry.hpp"

#include "maker/assembly.hpp"
#include "maker/assembly_values.hpp"
#include "maker/picture_mm.hpp"
#include "maker/pipeline.hpp"
#include "maker/edit.hpp"
#include "maker/text.hpp"

#include "common/text.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace {

using common::Json;
using maker::products::assembly::native_mode;
using maker::products::assembly::script_mode;

// Owns what the accessors point into. A failure is told by json alone: built may be empty or
// already filled beside an error text, so json has to be read first.
struct Answer {
    std::string json;
    maker::pipeline::Built built;
};

std::string error_json(const std::string& message) {
    try {
        // dump() throws on text that is not valid UTF-8; the fixed literal below keeps the answer
        // parseable even then.
        return Json{{"error", message}}.dump();
    } catch (const Json::exception&) {
        return R"({"error":"INVALID_MAKER_REQUEST"})";
    }
}

// The product kind neither build makes, named for the person who asked for it.
std::string mode_name(const std::string& mode) {
    // value() returns a temporary whose life this reference extends; `name` below is an iterator
    // into it. A mode without a string entry is shown by its raw key.
    const Json& names = maker::input::catalog().value("MODENAME", Json::object());
    auto name = names.find(mode);
    return "kiểu sản phẩm «" + (name != names.end() && name->is_string() ? name->get<std::string>() : mode) + "»";
}

// The letters of the charm clicker's keycaps, each on its own in the default font at the letter
// size `ccChuCo` (mm), centred on the origin: {size, list: [{name, regions: [{outer, holes}]}]}.
// A letter the font cannot draw is left out; the builder says so and leaves its keycap plain.
Json keycap_letters(const Json& values, std::optional<std::span<const std::uint8_t>> font,
                    const common::CancelFlag& cancel) {
    const auto letters = values.find("ccChu");
    // A null here still becomes a `glyphs` key in the answer. It differs from an object with an
    // empty list, which means the text was read but gave no outline.
    if (!font || letters == values.end() || !letters->is_string()) return nullptr;
    const auto chars = common::text::decode(letters->get_ref<const std::string&>());
    if (!chars) return nullptr;
    const auto size_value = values.find("ccChuCo");
    const double size = size_value != values.end() && size_value->is_number() ? size_value->get<double>() : 12.0;
    Json list = Json::array();
    std::vector<char32_t> done;
    for (char32_t c : *chars) {
        // Each distinct letter is outlined once, in order of first appearance: "AN NA" gives A, N.
        // Blanks and line breaks have no keycap letter.
        if (c == U' ' || c == U'\n' || std::find(done.begin(), done.end(), c) != done.end()) continue;
        done.push_back(c);
        const std::string name = common::text::encode(c);
        const Json options{{"s", name}, {"font", maker::text::kDefaultFont}, {"size", size}};
        maker::Result<maker::text::Text> outline = maker::text::contours(*font, options, cancel);
        // Every failure of the outline ends here, a cancel included, so the list can come out
        // short without an error.
        if (!outline) continue;
        Json regions = Json::array();
        for (const maker::contours::Region& r : outline->regions) {
            Json holes = Json::array();
            for (const maker::contours::Ring& h : r.holes) holes.push_back(maker::products::ring_json(h));
            regions.push_back({{"outer", maker::products::ring_json(r.outer)}, {"holes", std::move(holes)}});
        }
        list.push_back({{"name", name}, {"regions", std::move(regions)}});
    }
    return Json{{"size", size}, {"list", std::move(list)}};
}

// The traced picture of a product the script makes solids of, from the picture as vectorised and
// edited: {picture, palette, preview}, and for the charm clicker the keycaps' letters as `glyphs`.
maker::Result<maker::script_entry::Traced> finish_picture(const maker::input::Request& request, const Json& values,
                                                          maker::vectorize::Snapshot& edited,
                                                          std::optional<std::span<const std::uint8_t>> font,
                                                          const common::CancelFlag& cancel) {
    using common::fail;
    // Recolouring changes the snapshot in place and comes first, because the picture, the preview
    // and the palette are all read from it afterwards and must agree.
    if (auto error = maker::pipeline::apply_layer_colours(request.layers, edited)) return fail(*error);
    maker::Result<Json> picture = maker::products::picture_mm(request, edited, cancel, font);
    if (!picture) return fail(picture.error());
    maker::Result<std::vector<std::uint8_t>> pixels = maker::vectorize::Snapshot::preview(edited, cancel);
    if (!pixels) return fail(pixels.error());
    maker::script_entry::Traced out;
    out.width = edited.width;
    out.height = edited.height;
    out.preview = std::move(*pixels);
    try {
        Json palette = Json::array();
        for (const maker::quantize::Color& c : edited.palette)
            palette.push_back({{"r", c.r}, {"g", c.g}, {"b", c.b}, {"n", c.n}, {"hex", c.hex}});
        out.answer = Json{{"picture", std::move(*picture)},
                          {"palette", std::move(palette)},
                          {"preview", {{"width", out.width}, {"height", out.height}}}};
        // Reads the resolved controls, not the raw request. It sits inside the try, so a Json
        // exception from the letters is also reported as kBadPalette.
        if (request.mode == "charmclick") out.answer["glyphs"] = keycap_letters(values, font, cancel);
    } catch (const Json::exception&) {
        return fail(maker::pipeline::kBadPalette);
    }
    return out;
}

// Runs the stages that traced_for_script expects its caller to have done, vectorising and then
// edits, before the shared finish_picture. The first failure ends the chain and its message is
// passed on unchanged.
maker::Result<maker::script_entry::Traced> picture_answer(const maker::input::Request& request, const Json& values,
                                                          std::optional<std::span<const std::uint8_t>> font,
                                                          const common::CancelFlag& cancel) {
    using common::fail;
    maker::Result<maker::vectorize::Input> in = maker::pipeline::vectorize_input(request);
    if (!in) return fail(in.error());
    maker::Result<maker::vectorize::Snapshot> traced = maker::vectorize::vectorize(*in, cancel);
    if (!traced) return fail(traced.error());
    maker::Result<maker::vectorize::Snapshot> edited = maker::edit::apply_edits(*traced, request, cancel);
    if (!edited) return fail(edited.error());
    return finish_picture(request, values, *edited, font, cancel);
}

// `what` is a noun phrase set into the middle of the sentence: a mode's name or the feature that
// missing_in_script reports.
std::string refusal(const std::string& what) { return "Bộ dựng Maker chưa dựng được " + what + "."; }

// Reports every failure through out.json, so the caller gets no status. `return void(...)` stores
// the error text and leaves in one statement.
void answer(Answer& out, const std::string& request_text, std::optional<std::span<const std::uint8_t>> font) {
    maker::Result<maker::input::Request> request = maker::input::read_request_text(request_text);
    if (!request) return void(out.json = error_json(request.error()));
    // Refused before the controls are resolved, so an unknown mode is named as such and not hidden
    // behind an error about its values.
    if (!script_mode(request->mode) && !native_mode(request->mode))
        return void(out.json = error_json(refusal(mode_name(request->mode))));
    maker::Result<Json> values = request->resolved_values();
    if (!values) return void(out.json = error_json(values.error()));
    // An empty string means that nothing is missing.
    if (const std::string missing = maker::products::missing_in_script(*request, *values); !missing.empty())
        return void(out.json = error_json(refusal(missing)));
    if (script_mode(request->mode)) {
        // The core's own build is never cancelled: the script calls it once and waits.
        const common::CancelFlag never = std::make_shared<std::atomic<bool>>(false);
        maker::Result<maker::script_entry::Traced> traced = picture_answer(*request, *values, font, never);
        if (!traced) return void(out.json = error_json(traced.error()));
        // Only the preview goes into built; its product stays as default-made, since the script
        // makes the solids from the traced picture.
        out.built.width = traced->width;
        out.built.height = traced->height;
        out.built.rgba = std::move(traced->preview);
        try {
            out.json = traced->answer.dump();
        } catch (const Json::exception&) {
            out.json = error_json(maker::pipeline::kBadPalette);
        }
        return;
    }
    const common::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    maker::Result<maker::pipeline::Built> built =
        maker::pipeline::build(*request, font, cancel, maker::products::Road::script);
    if (!built) return void(out.json = error_json(built.error()));
    // Moved into the handle before the JSON is written, so the sizes below describe the very
    // buffers the accessors will serve.
    out.built = std::move(*built);
    try {
        Json parts = Json::array();
        for (const maker::products::Part& p : out.built.product.parts) {
            // `floats` counts array elements, not triangles or bytes: a box of 12 triangles gives
            // 12 x 9 = 108. The part's position in this list is the index for varnok_maker_part,
            // so no part may be skipped or reordered here.
            Json part{{"name", p.name}, {"color", p.color}, {"floats", p.triangles.size()}};
            if (p.role) part["role"] = *p.role;
            parts.push_back(std::move(part));
        }
        Json value{{"palette", out.built.palette},
                         {"preview", {{"width", out.built.width}, {"height", out.built.height}}},
                         {"parts", std::move(parts)},
                         {"measurements", maker::products::measurements_json(out.built.product.measurements)},
                         {"warnings", out.built.product.warnings}};
        // The cuts become top-level keys beside `parts` and `palette`; a cut with one of those
        // names would replace that entry. When script_cuts is not an object, nothing is added.
        if (out.built.product.script_cuts.is_object())
            for (const auto& [key, cut] : out.built.product.script_cuts.items()) value[key] = cut;
        // The script places an imported mesh and the trial assembly by the resolved controls.
        const auto present = [](const std::optional<Json>& field) { return field && !field->is_null(); };
        // A field that holds a JSON null counts as not given.
        if (present(request->mesh) || present(request->assembly)) value["values"] = *values;
        out.json = value.dump();
    } catch (const Json::exception&) {
        out.json = error_json("INVALID_NATIVE_MAKER_OUTPUT");
    }
}

}  // namespace

namespace maker::script_entry {

// The snapshot is taken by value because finish_picture recolours it; a caller that keeps its own
// for later builds passes a copy.
Result<Traced> traced_for_script(const input::Request& request, vectorize::Snapshot edited,
                                 std::optional<std::span<const std::uint8_t>> font,
                                 const common::CancelFlag& cancel) {
    Result<Json> values = request.resolved_values();
    if (!values) return common::fail(values.error());
    if (const std::string missing = products::missing_in_script(request, *values); !missing.empty())
        return common::fail(refusal(missing));
    Result<Traced> traced = finish_picture(request, *values, edited, font, cancel);
    // The keycaps' letters leave out a letter whose outline a cancel stopped; the build stops.
    if (auto stopped = input::check(cancel)) return common::fail(*stopped);
    return traced;
}

}  // namespace maker::script_entry

extern "C" {

void* varnok_maker_build(const char* request, std::size_t request_size, const std::uint8_t* font,
                         std::size_t font_size) {
    // The unique_ptr frees the answer if an exception leaves answer(); release() then passes
    // ownership to the caller. The request is copied by its size and needs no closing zero byte.
    auto out = std::make_unique<Answer>();
    std::optional<std::span<const std::uint8_t>> bytes;
    // Only a null pointer means "no font"; a non-null one with size 0 is passed on as an empty
    // font.
    if (font != nullptr) bytes = std::span(font, font_size);
    answer(*out, std::string(request, request_size), bytes);
    return out.release();
}

// The text stays valid until the handle is freed, as nothing changes an Answer once the build has
// returned.
const char* varnok_maker_json(const void* handle) { return static_cast<const Answer*>(handle)->json.c_str(); }

// The length is not returned here: it is width x height x 4 from `preview` in the JSON. Without a
// preview the pointer may be null.
const std::uint8_t* varnok_maker_preview(const void* handle) {
    return static_cast<const Answer*>(handle)->built.rgba.data();
}

// Null past the last part; the number of floats to read is that part's `floats` in the JSON.
const float* varnok_maker_part(const void* handle, std::size_t index) {
    const auto& parts = static_cast<const Answer*>(handle)->built.product.parts;
    return index < parts.size() ? parts[index].triangles.data() : nullptr;
}

// Ends the life of every pointer the accessors gave for this handle. A null handle does nothing;
// any other must come from varnok_maker_build and be freed once.
void varnok_maker_free(void* handle) { delete static_cast<Answer*>(handle); }
}
