/*
 * Runs Maker builds on a script session kept in a cell and compares a rebuilt mesh with the
 * previewed one. A caller holding the cell's lock first has the session loaded under a key made
 * from scope and font, then runs a build on it. Both kinds of build go through one helper, which
 * empties the cell when the session has to be dropped, so a later build must load again first. A
 * large picture leaves the request text beforehand and goes in as a byte entry next to the fonts.
 */
#include "native_maker/bridge.hpp"

#include "common/base64.hpp"
#include "common/sha256.hpp"
#include "native_timetable/script_run.hpp"

#include <cmath>
#include <vector>

namespace native_maker {

std::string runtime_key(std::string_view scope_key, std::string_view font_name,
                        std::optional<std::span<const std::uint8_t>> font_bytes) {
    // Scope "s" with font "A" gives "s:A:" and 64 hex digits. Font bytes that are present but
    // empty still add the name and a hash; only an absent value gives the bare scope key.
    std::string key(scope_key);
    if (!font_bytes) return key;
    const std::string_view bytes(reinterpret_cast<const char*>(font_bytes->data()), font_bytes->size());
    key.append(":").append(font_name).append(":").append(common::sha256_hex(bytes));
    return key;
}

namespace {

// The answer type is taken from the callable, so parsed and text builds share one rule for
// dropping a session.
template <typename Run>
auto run_in_cell(std::optional<ScriptEntry>& cell, Run&& run) -> decltype(run(*cell->session)) {
    using Answer = decltype(run(*cell->session));
    if (!cell || !cell->session) return Answer(common::fail(kRuntimeUnavailable));
    auto [answer, dropped] = native_timetable::run_cached(cell->session, run);
    // Clears the whole entry, key included, so the next key check cannot match a session that is
    // gone.
    if (dropped) cell.reset();
    return answer;
}

}  // namespace

namespace {

// The request's "rgbaBeside" and the byte entry must carry this same name, which is how the two
// are matched.
constexpr const char* kPictureEntry = "__picture.rgba";

struct PictureBeside {
    common::Json request;
    maker::session::SharedPixels pixels;  // the caller's, else the bytes decoded here
    std::string decoded;

    // A view into this object or its shared pixels, so the object must stay in place while the
    // view is used.
    std::span<const std::uint8_t> bytes() const {
        if (pixels) return *pixels;
        return {reinterpret_cast<const std::uint8_t*>(decoded.data()), decoded.size()};
    }
};

// The request with the picture's text left out, copied key by key: a copy of the whole request
// would copy the megabytes of text only to throw them away.
common::Json without_picture_text(const common::Json& request, const common::Json& picture) {
    common::Json out = common::Json::object();
    for (const auto& [key, value] : request.items())
        if (key != "image") out[key] = value;
    common::Json image = common::Json::object();
    for (const auto& [key, value] : picture.items())
        if (key != "rgba") image[key] = value;
    image["rgba"] = "";
    image["rgbaBeside"] = kPictureEntry;
    out["image"] = std::move(image);
    return out;
}

// No value means the request is sent unchanged. The limit counts Base64 characters: 1024 by 768
// pixels of 4 bytes are 3,145,728 bytes, or 4,194,304 characters, and just reach it.
std::optional<PictureBeside> picture_beside(const common::Json& request, const maker::session::SharedPixels& pixels) {
    if (!request.is_object()) return std::nullopt;
    const auto image = request.find("image");
    if (image == request.end() || !image->is_object()) return std::nullopt;
    const auto rgba = image->find("rgba");
    if (rgba == image->end() || !rgba->is_string() || rgba->get_ref<const std::string&>().size() < kPictureBesideFrom)
        return std::nullopt;
    PictureBeside out;
    // The caller's pixels are not compared with the text, so they must belong to this very
    // picture.
    if (pixels && !pixels->empty()) {
        out.pixels = pixels;
    } else {
        // Text that is no Base64 stays where it is, for the core to refuse by its own message.
        std::optional<std::string> bytes = common::base64_decode_strict(rgba->get_ref<const std::string&>());
        if (!bytes || bytes->empty()) return std::nullopt;
        out.decoded = std::move(*bytes);
    }
    out.request = without_picture_text(request, *image);
    return out;
}

}  // namespace

common::Result<common::Json> private_build(std::optional<ScriptEntry>& cell, const common::Json& request,
                                           std::span<const native_js::FontInput> fonts,
                                           const common::CancelFlag& cancel, const maker::session::SharedPixels& pixels) {
    // Lives in this frame until the build returns, because the byte entry added below only points
    // into it.
    std::optional<PictureBeside> beside = picture_beside(request, pixels);
    std::vector<native_js::FontInput> entries(fonts.begin(), fonts.end());
    if (beside) entries.push_back({kPictureEntry, beside->bytes()});
    return run_in_cell(cell, [&](native_js::jsc::Session& session) -> common::Result<common::Json> {
        auto answer = session.build(beside ? beside->request : request, entries, *cancel);
        if (!answer.ok()) return common::fail(answer.error());
        return std::move(answer.value());
    });
}

common::Result<std::string> private_build_text(std::optional<ScriptEntry>& cell, const common::Json& request,
                                               std::span<const native_js::FontInput> fonts,
                                               const common::CancelFlag& cancel) {
    return run_in_cell(cell, [&](native_js::jsc::Session& session) -> common::Result<std::string> {
        auto answer = session.build_text(request, fonts, *cancel);
        if (!answer.ok()) return common::fail(answer.error());
        return std::move(answer.value());
    });
}

common::Result<bool> ensure_session(std::optional<ScriptEntry>& cell, const std::string& key,
                                    const ScriptSource& script) {
    if (cell && cell->session && cell->key == key) return false;
    // Loading comes before the reset, so a failure returns with the old session still usable.
    auto loaded = native_js::jsc::Session::load(script.program, script.limits);
    if (!loaded.ok()) return common::fail(loaded.error());
    cell.reset();  // closes the previous session before the new one takes its place
    cell = ScriptEntry{key, std::move(loaded.value())};
    return true;
}

// Parts are compared by position, so the same parts in another order do not match.
bool same_mesh(const maker::products::Output& previewed, const common::Json& answer) {
    if (!answer.is_object()) return false;
    auto parts = answer.find("parts");
    if (parts == answer.end() || !parts->is_array() || parts->size() != previewed.parts.size()) return false;
    for (std::size_t i = 0; i < previewed.parts.size(); ++i) {
        const maker::products::Part& want = previewed.parts[i];
        const common::Json& got = (*parts)[i];
        if (!got.is_object()) return false;
        auto name = got.find("name");
        auto color = got.find("color");
        if (name == got.end() || !name->is_string() || *name != want.name) return false;
        if (color == got.end() || !color->is_string() || *color != want.color) return false;
        auto role = got.find("role");
        // Without a previewed role, a missing role and a null one count as equal.
        if (!want.role) {
            if (role != got.end() && !role->is_null()) return false;
        } else if (role == got.end() || !role->is_string() || *role != *want.role) {
            return false;
        }
        auto triangles = got.find("triangles");
        if (triangles == got.end()) return false;
        common::Result<std::vector<float>> floats = maker::products::read_triangles(*triangles);
        // Equal lengths keep the index below within both arrays.
        if (!floats || floats->size() != want.triangles.size()) return false;
        for (std::size_t j = 0; j < want.triangles.size(); ++j) {
            const float rounded = (*floats)[j];
            const float expected = want.triangles[j];
            // There is no tolerance. Two equal infinities would pass a plain comparison, so
            // finiteness is tested as well.
            if (!std::isfinite(expected) || !std::isfinite(rounded) || rounded != expected) return false;
        }
    }
    return true;
}

}  // namespace native_maker
