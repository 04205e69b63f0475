#pragma once
// What the timetable and text builders do around one run of their cached script session, and the
// reading of an export reply's bytes, which both do alike with their own codes.
#include "common/json.hpp"
#include "common/result.hpp"
#include "common/wiped_bytes.hpp"
#include "native_js/font_input.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace native_timetable {

// A string's bytes as the byte span the script host and the font reader take.
inline std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

inline constexpr std::size_t kMaxExportBytes = 134'217'728;

// Runs `run(session)`. A failed run drops the session. So does a run that answered but after
// which the host marks the session interrupted (a cancel or the deadline that landed as the run
// finished): such a session refuses every later run, and keeping it would fail the next healthy
// build or export. `dropped` tells the caller to forget its last build with the session.
template <typename Session, typename Run>
auto run_cached(std::unique_ptr<Session>& session, Run&& run) {
    auto answer = run(*session);
    const bool dropped = !answer.ok() || session->interrupted();
    if (dropped) session.reset();
    return std::pair{std::move(answer), dropped};
}

// A JSON number written as an integer (no fraction, no exponent) and not below zero. Replies
// come from the strict reader, which keeps 9.0 and 9e0 as floats.
inline bool non_negative_integer(const common::Json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// The reply's `bytes`: an array of JSON integers from 0 to 255, written without fraction,
// exponent or sign; `invalid` for anything else, `limit` for an array longer than `max_bytes`.
// Read from the reply's JSON text in one streaming pass, without building a document (an 80 MiB
// file as an array of numbers would cost well over a gigabyte as one). Text that is no JSON value, or a reply that names `bytes` twice,
// answers the host's own "NATIVE_JS_OUTPUT_INVALID", as the strict reader of a document would.
common::Result<std::string> export_bytes_text(std::string_view text, const char* invalid, const char* limit,
                                              std::size_t max_bytes);

// The fonts of one build as the job holds them: installed fonts read for this build (wiped when
// the job leaves), pack fonts as views into the cached pack; the table lists them in `names`
// order, then the manifold module as "__manifold.wasm" and the text shaper's module (HarfBuzz)
// as "__harfbuzz.wasm".
struct HeldFonts {
    std::vector<std::string> names;
    std::vector<common::WipedBytes> files;
    std::vector<native_js::FontInput> table;
};

// Each name is a system font id (read through the installed fonts) or a file of `pack`; the first
// failure is answered with that reader's own error.
common::Result<HeldFonts> read_fonts(std::vector<std::string> names, std::span<const std::uint8_t> pack,
                                     std::span<const std::uint8_t> manifold, std::span<const std::uint8_t> shaper);

}  // namespace native_timetable
