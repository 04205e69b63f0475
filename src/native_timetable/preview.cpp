/*
 * Turns the script's build reply into one binary message, refusing it unless its sizes agree with
 * each other. The header's counts are checked and summed first, and that sum then fixes how many
 * bytes the Base64 text must decode to. Only after both match is the header written out and the
 * message laid out around it.
 */
#include "native_timetable/preview.hpp"

#include "common/base64.hpp"
#include "native_timetable/script_run.hpp"

#include <cstdint>
#include <limits>

namespace native_timetable {
namespace {

const common::Json* member(const common::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A count as the format allows it: written as a non-negative integer (9.0 is not), 1 to 9,000,000,
// nine floats per triangle.
bool valid_count(const common::Json& count) {
    if (!native_timetable::non_negative_integer(count)) return false;
    const std::uint64_t n = count.get<std::uint64_t>();
    return n >= 1 && n <= kMaxPreviewFloats && n % 9 == 0;
}

}  // namespace

common::Result<std::string> preview_packet(common::Json reply) {
    common::Json header;  // absent counts as null
    // The header is moved out so that it can be written on its own later; `previewData` stays
    // behind in `reply` and is read from there.
    if (reply.is_object()) {
        auto found = reply.find("previewHeader");
        if (found != reply.end()) header = std::move(*found);
    }
    const common::Json* counts = member(header, "triangleCounts");
    const common::Json* parts = member(header, "parts");
    if (!counts || !counts->is_array()) return common::fail(kInvalidOutput);
    if (!parts || !parts->is_array()) return common::fail(kInvalidOutput);
    // Two empty arrays pass here and leave the sum at 0, so the data must then decode to no bytes.
    if (counts->size() != parts->size()) return common::fail(kInvalidOutput);

    std::uint64_t sum = 0;
    for (const common::Json& count : *counts) {
        if (!valid_count(count)) return common::fail(kInvalidOutput);
        const std::uint64_t n = count.get<std::uint64_t>();
        // Compared by subtraction because `sum + n` could wrap around before the test.
        if (n > std::numeric_limits<std::uint64_t>::max() - sum) return common::fail(kTooManyTriangles);
        sum += n;
    }
    if (sum > kMaxPreviewFloats) return common::fail(kTooManyTriangles);

    const common::Json* data = member(reply, "previewData");
    if (!data || !data->is_string()) return common::fail(kInvalidOutput);
    const std::string& text = data->get_ref<const std::string&>();
    // Bounded before decoding: a reply cannot make the writer allocate beyond the format's size.
    if (text.size() > kMaxPreviewData) return common::fail(kTooManyTriangles);
    std::optional<std::string> floats = common::base64_decode_strict(text);
    // Four bytes per float: one triangle counts 9 and needs 36 bytes. The sum is already bounded,
    // so the product cannot overflow.
    if (!floats || floats->size() != 4 * sum) return common::fail(kInvalidOutput);

    std::string header_text;
    try {
        // The strict handler throws on text that is not valid UTF-8, which becomes an ordinary
        // refusal below.
        header_text = header.dump(-1, ' ', false, common::Json::error_handler_t::strict);
    } catch (const common::Json::exception&) {
        return common::fail(kInvalidOutput);
    }
    if (header_text.size() > kMaxPreviewHeader) return common::fail(kInvalidOutput);

    const std::size_t length = header_text.size();
    // Rounds up to a multiple of four: a header of 10 bytes ends at 18, and (18 + 3) / 4 * 4 gives
    // 20. The zero fill of `message` supplies the two padding bytes.
    const std::size_t start = (8 + length + 3) / 4 * 4;
    std::string message(start, '\0');
    message.replace(0, 4, "KVRT");
    // Written byte by byte, lowest first, whatever the machine's own order; the length excludes
    // the padding.
    for (int i = 0; i < 4; ++i) message[4 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    message.replace(8, length, header_text);
    message.append(*floats);
    return message;
}

}  // namespace native_timetable
