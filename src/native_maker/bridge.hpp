#pragma once
// The Maker's side of the script host: how a session of the Maker geometry script is named, the
// one way the Maker runs it, and the check that a rebuild made exactly the previewed parts.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "maker/products.hpp"
#include "native_js/font_input.hpp"
#include "native_maker/state.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace native_maker {

inline constexpr const char* kRuntimeUnavailable = "NATIVE_JS_RUNTIME_UNAVAILABLE";

// The scope key alone without a font; with one, the scope key, ":", the font name, ":" and the
// hex SHA-256 of its bytes, so that a font replaced under the same name loads a new session.
std::string runtime_key(std::string_view scope_key, std::string_view font_name,
                        std::optional<std::span<const std::uint8_t>> font_bytes);

// The Base64 text of a picture from this size on would take the request over the script host's
// 8 MiB limit once the rest is added; a square picture at the 1280 px processing resolution is
// 8.7 MB of it. Such a picture travels beside the request as its raw bytes, as a byte entry of the
// build, and the script puts it back before the core reads the request.
inline constexpr std::size_t kPictureBesideFrom = 4 * 1024 * 1024;

// Runs one build on the cell's session; the caller holds the cell's lock throughout. Any failure
// (and a session the host marks interrupted) closes the session and empties the cell, so the
// next build or export loads afresh. `pixels`, when given, are the request picture's decoded
// bytes, which a picture sent beside the request then need not be decoded again for.
common::Result<common::Json> private_build(std::optional<ScriptEntry>& cell, const common::Json& request,
                                           std::span<const native_js::FontInput> fonts,
                                           const common::CancelFlag& cancel,
                                           const maker::session::SharedPixels& pixels = nullptr);
// The same, answering the reply's JSON text unparsed (the export's file bytes are streamed).
common::Result<std::string> private_build_text(std::optional<ScriptEntry>& cell, const common::Json& request,
                                               std::span<const native_js::FontInput> fonts,
                                               const common::CancelFlag& cancel);

// Makes sure the cell holds a session under `key`: kept when it already does, else a new one is
// loaded and replaces the old; a failed load is answered and leaves the cell as it was. True
// when a new session was loaded.
common::Result<bool> ensure_session(std::optional<ScriptEntry>& cell, const std::string& key,
                                    const ScriptSource& script);

// True when the answer's parts are the previewed parts: names, colours and roles equal, and
// every coordinate, read as a double and rounded to a float, equal to the previewed float.
bool same_mesh(const maker::products::Output& previewed, const common::Json& answer);

}  // namespace native_maker
