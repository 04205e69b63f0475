/*
 * Builds text products by running the geometry script and exports the last one built. build and
 * export_file refuse bad arguments first, then hand a lambda to the shared job slot; the lambda
 * calls build_job or export_job, which keeps the cache locked until it returns. The two meet in
 * cache->last: a finished build leaves its key, job identifier and JSON text there, and an export
 * is checked against the cache before the session is asked for a file, so it needs an earlier
 * build. release works on the cache and cancel on the slot.
 */
#include "native_text/jobs.hpp"

#include "common/sha256.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "text_product/catalog.hpp"

#include <set>

namespace native_text {
namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    // The size test comes first because the subtraction is unsigned: for "a" and ".ttf" it would
    // wrap around and substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One font key's name: its value when a string (even empty), else the key's fallback.
std::string font_name(const common::Json& parameters, const char* key, const char* fallback) {
    auto found = parameters.find(key);
    // An empty string is returned as it stands and font_set then skips it, so an empty `font` asks
    // for no main font while a missing one asks for the default.
    if (found != parameters.end() && found->is_string()) return found->get<std::string>();
    return fallback;
}


// The result's shape the native side relies on: a `parts` array of at most 9,000,000 triangle
// numbers in all (a part without a `triangles` array counts as too many).
std::optional<std::string> check_result(const common::Json& result) {
    if (!result.is_object() || !result.contains("parts") || !result["parts"].is_array()) return kInvalidOutput;
    std::size_t numbers = 0;
    for (const common::Json& part : result["parts"]) {
        const common::Json* triangles =
            part.is_object() && part.contains("triangles") ? &part["triangles"] : nullptr;
        numbers += triangles && triangles->is_array() ? triangles->size() : kMaxTriangleNumbers + 1;
        // Testing inside the loop stops at the first part over the limit and keeps the sum from
        // overflowing, since at most 9,000,000 is carried into the next part. Exactly 9,000,000
        // passes, and so does an empty `parts` array.
        if (numbers > kMaxTriangleNumbers) return kTooManyTriangles;
    }
    return std::nullopt;
}

common::Result<std::string> build_job(const common::SharedCell<Cache>& cell, const ScriptSource& script,
                                       const native_image::Connection& connection,
                                       const text_product::Request& request, const std::string& scope_key,
                                       const std::string& job_id, const resources::Places& places,
                                       const common::CancelFlag& cancel) {
    if (auto cancelled = Jobs::check(cancel)) return common::fail(*cancelled);
    // The lock is held until the function returns, so the session, the fonts and `last` cannot
    // change under a running build.
    auto cache = cell->lock();
    if (cache.poisoned()) return common::fail(kCacheUnavailable);
    cache->enter(scope_key);

    std::string bytes;
    try {
        // Serializing can throw on a value it cannot write; the catch turns that into a refusal
        // instead of letting it leave the job.
        bytes = text_product::to_compact_bytes(request);
    } catch (const common::Json::exception&) {
        return common::fail(text_product::kInvalidRequest);
    }
    if (bytes.size() > kMaxRequestBytes) return common::fail(kRequestLimit);
    // The key depends on the serialized request alone, so equal requests share it. The session
    // builds under this key, and export_job later names the build by it.
    const std::string key = common::sha256_hex(bytes);

    // Asked before the script and fonts are loaded, so a repeated request needs neither. The
    // answer is copied out because the cache keeps its own.
    if (const std::string* again = cache->answer_again(key, job_id)) return *again;
    if (auto refusal = cache->load(script, places, connection, cancel)) return common::fail(*refusal);

    common::JsonParseResult catalog = common::parse_json_strict(text_product::catalog_text());
    if (!catalog.value) return common::fail(kInvalidCatalog);
    // `held` must outlive the run below, which reads its table.
    common::Result<native_timetable::HeldFonts> held =
        cache->fonts(font_set(request.parameters, *catalog.value), script);
    if (!held) return common::fail(held.error());

    auto [result, dropped] = cache->run([&](text_product::TextSession& session) {
        return session.build_cached(request, key, held->table, *cancel);
    });
    if (!result) return common::fail(result.error());
    // A cancel may arrive while the script runs and still let it finish; such a result is neither
    // kept nor sent.
    if (auto cancelled = Jobs::check(cancel)) return common::fail(*cancelled);
    {
        // Read once for its checks; the text itself is what is kept and sent.
        common::JsonParseResult parsed = common::parse_json_strict(*result);
        if (!parsed.value) return common::fail("NATIVE_JS_OUTPUT_INVALID");
        if (auto refusal = check_result(*parsed.value)) return common::fail(*refusal);
    }
    // A result whose session was dropped cannot be exported, so it is not kept as the last build.
    if (!dropped) cache->last = LastBuild{key, job_id, *result};
    // The move comes after the copy into `last`; the other way round, the cache would keep a
    // moved-from string.
    return std::move(*result);
}

common::Result<std::string> export_job(const common::SharedCell<Cache>& cell, const std::string& scope_key,
                                       const std::string& job_id, const std::string& format,
                                       const common::CancelFlag& cancel) {
    if (auto cancelled = Jobs::check(cancel)) return common::fail(*cancelled);
    auto cache = cell->lock();
    if (cache.poisoned()) return common::fail(kCacheUnavailable);
    // Has to precede the run, whose lambda dereferences cache->last.
    if (auto refusal = Jobs::export_refusal(*cache, scope_key, job_id)) return common::fail(*refusal);

    auto [file, dropped] = cache->run([&](text_product::TextSession& session) {
        common::Result<std::string> bytes = session.export_cancel(cache->last->key, format, *cancel);
        if (bytes) {
            // Only an export that succeeded is tested for a late cancel; a failed one keeps its
            // own error.
            if (auto cancelled = Jobs::check(cancel)) return common::Result<std::string>(common::fail(*cancelled));
        }
        return bytes;
    });
    // Failures of the run gain the advice to rebuild, while the refusals above are returned as
    // they are.
    if (!file) return common::fail(file.error() + kRebuildFirst);
    return std::move(*file);
}

// The refusal of a text no product can hold, named by the parameter's label; checked before the
// slot is claimed, so such a build answers at once.
std::optional<std::string> check_text_lengths(const common::Json& parameters) {
    static constexpr std::pair<const char*, const char*> kTexts[] = {{"chu", "Chữ trên móc khóa"},
                                                                     {"chuPhu", "Chữ dòng phụ"}};
    for (const auto& [key, label] : kTexts) {
        auto found = parameters.find(key);
        // A missing or non-string text is not judged here, only passed over.
        if (found == parameters.end() || !found->is_string()) continue;
        const std::string& text = found->get_ref<const std::string&>();
        // A text of more bytes than the limit allows characters in the widest encoding is over it
        // whatever its characters; only shorter ones are composed and counted.
        std::optional<std::size_t> characters;
        // The limit is 4 * 5,000 = 20,000 bytes. A plain ASCII text of 6,000 bytes is below it, so
        // it is counted and refused for its 6,000 characters.
        if (text.size() <= 4 * kMaxTextCharacters) {
            std::optional<std::string> composed = common::text::nfc(text);
            // Composing first makes a letter followed by a combining mark count like its single
            // composed form. If composing fails, the text is counted as given.
            characters = common::text::count(composed ? *composed : text);
        }
        // An empty `characters` means the byte test already found the text too long, so it falls
        // through to the refusal; exactly 5,000 characters pass.
        if (characters && *characters <= kMaxTextCharacters) continue;
        return "\"" + std::string(label) + "\" dài quá " + std::to_string(kMaxTextCharacters) +
               " ký tự, giới hạn của một sản phẩm chữ.";
    }
    return std::nullopt;
}

}  // namespace

common::Result<std::vector<std::string>> font_set(const common::Json& parameters, const common::Json& catalog) {
    std::vector<std::string> wanted;
    auto upload = parameters.find("fontData");
    const bool uploaded = upload != parameters.end() && upload->is_string() && !upload->get_ref<const std::string&>().empty();
    // An uploaded font is read by the script itself; the main font's name then means nothing.
    if (!uploaded) wanted.push_back(font_name(parameters, "font", kDefaultFont));
    // The second line's font is wanted even beside an uploaded main font. Its fallback is empty,
    // so a missing `fontPhu` adds nothing.
    wanted.push_back(font_name(parameters, "fontPhu", ""));

    // The set sorts the names and drops repeats: the same font for both lines gives one entry.
    std::set<std::string> names;
    for (const std::string& name : wanted) {
        if (name.empty()) continue;
        if (installed_fonts::is_system_font_id(name)) {
            names.insert(name);
            continue;
        }
        auto fonts = catalog.is_object() ? catalog.find("fonts") : catalog.end();
        // The catalog's shape is tested only once a library font is wanted, so a request with just
        // system fonts never reaches this refusal.
        if (!catalog.is_object() || fonts == catalog.end() || !fonts->is_array()) return common::fail(kInvalidCatalog);
        bool found = false;
        for (const common::Json& entry : *fonts) {
            if (entry.is_object() && entry.contains("value") && entry["value"] == name) {
                found = true;
                break;
            }
        }
        if (!found) return common::fail(kInvalidFont);
        // "BeVietnamProBold" becomes "BeVietnamProBold.ttf", while a catalog value already ending
        // in ".ttf" or ".otf" is kept whole.
        names.insert(ends_with(name, ".ttf") || ends_with(name, ".otf") ? name : name + ".ttf");
    }
    return std::vector<std::string>(names.begin(), names.end());
}

common::Result<std::string> build(TextState& state, const native_image::Connection& connection,
                                   const text_product::Request& request, std::string_view project_id,
                                   std::string_view job_id, const resources::Places& places) {
    if (!common::uuid::parse(job_id)) return common::fail(kBadJobId);
    // The checks and font lookups that follow search the parameters by key, so they need an
    // object.
    if (!request.parameters.is_object()) return common::fail(text_product::kInvalidRequest);
    if (auto refusal = check_text_lengths(request.parameters)) return common::fail(*refusal);
    common::Result<std::string> scope_key = scope(connection, project_id);
    if (!scope_key) return common::fail(scope_key.error());
    if (places.data_root.empty()) return common::fail(kNoResourceFolder);
    // The lambda captures by value and copies the identifier out of its view, so the job does not
    // lean on the caller's arguments.
    return Jobs::run_build<std::string>(
        state.slot, job_id,
        [cache = state.cache, script = state.script, connection, request, key = *scope_key,
         id = std::string(job_id), places](const common::CancelFlag& cancel) {
            return build_job(cache, script, connection, request, key, id, places, cancel);
        });
}

common::Result<std::string> export_file(TextState& state, const native_image::Connection& connection,
                                        std::string_view project_id, std::string_view job_id, std::string_view format) {
    if (!common::uuid::parse(job_id)) return common::fail(kBadJobId);
    // An unknown format is refused before the slot is asked for, so it cannot disturb a running
    // job.
    if (!text_product::export_format(format)) return common::fail(text_product::kInvalidFormat);
    common::Result<std::string> scope_key = scope(connection, project_id);
    if (!scope_key) return common::fail(scope_key.error());
    return Jobs::run_export<std::string>(
        state.slot, job_id,
        [cache = state.cache, key = *scope_key, id = std::string(job_id), format = std::string(format)](
            const common::CancelFlag& cancel) { return export_job(cache, key, id, format, cancel); });
}

std::optional<std::string> release(TextState& state, const native_image::Connection& connection,
                                   std::string_view project_id) {
    return Jobs::release_cache(state.cache, connection, project_id);
}

std::optional<std::string> cancel(TextState& state, std::string_view job_id) {
    // Needs no cache lock: the running job holds that lock throughout, and a cancel waiting for it
    // could not stop the job.
    return Jobs::cancel(state.slot, job_id);
}

}  // namespace native_text
