// The parsers of outside input, each as one function of a byte string: the command arguments
// through the real table, project and design files, the journal and the recent index, fonts
// (uploaded, packed and installed), the update manifest and its signature, and the Maker request
// with its picture (read, resolved and, when small, vectorised).
#include "common/json_fault.hpp"
#include "targets.hpp"

#include "common/json.hpp"
#include "desktop/credentials.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/startup.hpp"
#include "desktop/updater/manifest.hpp"
#include "desktop/updater/minisign.hpp"
#include "fonts/outlines.hpp"
#include "fonts/pack.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "installed_fonts/sample_svg.hpp"
#include "maker/input.hpp"
#include "maker/vectorize.hpp"
#include "storage/designs.hpp"
#include "storage/journal.hpp"
#include "storage/project_file.hpp"
#include "storage/recent.hpp"
#include "support/recording_responder.hpp"

#include <fstream>
#include <memory>

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because the driver hands each round a newly emptied work
// folder. An existing file is replaced.
void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A view of the same memory without a copy, so the result must not outlive the bytes behind s.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Keeps the token in memory, so that the credential commands can run thousands of times without
// going to a store outside the process.
class MemoryStore : public desktop::CredentialStore {
public:
    std::optional<std::string> store_token(const std::string& t) override {
        token_ = t;
        return std::nullopt;
    }
    desktop::TokenRead read_token() override { return {true, token_, {}}; }
    std::optional<std::string> remove_token() override {
        token_.reset();
        return std::nullopt;
    }

private:
    // Outlives a single round, since args keeps one static store: a token stored by one input can
    // be read or removed by a later one.
    std::optional<std::string> token_;
};

// Commands left out: they start another program or reach the network.
bool fuzzable(const std::string& name) {
    // Commands are excluded by exact name, so a new command that starts a program or uses the
    // network must be added here before the table is fuzzed with it.
    return name != "open_publisher_website" && name != "build_local_character_product" &&
           name != "list_installed_fonts" && name != "installed_font_sample";
}

// A well-formed project for the recent target, where the index file should be the only odd input.
// It is built on the first call and shared afterwards.
const common::Json& valid_project() {
    static const common::Json project = {
        {"schemaVersion", 1}, {"id", "3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b"}, {"revision", 3}, {"name", "Móc khóa"},
        {"updatedAt", "2024-05-01T08:30:00Z"}, {"unit", "mm"}, {"product", "text-keychain"},
        {"parameters",
         {{"text", "Xin chào"}, {"fontId", "be-vietnam-pro-bold"}, {"widthMm", 50}, {"baseThicknessMm", 3},
          {"textHeightMm", 1.2}, {"baseColor", "#FFFFFF"}, {"textColor", "#1a2b3c"}}}};
    return project;
}

// The first byte picks the command (its top bit: the rest is a raw body instead of JSON text).
void args(const fs::path& root, std::string_view input) {
    // Static because its address is handed over on the next line and has to stay valid after this
    // function returns.
    static MemoryStore store;
    desktop::install_credential_store(&store);
    static std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const desktop::CommandSpec& spec : desktop::command_table())
            if (fuzzable(spec.name)) out.push_back(spec.name);
        return out;
    }();
    if (input.empty()) return;
    // Read as unsigned, so that bytes from 0x80 up do not become negative before the masks below.
    const auto first = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    // States, dialogs and dispatcher are new for each input, so besides the token store no command
    // state set up here carries over between rounds.
    desktop::StateRegistry states;
    desktop::register_states(states, root);
    desktop::ScriptedDialogs dialogs("");
    desktop::Dispatcher dispatcher(desktop::command_table(), states, dialogs);
    desktop::CommandCall call;
    call.webview_label = desktop::kMainLabel;
    // The low seven bits give 0 to 127, wrapped to the number of names. For example, 0x85 picks
    // entry 5 (with more than five names) and, by its top bit, a raw body.
    call.name = names[(first & 0x7F) % names.size()];
    if (first & 0x80) {
        call.args = desktop::RawBody{std::string(input)};
        // The headers are fixed, so in this branch only the command and its body vary.
        call.headers = {{"x-resource-hash", std::string(64, 'a')}, {"x-artifact-name", "YS5zdGw="}};
    } else {
        auto parsed = common::parse_json_strict(input);
        // Text that fails the strict parse is still dispatched, as MalformedJson with its error
        // and key, so the handling of bad arguments is exercised too.
        if (parsed.value) call.args = std::move(*parsed.value);
        else call.args = desktop::MalformedJson{parsed.error, common::json_fault_key(input)};
    }
    // A second owner is kept here because the call, with its own pointer, is moved into the
    // dispatcher.
    auto responder = std::make_shared<testing_support::RecordingResponder>();
    call.responder = responder;
    // When handle accepts the call, the answer is awaited before returning: the dispatcher and
    // states are locals, and the driver deletes root for the next round.
    if (dispatcher.handle(std::move(call))) (void)responder->wait();
}

void project(const fs::path& root, std::string_view input) {
    // The name is built like that of a stored project, an id and a revision, so the direct read
    // and the journal opened on the same root work from one layout.
    const fs::path file = root / "projects" / "3f2b8c1e-5d4a-4e6f-9a0b-1c2d3e4f5a6b-3.kvrproj";
    write(file, input);
    (void)storage::read_project(file);
    auto journal = storage::ProjectJournal::open(root);
    if (auto* j = std::get_if<storage::ProjectJournal>(&journal)) (void)j->recover();
}

void design(const fs::path& root, std::string_view input) {
    // The id appears in the file name and in the load call; the two must agree or load would look
    // for another file.
    const std::string id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    write(root / "designs" / ("maker-" + id + ".json"), input);
    (void)storage::designs::list(root);
    (void)storage::designs::load(root, "maker", id);
}

void recent(const fs::path& root, std::string_view input) {
    // The input stands as the index database itself, so record has to cope with whatever bytes it
    // finds there.
    write(root / "recent.sqlite", input);
    (void)storage::recent::record(root, valid_project(), "/home/an/a.kvrproj");
}

void font(const fs::path&, std::string_view input) {
    // The flag stays false, so nothing is cut short by cancelling. Results are dropped throughout
    // these targets: refusing an input is fine, and a round fails only by crashing.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    (void)fonts::outlines(as_bytes(input), "Aá@ệ", 10, cancel);
    (void)installed_fonts::metadata(input);
    (void)installed_fonts::sample_document(input);
}

void font_pack(const fs::path&, std::string_view input) {
    // The input is the pack. Only one that yields an entry under this name gets as far as the
    // metadata reader.
    auto entry = fonts::font_from_pack(as_bytes(input), "a.ttf");
    if (entry) (void)installed_fonts::metadata(std::string_view(reinterpret_cast<const char*>(entry->data()), entry->size()));
}

void font_scan(const fs::path& root, std::string_view input) {
    const fs::path folder = root / "fonts";
    write(folder / "broken.ttf", input);
    // The folder is captured by value, so the registry's callback does not depend on the local
    // variable.
    installed_fonts::Registry registry([folder] { return std::vector<fs::path>{folder}; });
    auto found = installed_fonts::discover(registry);
    if (!found) return;
    // The ids come from discovery, so these calls take the path of a listed font instead of
    // stopping at an unknown id.
    for (const installed_fonts::InstalledFont& f : *found) {
        (void)installed_fonts::font_bytes(registry, f.id);
        (void)installed_fonts::font_sample_svg(registry, f.id);
    }
}

void manifest(const fs::path&, std::string_view input) {
    auto release = desktop::updater::parse_manifest(input);
    // Only a manifest that parsed into a Release has a platform entry to look up.
    if (auto* r = std::get_if<desktop::updater::Release>(&release)) (void)desktop::updater::platform_entry(*r, "linux-x86_64");
}

// The signature file of the message "varnok", checked against the seed corpus's own key; the
// key reader gets the same bytes.
void signature(const fs::path&, std::string_view input) {
    static const auto key = desktop::minisign::parse_configured_key("RWTPLxHEZSq1pWS9fpiJ7ctnTip0CdhWtdrkoqIAqPTA/rFfIcNwxVRV");
    (void)desktop::minisign::parse_public_key_file(input);
    // The input is used as the signature while key and message stay constant.
    if (key) (void)desktop::minisign::verify(*key, "varnok", input);
}

// Pictures up to 64 x 64 go on through the vectoriser, so that odd pixels and settings reach the
// quantiser and the tracing too; larger ones would only slow the rounds down.
void maker_request(const fs::path&, std::string_view input) {
    auto request = maker::input::read_request_text(input);
    if (!request) return;
    // All three are computed before any is checked, so a request with bad settings still has its
    // picture decoded.
    auto values = request->resolved_values();
    auto settings = request->settings();
    auto pixels = request->rgba();
    if (!values || !settings || !pixels) return;
    const auto& image = request->image;
    // The limit is on the area, so 1 x 4096 passes as well. The width is widened before
    // multiplying: 65,536 x 65,536 would wrap to 0 in 32 bits and slip under the limit.
    if (std::uint64_t(image.width) * image.height > 64 * 64) return;
    maker::vectorize::Input in;
    // Filled by position, so the order must follow the member order of the vectoriser's settings.
    in.settings = {settings->k, settings->denoise, settings->smooth, settings->minA, settings->eps, settings->tension};
    in.picture = {static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                  std::vector<std::uint8_t>(pixels->begin(), pixels->end())};
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    (void)maker::vectorize::vectorize(in, cancel);
}

}  // namespace

// The names are what the driver's TARGET argument is matched against, and they become part of its
// crash file and work folder names, so they must suit a file name. The list is static because the
// driver keeps a pointer to an element for the whole run.
const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"args", args},         {"project", project},     {"design", design},       {"recent", recent},
        {"font", font},         {"font-pack", font_pack}, {"font-scan", font_scan}, {"manifest", manifest},
        {"signature", signature}, {"maker-request", maker_request},
    };
    return all;
}

}  // namespace fuzz
