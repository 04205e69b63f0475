// The Maker build: checks and the slot claim on the command task, then the job on the blocking
// pool, which builds natively what the native assembly covers and hands everything else to the
// Maker geometry script, keeping what an export of the same build needs.
#include "common/base64.hpp"
#include "common/embedded_geometry.hpp"
#include "common/sha256.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"
#include "fonts/pack.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "maker/assembly.hpp"
#include "maker/assembly_values.hpp"
#include "maker/edit.hpp"
#include "maker/pipeline.hpp"
#include "maker/preview_wire.hpp"
#include "maker/script_entry.hpp"
#include "native_js/session.hpp"
#include "native_maker/bridge.hpp"
#include "native_maker/jobs.hpp"
#include "native_maker/output.hpp"
#include "native_maker/preview.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

namespace native_maker {
namespace {

using common::fail;
using common::Json;

std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

bool blank(const Json& value) {
    if (!value.is_string()) return true;
    std::optional<std::string> trimmed = common::text::trim_white_space(value.get_ref<const std::string&>());
    return trimmed && trimmed->empty();
}

const Json* member(const std::optional<Json>& object, const char* name) {
    if (!object || !object->is_object()) return nullptr;
    auto found = object->find(name);
    return found == object->end() ? nullptr : &*found;
}

std::string font_name_of(const maker::input::Request& request) {
    const Json* font = member(request.text, "font");
    return font && font->is_string() ? font->get<std::string>() : std::string(kDefaultFont);
}

common::Result<bool> needs_font(const maker::input::Request& request) {
    if (const Json* s = member(request.text, "s"); s && s->is_string() && !blank(*s)) return true;
    if (request.mode != "charmclick") return false;
    common::Result<Json> values = request.resolved_values();
    if (!values) return fail(values.error());
    auto phim = values->find("ccPhim");
    auto chu = values->find("ccChu");
    return phim != values->end() && *phim == Json(true) && chu != values->end() && chu->is_string() && !blank(*chu);
}

// Whether the script's build makes solids with the solid library: the products it makes itself,
// and the rounded dish walls and bevelled edges it cuts from the core's parts.
bool needs_solids(const maker::input::Request& request) {
    const std::string& mode = request.mode;
    if (maker::products::assembly::script_mode(mode)) return true;
    maker::Result<Json> resolved = request.resolved_values();
    if (!resolved) return false;
    using maker::products::assembly::is_true;
    const Json& v = *resolved;
    if (mode == "keychain" && request.mesh && !request.mesh->is_null() && is_true(v, "impOn")) return true;
    if (is_true(v, "topBevel") || is_true(v, "bevelChu")) return true;
    if (mode == "dia" && maker::products::assembly::dish_rounded(v)) return true;
    if (!request.layers.is_object()) return false;
    const auto bevels = request.layers.find("bevels");
    return bevels != request.layers.end() && bevels->is_object() && !bevels->empty();
}

bool pack_name_allowed(std::string_view name) {
    if (name.empty() || name.size() > 160) return false;
    if (name.find('/') != name.npos || name.find('\\') != name.npos || name.find("..") != name.npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool ends_with_font_extension(std::string_view name) {
    if (name.size() < 4) return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".ttf" || tail == ".otf";
}

struct ResolvedFont {
    std::string name;
    std::optional<common::WipedBytes> bytes;
};

// The pack font under the scope's key: from the cache, else out of a freshly loaded pack, which
// then replaces (and wipes) the cached font. The cache's lock is held for the whole step.
common::Result<common::WipedBytes> pack_font(const common::SharedCell<std::optional<FontEntry>>& cell,
                                             const std::string& scope, const std::string& name,
                                             const native_image::Connection& connection, const Resources& where,
                                             const common::CancelFlag& cancel) {
    if (!where.data_root) return fail(kNoResourceFolder);
    auto cache = cell->lock();
    if (cache.poisoned()) return fail(kFontCacheUnavailable);
    const std::string key = scope + ":" + name;
    if (*cache && (*cache)->key == key) return common::WipedBytes((*cache)->bytes.bytes());

    storage::Result<std::string> loaded = resources::load({*where.data_root, where.resource_dir},
                                                          connection.for_loader(), resources::kFontPackResource,
                                                          cancel, where.service);
    if (const storage::StoreError* error = storage::error_of(loaded)) return fail(error->message);
    const common::WipedBytes pack(std::get<std::string>(std::move(loaded)));
    if (!pack_name_allowed(name)) return fail(kUnsupportedFont);

    const std::string file = ends_with_font_extension(name) ? name : name + ".ttf";
    fonts::Result<fonts::Bytes> found = fonts::font_from_pack(as_bytes(pack.bytes()), file);
    if (!found) found = fonts::font_from_pack(as_bytes(pack.bytes()), name + ".otf");
    if (!found) return fail(found.error());
    const std::string bytes(reinterpret_cast<const char*>(found->data()), found->size());
    *cache = FontEntry{key, common::WipedBytes(bytes)};
    return common::WipedBytes(bytes);
}

common::Result<ResolvedFont> resolve_font(const maker::input::Request& request,
                                          const common::SharedCell<std::optional<FontEntry>>& cell,
                                          const std::string& scope, const native_image::Connection& connection,
                                          const Resources& where, const common::CancelFlag& cancel) {
    ResolvedFont font{font_name_of(request), std::nullopt};
    common::Result<bool> needed = needs_font(request);
    if (!needed) return fail(needed.error());
    if (!*needed) return font;
    if (installed_fonts::is_system_font_id(font.name)) {
        fonts::Result<std::string> file = installed_fonts::font_bytes(font.name);
        if (!file) return fail(file.error());
        font.bytes.emplace(std::move(*file));
        return font;
    }
    common::Result<common::WipedBytes> file = pack_font(cell, scope, font.name, connection, where, cancel);
    if (!file) return fail(file.error());
    font.bytes.emplace(std::move(*file));
    return font;
}

struct Cells {
    common::SharedCell<maker::session::Session> vector_session;
    common::SharedCell<std::optional<FontEntry>> font_cache;
    common::SharedCell<std::optional<ScriptEntry>> script_session;
    common::SharedCell<std::optional<ExportSnapshot>> export_snapshot;
};

struct BuildArgs {
    maker::input::Request request;
    std::string scope;
    native_image::Connection connection;
    std::string job_id;
    std::optional<std::string> known_preview;
    Resources where;
    ScriptSource script;
};

// The picture vectorised (or taken from the cache) and edited; `pixels` is left holding the
// decoded picture the cache keeps.
common::Result<maker::vectorize::Snapshot> edited_picture(const BuildArgs& a, const Cells& cells,
                                                          const common::CancelFlag& cancel,
                                                          maker::session::SharedPixels& pixels) {
    maker::session::SharedSnapshot snapshot;
    {
        auto session = cells.vector_session->lock();
        if (session.poisoned()) return fail(kVectorUnavailable);
        common::Result<maker::vectorize::Settings> settings = maker::pipeline::vectorize_settings(a.request);
        if (!settings) return fail(settings.error());
        auto made = session->snapshot(a.scope, *settings, a.request.image, cancel);
        if (!made) return fail(made.error());
        snapshot = std::move(*made);
        pixels = session->kept_picture()->pixels;
    }
    // Without edits the picture is the snapshot itself, traced under this request's own settings:
    // replaying no edits would trace every colour's outlines again to the same points.
    if (a.request.edits.is_array() && a.request.edits.empty()) return maker::vectorize::Snapshot(*snapshot);
    return maker::edit::apply_edits(*snapshot, a.request, cancel);
}

// The decoded picture of a build the script makes whole, which hands a large picture to the
// script as its bytes: the cache's kept picture, or decoded and kept there. None for a small
// picture, which travels as text, and for a picture the reader refuses, which the script answers.
maker::session::SharedPixels script_pixels(const BuildArgs& a, const Cells& cells) {
    if (a.request.image.rgba.size() < kPictureBesideFrom) return nullptr;
    auto session = cells.vector_session->lock();
    if (session.poisoned()) return nullptr;
    common::Result<maker::session::SharedPixels> pixels = session->picture(a.scope, a.request.image);
    return pixels ? *pixels : nullptr;
}

// The preview picture as the answer carries it. A value change that leaves the picture's colours
// alone draws the very pixels of the last build: their Base64 text and hash are then the kept
// ones, and the text is not even copied when the page holds that picture.
Preview preview_of(const BuildArgs& a, const Cells& cells, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t> rgba) {
    const auto encoded = [&](const std::vector<std::uint8_t>& bytes) {
        return common::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    auto session = cells.vector_session->lock();
    if (session.poisoned()) return {width, height, encoded(rgba), std::nullopt};
    std::optional<maker::session::KeptPreview>& kept = session->kept_preview();
    if (!kept || kept->scope_key != a.scope || kept->width != width || kept->height != height || kept->rgba != rgba) {
        kept.reset();
        std::string text = encoded(rgba);
        std::string hash = maker::preview_wire::preview_hash(width, height, text);
        kept = maker::session::KeptPreview{a.scope, width, height, std::move(rgba), std::move(text), std::move(hash)};
    }
    Preview preview{width, height, {}, kept->hash};
    if (a.known_preview != kept->hash) preview.rgba = kept->text;
    return preview;
}

// The native pipeline after the font: the product, the layer colours, the preview and palette.
common::Result<Output> native_result(const BuildArgs& a, const Cells& cells, maker::vectorize::Snapshot& picture,
                                     const std::optional<common::WipedBytes>& font,
                                     const common::CancelFlag& cancel) {
    std::optional<std::span<const std::uint8_t>> font_span;
    if (font) font_span = as_bytes(font->bytes());
    common::Result<maker::pipeline::Built> built = maker::pipeline::finish(a.request, picture, font_span, cancel);
    if (!built) return fail(built.error());
    Output result;
    result.output = std::move(built->product);
    result.preview = preview_of(a, cells, built->width, built->height, std::move(built->rgba));
    result.palette = std::move(built->palette);
    return result;
}

// A rounded dish that asks the script for nothing but its wall's roundings. Its straight parts
// are built here as a straight dish's are, from the picture traced once and kept between builds,
// and the script cuts the wall alone: the core's WebAssembly build of the same request would
// trace the picture again at every change of a rounding, for the same bits.
bool wall_only_dish(const maker::input::Request& request) {
    if (request.mode != "dia" || request.mesh || request.assembly) return false;
    maker::Result<Json> values = request.resolved_values();
    if (!values || !maker::products::assembly::dish_rounded(*values)) return false;
    return maker::products::missing_in_script(request, *values).empty();
}

// The dish record of a native build that leaves the script only the wall to cut, else none.
const Json* dish_cut(const maker::products::Output& product) {
    const Json& cuts = product.script_cuts;
    if (!cuts.is_object() || cuts.size() != 1) return nullptr;
    auto dish = cuts.find("dish");
    if (dish == cuts.end() || !dish->is_object()) return nullptr;
    auto part = dish->find("part");
    if (part == dish->end() || !part->is_number_unsigned() || part->get<std::uint64_t>() >= product.parts.size())
        return nullptr;
    return &*dish;
}

// Millimetres the parts span along each axis, as the script measures its answer.
maker::products::Measurements spans(const std::vector<maker::products::Part>& parts) {
    double lo[3] = {INFINITY, INFINITY, INFINITY};
    double hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const maker::products::Part& p : parts)
        for (std::size_t i = 0; i < p.triangles.size(); ++i) {
            const double v = p.triangles[i];
            lo[i % 3] = std::min(lo[i % 3], v);
            hi[i % 3] = std::max(hi[i % 3], v);
        }
    const auto span = [&](int k) { return hi[k] >= lo[k] ? hi[k] - lo[k] : 0.0; };
    return {span(0), span(1), span(2)};
}

// The natively built dish with the wall the script cut from `dish` in place of the straight one;
// a part the cut leaves empty is left out, as the script leaves it out of its own answer.
common::Result<maker::products::Output> with_wall(maker::products::Output product, const Json& dish,
                                                  std::optional<ScriptEntry>& cell, const common::CancelFlag& cancel) {
    const std::vector<native_js::FontInput> library{{"__manifold.wasm", common::embedded_geometry("__manifold.wasm")}};
    common::Result<Json> answer = private_build(cell, Json{{"operation", "dishWall"}, {"dish", dish}}, library, cancel, nullptr);
    if (!answer) return fail(answer.error());
    if (!answer->is_object() || !answer->contains("triangles")) return fail(kInvalidOutput);
    common::Result<std::vector<float>> wall = maker::products::read_triangles((*answer)["triangles"]);
    if (!wall || wall->size() % 9 != 0) return fail(kInvalidOutput);
    product.parts[dish["part"].get<std::size_t>()].triangles = std::move(*wall);
    std::erase_if(product.parts, [](const maker::products::Part& p) { return p.triangles.empty(); });
    product.measurements = spans(product.parts);
    product.script_cuts = nullptr;
    return product;
}

// The core's answer travels to the script inside the request's text. A picture of very many
// outlines could take that text past the script host's limit; its tracing is then left to the
// script, whose core keeps its answer inside the engine.
bool fits_the_request(const Json& request) {
    try {
        return request.dump().size() <= native_js::jsc::kMaxRequestText;
    } catch (const Json::exception&) {
        return false;
    }
}

common::Result<std::string> build_job(BuildArgs& a, const Cells& cells, const common::CancelFlag& cancel) {
    if (auto cancelled = Jobs::check(cancel)) return fail(*cancelled);
    {
        auto snapshot = cells.export_snapshot->lock();
        if (snapshot.poisoned()) return fail(kSnapshotUnavailable);
        snapshot->reset();
    }
    const bool native = maker::products::supports_rust(a.request);
    // A product the script makes solids of has its picture traced here too, and the script is
    // handed the core's answer instead of the picture.
    const bool traced_here = !native && maker::products::assembly::script_mode(a.request.mode);
    const bool dish_here = !native && !traced_here && wall_only_dish(a.request);
    std::optional<maker::vectorize::Snapshot> picture;
    maker::session::SharedPixels pixels;
    if (native || traced_here || dish_here) {
        common::Result<maker::vectorize::Snapshot> edited = edited_picture(a, cells, cancel, pixels);
        if (!edited) return fail(edited.error());
        picture = std::move(*edited);
    } else {
        pixels = script_pixels(a, cells);
    }
    common::Result<ResolvedFont> font = resolve_font(a.request, cells.font_cache, a.scope, a.connection, a.where, cancel);
    if (!font) return fail(font.error());

    Json request_value;
    try {
        // Nothing after this reads the picture's text from the request but from this record.
        request_value = a.request.take_json();
        request_value["_cacheKey"] = a.job_id;
    } catch (const Json::exception&) {
        return fail(kInvalidRequest);
    }
    std::optional<std::span<const std::uint8_t>> font_span;
    std::vector<native_js::FontInput> font_list;
    if (font->bytes) {
        font_span = as_bytes(font->bytes->bytes());
        font_list.push_back({font->name, *font_span});
    }
    const std::string key = runtime_key(a.scope, font->name, font_span);
    // The script makes solids with the solid library: whole products, the parts the core leaves to it
    // (the rounded dish wall, bevelled edges) and an imported mesh it joins to a keychain.
    if (!native && needs_solids(a.request))
        font_list.push_back({"__manifold.wasm", common::embedded_geometry("__manifold.wasm")});

    std::optional<maker::script_entry::Traced> traced;
    Json script_request;
    if (traced_here) {
        common::Result<maker::script_entry::Traced> made =
            maker::script_entry::traced_for_script(a.request, std::move(*picture), font_span, cancel);
        if (!made) return fail(made.error());
        script_request = Json::object();
        for (const auto& [name, value] : request_value.items())
            if (name != "image") script_request[name] = value;
        script_request["_core"] = std::move(made->answer);
        if (fits_the_request(script_request)) traced = std::move(*made);
    }

    // The dish built here; the script is asked only for its wall. A native build that leaves the
    // script more than the wall (or fails) is built by the script whole, as before.
    std::optional<Output> dish_built;
    if (dish_here) {
        common::Result<maker::pipeline::Built> built =
            maker::pipeline::finish(a.request, *picture, font_span, cancel, maker::products::Road::script);
        if (auto cancelled = Jobs::check(cancel)) return fail(*cancelled);
        if (const Json* cut = built ? dish_cut(built->product) : nullptr) {
            // Its own copy: the record lives in the product, which is handed on.
            const Json dish = *cut;
            common::Result<maker::products::Output> made = [&]() -> common::Result<maker::products::Output> {
                auto cell = cells.script_session->lock();
                if (cell.poisoned()) return fail(kBusy);
                common::Result<bool> loaded = ensure_session(*cell, key, a.script);
                if (!loaded) return fail(loaded.error());
                return with_wall(std::move(built->product), dish, *cell, cancel);
            }();
            if (!made) return fail(made.error());
            Output out;
            out.output = std::move(*made);
            out.preview = preview_of(a, cells, built->width, built->height, std::move(built->rgba));
            out.palette = std::move(built->palette);
            dish_built = std::move(out);
        }
    }

    Output result;
    if (dish_built) {
        result = std::move(*dish_built);
    } else if (native) {
        common::Result<Output> made = native_result(a, cells, *picture, font->bytes, cancel);
        if (!made) return fail(made.error());
        result = std::move(*made);
    } else {
        common::Result<Json> answer = [&]() -> common::Result<Json> {
            auto cell = cells.script_session->lock();
            if (cell.poisoned()) return fail(kBusy);
            common::Result<bool> loaded = ensure_session(*cell, key, a.script);
            if (!loaded) return fail(loaded.error());
            return private_build(*cell, traced ? script_request : request_value, font_list, cancel, pixels);
        }();
        if (!answer) return fail(answer.error());
        // The preview is the traced picture's, which the script was not sent: it is put in once the
        // answer is read.
        if (traced) (*answer)["preview"] = {{"width", traced->width}, {"height", traced->height}, {"rgba", ""}};
        common::Result<Output> read = read_output(*answer);
        if (!read) return fail(kInvalidOutput);
        result = std::move(*read);
        if (traced) result.preview = preview_of(a, cells, traced->width, traced->height, std::move(traced->preview));
    }

    {
        auto snapshot = cells.export_snapshot->lock();
        if (snapshot.poisoned()) return fail(kSnapshotUnavailable);
        ExportSnapshot kept;
        kept.scope = a.scope;
        kept.key = a.job_id;
        kept.font = font->name;
        kept.output = result.output;
        if (font->bytes) kept.font_bytes.emplace(std::string(font->bytes->bytes()));
        kept.request = std::move(request_value);
        kept.pixels = std::move(pixels);
        // The script keeps no product of a dish it cut the wall of: an export rebuilds it there whole.
        kept.scripted = !native && !dish_built;
        *snapshot = std::move(kept);
    }
    return preview_response(result, a.known_preview);
}

}  // namespace

std::string scope_key(const native_image::Connection& connection, std::string_view project_id) {
    std::string_view address = connection.url;
    while (!address.empty() && address.back() == '/') address.remove_suffix(1);
    std::string bytes;
    bytes.reserve(address.size() + 1 + connection.token.size() + project_id.size());
    bytes.append(address).push_back('\0');
    bytes.append(connection.token).append(project_id);
    return common::sha256_hex(bytes);
}

common::Result<std::string> build(MakerState& state, const native_image::Connection& connection,
                                  maker::input::Request request, std::string_view project_id,
                                  std::string_view job_id, std::optional<std::string> known_preview,
                                  const Resources& where) {
    if (!common::uuid::parse(job_id) || !common::uuid::parse(project_id)) return fail(kBadIds);
    BuildArgs args{std::move(request), scope_key(connection, project_id), connection, std::string(job_id),
                   std::move(known_preview), where, state.script};
    Cells cells{state.vector_session, state.font_cache, state.script_session, state.export_snapshot};
    return Jobs::run_build<std::string>(
        state.active_job, job_id,
        [args = std::move(args), cells](const common::CancelFlag& cancel) mutable {
            return build_job(args, cells, cancel);
        });
}

}  // namespace native_maker
