#pragma once
// The export commands: saving a file the page exported where the user chooses, and writing
// binary STL from the previewed triangles.
#include "desktop/dialogs.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/native_state.hpp"
#include "storage/error.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr const char* kArtifactNameHeader = "x-artifact-name";
inline constexpr std::size_t kMaxArtifactNameHeaderBytes = 2048;
inline constexpr const char* kSaveFilterName = "File Varnok";

// The save both commands end in: the name checked by the export-name rules, the size bound, then
// on the blocking pool the save dialog (its default name the whole name, one filter holding the
// name's extension as written) and the crash-safe write under the write lock. Answers the saved
// path as text, or nothing when the user cancels. Waits for the pool, so it is called from a
// command task, never from the main thread.
storage::Result<std::optional<std::string>> save_artifact(NativeState& state, DialogProvider& dialogs,
                                                          const std::string& name, std::string_view bytes);

// The checks `save_artifact_binary` makes before the shared save: the name header (visible
// ASCII, strict Base64, UTF-8) and the raw body. Answers the decoded name.
storage::Result<std::string> check_binary_save_request(const std::map<std::string, std::string>& headers,
                                                       const std::string* raw_body);

Reply save_artifact_command(CommandContext& context);         // {name, bytes} -> path | null
Reply save_artifact_binary_command(CommandContext& context);  // raw file + "x-artifact-name" -> path | null
Reply export_local_stl_command(CommandContext& context);      // raw triangles -> raw STL

}  // namespace desktop
