/*
 * Carries out the page's project requests by joining the dialogs, the journal, the project files
 * and the in-memory link between a project id and its path. Opening, saving and checkpointing do
 * their work on the blocking pool, while accepting and recovering run on the calling thread.
 * Opening only stages the chosen path; accepting the same project afterwards lets a later save
 * find that path without a dialog. Journal writes happen under the write lock and the associations
 * have their own lock; where both are held, the write lock comes first.
 */
#include "desktop/project_commands.hpp"

#include "common/utf8.hpp"
#include "desktop/blocking_work.hpp"
#include "desktop/native_state.hpp"
#include "storage/journal.hpp"
#include "storage/project_file.hpp"
#include "storage/validation.hpp"

#include <optional>
#include <string_view>

namespace desktop {
namespace {

using storage::StoreError;
namespace codes = storage::codes;

// The shared answer for a poisoned lock, used for the write lock and the associations alike, so
// the page gets one code and message for both.
StoreError state_unavailable() { return {codes::kWriteFailed, storage::kStateUnavailable}; }

// The result points into `project` and lives only as long as it does. A missing key or a value
// that is not a string throws, so callers pass a project that has already been validated.
const std::string& text_at(const common::Json& project, const char* key) {
    return project.at(key).get_ref<const std::string&>();
}

storage::Result<common::Json> open_project(NativeState& state, DialogProvider& dialogs) {
    std::optional<std::filesystem::path> chosen = dialogs.pick_open(project_filter());
    // Cancelling the dialog is a successful answer of null, not an error.
    if (!chosen) return common::Json(nullptr);
    storage::Result<common::Json> project = storage::read_project(*chosen);
    // A file that cannot be read returns here, before the associations are touched, so a failed
    // open stages nothing.
    if (storage::error_of(project)) return project;
    auto associations = state.associations.lock();
    if (associations.poisoned()) return state_unavailable();
    associations->stage(std::get<common::Json>(project), *chosen);
    return project;
}

// `project` is already normalised. The journal is written before the user's file, so a save
// that fails at the user's file has still kept the revision where recovery finds it.
storage::Result<common::OrderedJson> save_project(NativeState& state, DialogProvider& dialogs,
                                                  const common::Json& project, bool save_as) {
    const std::string& id = text_at(project, "id");
    std::optional<std::filesystem::path> target;
    // With `save_as` set, `target` stays empty and the dialog below opens even for a project whose
    // file is known.
    if (!save_as) {
        auto associations = state.associations.lock();  // released before any dialog opens
        if (associations.poisoned()) return state_unavailable();
        target = associations->path(id);
    }
    // Reached for "save as" and for a first save alike, since a project without a known path also
    // leaves `target` empty.
    if (!target) {
        target = dialogs.pick_save(proposed_file_name(text_at(project, "name")), project_filter());
        if (!target) return common::OrderedJson(nullptr);
    }

    // Taken only once the target is settled: a dialog may stay open for minutes, and holding the
    // lock through it would block every checkpoint meanwhile.
    auto write_lock = state.write_lock.lock();
    if (write_lock.poisoned()) return state_unavailable();
    storage::Result<storage::ProjectJournal> journal = storage::ProjectJournal::open(state.root);
    if (const StoreError* error = storage::error_of(journal)) return *error;
    const auto& opened = std::get<storage::ProjectJournal>(journal);
    // A `Status` holds a value only on failure, so each of these tests returns the error and skips
    // the steps after it.
    if (storage::Status failed = opened.checkpoint(project)) return *failed;
    if (storage::Status failed = storage::replace_project(*target, project)) return *failed;
    if (storage::Status failed = opened.record_saved(project, *target))
        storage::report_index_unavailable(failed->message);  // the file is saved; the index only points at it
    {
        auto associations = state.associations.lock();  // inside the write lock, never the other way round
        if (associations.poisoned()) return state_unavailable();
        // Done last, so a save that failed earlier leaves the project linked to its previous file.
        associations->set_saved(id, *target);
    }
    return SaveReceipt{id, project.at("revision").get<std::uint64_t>(), *target}.to_json();
}

// Takes the same write lock as a save, so the two never write to the journal at once. An empty
// `Status` means success and reaches the page as null.
storage::Status checkpoint_project(NativeState& state, const common::Json& project) {
    auto write_lock = state.write_lock.lock();
    if (write_lock.poisoned()) return state_unavailable();
    storage::Result<storage::ProjectJournal> journal = storage::ProjectJournal::open(state.root);
    if (const StoreError* error = storage::error_of(journal)) return *error;
    return std::get<storage::ProjectJournal>(journal).checkpoint(project);
}

}  // namespace

common::OrderedJson SaveReceipt::to_json() const {
    common::OrderedJson receipt = common::OrderedJson::object();
    receipt["projectId"] = project_id;
    receipt["revision"] = revision;
    // A path is raw bytes on Linux and need not be UTF-8, which JSON text must be, hence the lossy
    // conversion. The receipt is for display or reference; the exact path stays in the
    // associations.
    receipt["path"] = common::lossy_utf8(path.string());
    return receipt;
}

FileFilter project_filter() { return {"Dự án Varnok", {storage::kProjectExtension}}; }

// "a/b: c" becomes "a_b_ c.kvrproj". Replacing byte by byte cannot damage accented letters,
// because the refused characters are ASCII and no byte of a multi-byte UTF-8 sequence is.
std::string proposed_file_name(const std::string& project_name) {
    constexpr std::string_view kRefused = "/\\*:?\"<>|";
    std::string name = project_name;
    for (char& c : name)
        if (kRefused.find(c) != std::string_view::npos) c = '_';
    return name + "." + storage::kProjectExtension;
}

Reply open_project_command(CommandContext& context) {
    auto state = context.state<NativeState>();
    DialogProvider& dialogs = context.dialogs();
    // The lambda borrows `state` and `dialogs` from this frame, which works because the finished
    // result is needed here to build the reply.
    return json_answer(on_blocking_pool<common::Json>([&] { return open_project(*state, dialogs); }, codes::kReadFailed));
}

Reply accept_open_project_command(CommandContext& context) {
    common::Json project = context.args().required<common::Json>("project");
    // The project comes back from the page, so it is validated again, and the normalised copy
    // rather than the page's own is what gets accepted.
    storage::Result<common::Json> normalised = storage::validation::validate_project(project);
    if (const StoreError* error = storage::error_of(normalised)) return record_rejection(*error);
    auto state = context.state<NativeState>();
    auto associations = state->associations.lock();
    if (associations.poisoned()) return record_rejection(state_unavailable());
    if (storage::Status refused = associations->accept(std::get<common::Json>(normalised)))
        return record_rejection(*refused);
    return json_null();
}

Reply save_project_command(CommandContext& context) {
    common::Json project = context.args().required<common::Json>("project");
    bool save_as = context.args().required<bool>("saveAs");
    // An invalid project is refused before any dialog opens.
    storage::Result<common::Json> normalised = storage::validation::validate_project(project);
    if (const StoreError* error = storage::error_of(normalised)) return record_rejection(*error);
    auto state = context.state<NativeState>();
    DialogProvider& dialogs = context.dialogs();
    // A reference into `normalised`, which must therefore stay alive until the pool work is done.
    const common::Json& checked = std::get<common::Json>(normalised);
    return json_answer(on_blocking_pool<common::OrderedJson>(
        [&] { return save_project(*state, dialogs, checked, save_as); }, codes::kWriteFailed));
}

Reply checkpoint_project_command(CommandContext& context) {
    common::Json project = context.args().required<common::Json>("project");
    auto state = context.state<NativeState>();
    return json_answer(on_blocking_pool<common::Json>([&] { return as_null(checkpoint_project(*state, project)); },
                                                      codes::kWriteFailed));
}

Reply recover_projects_command(CommandContext& context) {
    auto state = context.state<NativeState>();
    storage::Result<storage::ProjectJournal> journal = storage::ProjectJournal::open(state->root);
    if (const StoreError* error = storage::error_of(journal)) return record_rejection(*error);
    auto projects = std::get<storage::ProjectJournal>(journal).recover();
    if (const StoreError* error = storage::error_of(projects)) return record_rejection(*error);
    // An empty journal answers [], not null. Projects keep the order in which the journal returned
    // them.
    common::OrderedJson list = common::OrderedJson::array();
    for (const common::Json& project : std::get<std::vector<common::Json>>(projects)) list.push_back(common::OrderedJson(project));
    return list;
}

}  // namespace desktop
