#include "native_maker/bridge.hpp"

#include "common/sha256.hpp"
#include "native_timetable/script_run.hpp"

#include <cmath>
#include <limits>

namespace native_maker {

std::string runtime_key(std::string_view scope_key, std::string_view font_name,
                        std::optional<std::span<const std::uint8_t>> font_bytes) {
    std::string key(scope_key);
    if (!font_bytes) return key;
    const std::string_view bytes(reinterpret_cast<const char*>(font_bytes->data()), font_bytes->size());
    key.append(":").append(font_name).append(":").append(common::sha256_hex(bytes));
    return key;
}

namespace {

template <typename Run>
auto run_in_cell(std::optional<ScriptEntry>& cell, Run&& run) -> decltype(run(*cell->session)) {
    using Answer = decltype(run(*cell->session));
    if (!cell || !cell->session) return Answer(common::fail(kRuntimeUnavailable));
    auto [answer, dropped] = native_timetable::run_cached(cell->session, run);
    if (dropped) cell.reset();
    return answer;
}

}  // namespace

common::Result<common::Json> private_build(std::optional<ScriptEntry>& cell, const common::Json& request,
                                           std::span<const native_js::FontInput> fonts,
                                           const common::CancelFlag& cancel) {
    return run_in_cell(cell, [&](native_js::jsc::Session& session) -> common::Result<common::Json> {
        auto answer = session.build(request, fonts, *cancel);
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
    auto loaded = native_js::jsc::Session::load(script.program, script.limits);
    if (!loaded.ok()) return common::fail(loaded.error());
    cell.reset();  // closes the previous session before the new one takes its place
    cell = ScriptEntry{key, std::move(loaded.value())};
    return true;
}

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
        if (!want.role) {
            if (role != got.end() && !role->is_null()) return false;
        } else if (role == got.end() || !role->is_string() || *role != *want.role) {
            return false;
        }
        auto triangles = got.find("triangles");
        if (triangles == got.end() || !triangles->is_array() || triangles->size() != want.triangles.size())
            return false;
        for (std::size_t j = 0; j < want.triangles.size(); ++j) {
            const common::Json& value = (*triangles)[j];
            if (!value.is_number()) return false;
            const double wide = value.get<double>();
            if (!std::isfinite(wide) || std::fabs(wide) > std::numeric_limits<float>::max()) return false;
            const float rounded = static_cast<float>(wide);
            const float expected = want.triangles[j];
            if (!std::isfinite(expected) || !std::isfinite(rounded) || rounded != expected) return false;
        }
    }
    return true;
}

}  // namespace native_maker
