// The timetable build: checks on the command task, then the job on the blocking pool, which
// answers a repeated request from the cache and otherwise runs the geometry program with the
// board's fonts and the manifold module.
#include "common/sha256.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "native_timetable/jobs.hpp"
#include "native_timetable/preview.hpp"
#include "native_timetable/request_check.hpp"

#include <set>

namespace native_timetable {
namespace {

common::Result<std::string> build_job(const common::SharedCell<Cache>& cell, const ScriptSource& script,
                                      const native_image::Connection& connection,
                                      const timetable::input::Request& request, const std::string& scope_key,
                                      const std::string& job_id, const resources::Places& places,
                                      const common::CancelFlag& cancel) {
    // Tested before the lock, so a job cancelled early does not wait for the cache.
    if (auto cancelled = check(cancel)) return common::fail(*cancelled);
    auto cache = cell->lock();
    if (cache.poisoned()) return common::fail(kCacheUnavailable);
    // The scope is entered before any lookup, so the cached answer is sought under this connection
    // and design.
    cache->enter(scope_key);

    std::string bytes;
    try {
        bytes = timetable::input::to_bytes(request);
    } catch (const common::Json::exception&) {
        return common::fail(kInvalidRequest);
    }
    if (bytes.size() > kMaxRequestBytes) return common::fail(kRequestLimit);
    // Hashed from the request alone, before the script's own fields are added below, so equal
    // requests get equal keys. The size limit comes first, so an oversized request is never
    // hashed.
    const std::string key = common::sha256_hex(bytes);

    // A repeated request returns here with a copy of the kept message, before the script, catalog
    // or fonts are touched.
    if (const std::string* again = cache->answer_again(key, job_id)) return *again;
    if (auto refusal = cache->load(script, places, connection, cancel)) return common::fail(*refusal);

    common::JsonParseResult catalog = common::parse_json_strict(timetable::input::catalog_text());
    if (!catalog.value) return common::fail(kInvalidCatalog);
    // The fonts stay held in this local until the run that uses their table is over.
    common::Result<HeldFonts> held = cache->fonts(font_set(request.settings, *catalog.value), script);
    if (!held) return common::fail(held.error());

    common::Json script_request;
    try {
        // `_cacheKey` gives the session the name of this build; export_job sends the same key to
        // ask for its file.
        script_request = common::Json{{"settings", request.settings}, {"machine", request.machine},
                                      {"stickers", request.stickers}, {"_cacheKey", key}, {"_binary", true}};
    } catch (const common::Json::exception&) {
        return common::fail(kInvalidRequest);
    }
    auto [reply, dropped] = cache->run([&](native_js::jsc::Session& session) {
        return session.build(script_request, held->table, *cancel);
    });
    if (!reply.ok()) return common::fail(reply.error());
    // The script may finish although a cancel came meanwhile; leaving here keeps that build out of
    // `last`.
    if (auto cancelled = check(cancel)) return common::fail(*cancelled);

    // The reply is moved into the packet and not used again. What is cached and returned is the
    // finished message, so answering again skips this conversion too.
    common::Result<std::string> message = preview_packet(std::move(reply.value()));
    if (!message) return common::fail(message.error());
    // A build whose session was dropped cannot be exported; answering it again from the cache
    // would only lead the page to an export that fails.
    if (!dropped) cache->last = LastBuild{key, job_id, *message};
    return message;
}

}  // namespace

common::Result<std::vector<std::string>> font_set(const common::Json& settings, const common::Json& catalog) {
    // A null here is not yet an error: a board set wholly in system fonts needs no catalog list,
    // and the first library font refuses it.
    const common::Json* fonts = catalog.is_object() && catalog.contains("fonts") ? &catalog["fonts"] : nullptr;
    std::set<std::string> names;
    for (std::string_view path : timetable::input::kFontSettings) {
        const common::Json* value = timetable::input::find(settings, path);
        // Every listed setting must hold a string; one missing font refuses the whole request,
        // with no default put in its place.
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
                // An entry without `tep` leaves `file` null and the search still ends, so the font
                // is refused even if a later entry repeats the code with a file.
                file = entry.contains("tep") ? &entry["tep"] : nullptr;
                break;  // the first entry of that code decides
            }
        }
        if (!file || !file->is_string()) return common::fail(kInvalidFont);
        // The catalog's file name is used whole, with no extension added. Settings that share a
        // font collapse into one name in the set, which also sorts them.
        names.insert(file->get<std::string>());
    }
    return std::vector<std::string>(names.begin(), names.end());
}

common::Result<std::string> build(TimetableState& state, const native_image::Connection& connection,
                                  const timetable::input::Request& request, std::string_view project_id,
                                  std::string_view job_id, const resources::Places& places) {
    // These checks run before the slot is claimed, so a malformed request is answered without
    // competing with a running job.
    if (auto refusal = check_request(job_id, request)) return common::fail(*refusal);
    common::Result<std::string> scope_key = scope(connection, project_id);
    if (!scope_key) return common::fail(scope_key.error());
    if (places.data_root.empty()) return common::fail(kNoResourceFolder);
    // Connection, request, places and identifier are captured by value because the parameters are
    // references and views of the caller's data. The cell is the one exports lock, which is how
    // they find this build.
    return Jobs::run_build<std::string>(
        state.slot, job_id,
        [cache = state.cache, script = state.script, connection, request, key = *scope_key,
         id = std::string(job_id), places](const common::CancelFlag& cancel) {
            return build_job(cache, script, connection, request, key, id, places, cancel);
        });
}

}  // namespace native_timetable
