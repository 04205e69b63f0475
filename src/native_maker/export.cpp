// The Maker export, release and cancel. The export makes the file from exactly the previewed
// geometry: a 3MF is written here from the kept parts themselves; for the other formats it
// rebuilds the design in the script when the live session does not hold it and refuses when the
// rebuilt parts differ. The release drops one scope's caches, cell by cell.
#include "common/embedded_geometry.hpp"
#include "common/uuid.hpp"
#include "native_maker/bridge.hpp"
#include "native_maker/jobs.hpp"
#include "native_maker/threemf.hpp"
#include "native_timetable/script_run.hpp"

#include <vector>

namespace native_maker {
namespace {

using common::fail;
using common::Json;

struct ExportCells {
    common::SharedCell<std::optional<ScriptEntry>> script_session;
    common::SharedCell<std::optional<ExportSnapshot>> export_snapshot;
};

common::Result<std::string> export_job(const ExportCells& cells, const ScriptSource& script, const std::string& scope,
                                       const std::string& snapshot_key, const std::string& format,
                                       const common::CancelFlag& cancel) {
    // Held to the end, so that a release or a rebuild cannot change the build being exported.
    auto held = cells.export_snapshot->lock();
    if (held.poisoned()) return fail(kSnapshotUnavailable);
    if (!*held || (*held)->scope != scope || (*held)->key != snapshot_key) return fail(kStale);
    ExportSnapshot& snapshot = **held;

    if (format == "3mf") {
        // The script's writer under the engine's baseline tier took ten times the build for a
        // large plate; the package written here holds the same model and volume table.
        if (std::optional<std::string> stopped = Jobs::check(cancel)) return fail(*stopped);
        common::Result<std::string> written = write_3mf(snapshot.output);
        if (!written) return fail(written.error());
        if (written->size() > kMaxExportBytes) return fail(kExportLimit);
        return written;
    }

    std::optional<std::span<const std::uint8_t>> font_span;
    std::vector<native_js::FontInput> fonts;
    if (snapshot.font_bytes) {
        const std::string& bytes = snapshot.font_bytes->bytes();
        font_span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        fonts.push_back({snapshot.font, *font_span});
    }
    const std::string key = runtime_key(scope, snapshot.font, font_span);

    auto cell = cells.script_session->lock();
    if (cell.poisoned()) return fail(kBusy);
    common::Result<bool> loaded = ensure_session(*cell, key, script);
    if (!loaded) return fail(loaded.error());
    if (*loaded) snapshot.scripted = false;

    if (!snapshot.scripted) {
        // The rebuild may make solids with the solid library (the script's own products, the
        // rounded dish walls, bevels, an imported mesh): the fresh session is handed it as a build
        // is, and only a build that makes solids loads it.
        fonts.push_back({"__manifold.wasm", common::embedded_geometry("__manifold.wasm")});
        common::Result<Json> rebuilt = private_build(*cell, snapshot.request, fonts, cancel, snapshot.pixels);
        if (!rebuilt) return fail(rebuilt.error());
        if (!same_mesh(snapshot.output, *rebuilt)) return fail(kMeshDiffers);
        snapshot.scripted = true;
    }

    const Json request{{"_cacheKey", snapshot_key}, {"format", format}, {"operation", "export"}};
    // The SCAD program's rendered solid is the parts united, which the script makes with the
    // solid library; the other formats are written from the kept triangles alone.
    std::vector<native_js::FontInput> library;
    if (format == "scad") library.push_back({"__manifold.wasm", common::embedded_geometry("__manifold.wasm")});
    common::Result<std::string> reply = private_build_text(*cell, request, library, cancel);
    if (!reply) {
        snapshot.scripted = false;
        return fail(reply.error());
    }
    return native_timetable::export_bytes_text(*reply, kInvalidExport, kExportLimit, kMaxExportBytes);
}

bool in_scope(const std::string& key, const std::string& scope) {
    return key == scope || (key.size() > scope.size() && key.compare(0, scope.size(), scope) == 0 &&
                            key[scope.size()] == ':');
}

}  // namespace

common::Result<std::string> export_file(MakerState& state, const native_image::Connection& connection,
                                        std::string_view project_id, std::string_view job_id,
                                        std::string_view snapshot_key, std::string_view format) {
    if (!common::uuid::parse(project_id) || !common::uuid::parse(job_id) || !common::uuid::parse(snapshot_key) ||
        (format != "3mf" && format != "svg" && format != "scad"))
        return fail(kInvalidExport);
    const std::string scope = scope_key(connection, project_id);
    return Jobs::run_export<std::string>(
        state.active_job, job_id,
        [cells = ExportCells{state.script_session, state.export_snapshot}, script = state.script, scope,
         key = std::string(snapshot_key), format = std::string(format)](const common::CancelFlag& cancel) {
            return export_job(cells, script, scope, key, format, cancel);
        });
}

std::optional<std::string> release(MakerState& state, const native_image::Connection& connection,
                                   std::string_view project_id) {
    if (!common::uuid::parse(project_id)) return std::string(kBadProjectId);
    return Jobs::release(
        scope_key(connection, project_id),
        [vector = state.vector_session, font = state.font_cache, script = state.script_session,
         snapshot = state.export_snapshot](const std::string& scope) -> common::Result<bool> {
            // One cell at a time; a poisoned cache other than the picture's is passed over.
            if (auto held = snapshot->lock(); !held.poisoned() && *held && (*held)->scope == scope) held->reset();
            {
                auto held = vector->lock();
                if (held.poisoned()) return fail(kVectorUnavailable);
                held->release(scope);
            }
            if (auto held = script->lock(); !held.poisoned() && *held && in_scope((*held)->key, scope)) held->reset();
            if (auto held = font->lock(); !held.poisoned() && *held && in_scope((*held)->key, scope) &&
                                          (*held)->key != scope)
                held->reset();
            return true;
        });
}

std::optional<std::string> cancel(MakerState& state, std::string_view job_id) {
    return Jobs::cancel(state.active_job, job_id);
}

}  // namespace native_maker
