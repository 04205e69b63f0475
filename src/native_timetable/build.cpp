// The timetable build: checks on the command task, then the job on the blocking pool, which
// answers a repeated request from the cache and otherwise runs the geometry program with the
// board's fonts and the manifold module.
#include "common/sha256.hpp"
#include "fonts/pack.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "native_js/font_input.hpp"
#include "native_timetable/jobs.hpp"
#include "native_timetable/preview.hpp"
#include "native_timetable/request_check.hpp"
#include "native_timetable/script_run.hpp"

#include <set>
#include <span>
#include <vector>

namespace native_timetable {
namespace {

common::Result<std::string> build_job(const common::SharedCell<Cache>& cell, const ScriptSource& script,
                                      const native_image::Connection& connection,
                                      const timetable::input::Request& request, const std::string& scope_key,
                                      const std::string& job_id, const resources::Places& places,
                                      const common::CancelFlag& cancel) {
    if (auto cancelled = check(cancel)) return common::fail(*cancelled);
    auto cache = cell->lock();
    if (cache.poisoned()) return common::fail(kCacheUnavailable);
    if (cache->scope != scope_key) {
        cache->reset();
        cache->scope = scope_key;
    }

    std::string bytes;
    try {
        bytes = timetable::input::to_bytes(request);
    } catch (const common::Json::exception&) {
        return common::fail(kInvalidRequest);
    }
    if (bytes.size() > kMaxRequestBytes) return common::fail(kRequestLimit);
    const std::string key = common::sha256_hex(bytes);

    if (cache->last && cache->last->key == key) {
        cache->last->job_id = job_id;
        return cache->last->message;
    }

    if (!cache->pack) {
        storage::Result<std::string> pack =
            resources::load(places, connection.for_loader(), resources::kFontPackResource, cancel);
        if (const storage::StoreError* error = storage::error_of(pack)) return common::fail(error->message);
        cache->pack.emplace(std::get<std::string>(std::move(pack)));
    }
    if (!cache->session) {
        auto loaded = native_js::jsc::Session::load(script.program, script.limits);
        if (!loaded.ok()) return common::fail(loaded.error());
        cache->session = std::move(loaded.value());
    }

    common::JsonParseResult catalog = common::parse_json_strict(timetable::input::catalog_text());
    if (!catalog.value) return common::fail(kInvalidCatalog);
    common::Result<std::vector<std::string>> names = font_set(request.settings, *catalog.value);
    if (!names) return common::fail(names.error());
    common::Result<HeldFonts> held = read_fonts(std::move(*names), as_bytes(cache->pack->bytes()), script.manifold, script.shaper);
    if (!held) return common::fail(held.error());

    common::Json script_request;
    try {
        script_request = common::Json{{"settings", request.settings}, {"machine", request.machine},
                                      {"stickers", request.stickers}, {"_cacheKey", key}, {"_binary", true}};
    } catch (const common::Json::exception&) {
        return common::fail(kInvalidRequest);
    }
    auto [reply, dropped] = run_cached(cache->session, [&](native_js::jsc::Session& session) {
        return session.build(script_request, held->table, *cancel);
    });
    if (dropped) cache->last.reset();
    if (!reply.ok()) return common::fail(reply.error());
    if (auto cancelled = check(cancel)) return common::fail(*cancelled);

    common::Result<std::string> message = preview_packet(std::move(reply.value()));
    if (!message) return common::fail(message.error());
    // A build whose session was dropped cannot be exported; answering it again from the cache
    // would only lead the page to an export that fails.
    if (!dropped) cache->last = LastBuild{key, job_id, *message};
    return message;
}

}  // namespace

common::Result<std::vector<std::string>> font_set(const common::Json& settings, const common::Json& catalog) {
    const common::Json* fonts = catalog.is_object() && catalog.contains("fonts") ? &catalog["fonts"] : nullptr;
    std::set<std::string> names;
    for (std::string_view path : timetable::input::kFontSettings) {
        const common::Json* value = timetable::input::find(settings, path);
        if (!value || !value->is_string()) return common::fail(kInvalidFont);
        const std::string& name = value->get_ref<const std::string&>();
        if (installed_fonts::is_system_font_id(name)) {
            names.insert(name);
            continue;
        }
        const common::Json* file = nullptr;
        if (fonts && fonts->is_array()) {
            for (const common::Json& entry : *fonts) {
                if (!entry.is_object() || !entry.contains("ma") || entry["ma"] != name) continue;
                file = entry.contains("tep") ? &entry["tep"] : nullptr;
                break;  // the first entry of that code decides
            }
        }
        if (!file || !file->is_string()) return common::fail(kInvalidFont);
        names.insert(file->get<std::string>());
    }
    return std::vector<std::string>(names.begin(), names.end());
}

common::Result<std::string> build(TimetableState& state, const native_image::Connection& connection,
                                  const timetable::input::Request& request, std::string_view project_id,
                                  std::string_view job_id, const resources::Places& places) {
    if (auto refusal = check_request(job_id, request)) return common::fail(*refusal);
    common::Result<std::string> scope_key = scope(connection, project_id);
    if (!scope_key) return common::fail(scope_key.error());
    if (places.data_root.empty()) return common::fail(kNoResourceFolder);
    return Jobs::run_build<std::string>(
        state.slot, job_id,
        [cache = state.cache, script = state.script, connection, request, key = *scope_key,
         id = std::string(job_id), places](const common::CancelFlag& cancel) {
            return build_job(cache, script, connection, request, key, id, places, cancel);
        });
}

}  // namespace native_timetable
