/*
 * Turns a character request into a built charm or keycap. The command checks the request first,
 * then hands a closure to the job runner, which runs it on the blocking pool and waits. Inside the
 * job the font bytes are found, turned into outlines at the requested size and wiped, and only
 * then does the builder for the product start. One buffer owned by the job holds the font bytes,
 * while the steps pass views into it, so it must outlive them. Errors travel back as result
 * values, and each step stops the job at the first one.
 */
#include "native_keycap/character.hpp"

#include "common/base64.hpp"
#include "common/record_reader.hpp"
#include "charm/charm.hpp"
#include "fonts/outlines.hpp"
#include "fonts/pack.hpp"
#include "installed_fonts/installed_fonts.hpp"
#include "keycap/build.hpp"
#include "native_keycap/parallel.hpp"
#include "resources/loader.hpp"

#include <cmath>
#include <cstring>
#include <span>
#include <string.h>

namespace native_keycap {
namespace {

namespace record = common::record;

// Counts code points, not bytes or visible characters: every byte except a UTF-8 continuation byte
// (10xxxxxx) adds one. A precomposed é (C3 A9) counts as 1, an e followed by a combining accent as
// 2. The text is not validated.
std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// The result owns nothing and is good only while the buffer behind the argument is neither changed
// nor released.
std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

bool ends_with_font_extension(std::string_view font) {
    // Without this check the unsigned subtraction below would wrap for a shorter name and substr
    // would throw.
    if (font.size() < 4) return false;
    std::string tail(font.substr(font.size() - 4));
    // Folds only ASCII letters, so the outcome does not depend on the locale.
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".ttf" || tail == ".otf";
}

// The font bytes of the request, from the first source that applies. `held` keeps the buffer
// (upload, installed file or the font taken from the pack) so that it is wiped whatever happens
// next; the answer is a view into it. Of the pack only the index and the one font are kept: the
// rest passes through the hash check as it is read, and is never held.
fonts::Result<std::span<const std::uint8_t>> resolve_font(const CharacterRequest& request,
                                                          const native_image::Connection& connection,
                                                          const Places& places, const common::CancelFlag& cancel,
                                                          FontBuffer& held) {
    // An upload wins over the font name, which is then not consulted at all.
    if (!request.font_data.empty()) {
        std::optional<std::string> decoded = common::base64_decode_strict(request.font_data);
        if (!decoded) return fonts::fail(kBadUpload);
        held = FontBuffer(std::move(*decoded));
        // The limit on the Base64 text does not replace this check: 1,398,104 characters without
        // padding decode to 1,048,578 bytes, two over the limit.
        if (held.bytes().empty() || held.bytes().size() > kMaxUploadBytes) return fonts::fail(kUploadSize);
        return as_bytes(held.bytes());
    }
    if (installed_fonts::is_system_font_id(request.font)) {
        fonts::Result<std::string> file = installed_fonts::font_bytes(request.font);
        if (!file) return fonts::fail(file.error());
        held = FontBuffer(std::move(*file));
        return as_bytes(held.bytes());
    }
    const std::string entry_name = pack_entry_name(request.font);
    // Has three states, told apart after the load: no value when the chooser never ran, an error
    // when the lookup failed, or the entry found.
    std::optional<fonts::Result<fonts::PackEntry>> entry;
    auto choose = [&](std::span<const std::uint8_t> head, std::uint64_t size) -> resources::Window {
        entry = fonts::find_in_pack(head, size, entry_name);
        // The empty window asks for no font bytes; the lookup's error stays in the outer variable
        // and is reported after the load.
        if (!*entry) return {};
        return {(*entry)->offset, (*entry)->length};
    };
    storage::Result<resources::Portion> pack =
        resources::load_portion({places.data_root, places.resource_dir}, connection.for_loader(),
                                resources::kFontPackResource, cancel, fonts::kPackHeadBytes, choose);
    // A storage error is reported ahead of any lookup error, and the portion may be taken out only
    // once this has passed.
    if (const storage::StoreError* error = storage::error_of(pack)) return fonts::fail(error->message);
    resources::Portion& portion = std::get<resources::Portion>(pack);
    held = std::move(portion.window);
    if (!entry) return fonts::fail(fonts::kInvalidPackMessage);
    if (!*entry) return fonts::fail(entry->error());
    // Comes last because it reads the entry that the two checks above establish. A window of
    // another length than the index states is refused.
    if (held.bytes().size() != (*entry)->length) return fonts::fail(fonts::kInvalidPackMessage);
    return as_bytes(held.bytes());
}

}  // namespace

std::optional<std::string> read_character_request(const common::Json& value, CharacterRequest& out) {
    static const record::Shape shape{"CharacterRequest", 10, ""};
    // Hands the nested value to the charm reader, which fills the member in place. The trailing
    // false marks the two fields that may be absent.
    auto shape_of = [&out](const common::Json& v) -> record::Message { return charm::read_shape(v, out.charm); };
    // In an array the upload sits third, between the font and the size, like in the object.
    return record::read(value, shape,
                        {{"text", record::text(out.text)},
                         {"font", record::text(out.font)},
                         {"fontData", record::text(out.font_data), false},
                         {"size", record::number(out.size)},
                         {"mode", record::text(out.mode)},
                         {"height", record::number(out.height)},
                         {"bed", record::number(out.bed)},
                         {"gap", record::number(out.gap)},
                         {"baseColor", record::text(out.base_color)},
                         {"textColor", record::text(out.text_color)},
                         {"charm", shape_of, false}});
}

// Runs before a job exists, so a refusal here never touches the slot. The font name is held to its
// rules even when an upload will replace it.
bool acceptable(std::string_view product, const CharacterRequest& request) {
    if (product != "charm" && product != "keycap") return false;
    if (scalar_count(request.text) > kMaxTextChars) return false;
    // NaN compares false with both bounds and would slip through them, hence the finiteness test.
    // Both 3 and 40 are accepted.
    if (!std::isfinite(request.size) || request.size < kMinSize || request.size > kMaxSize) return false;
    const std::string_view font = request.font;
    if (font.size() > kMaxFontNameBytes || font.find('/') != font.npos || font.find('\\') != font.npos ||
        font.find("..") != font.npos)
        return false;
    return request.font_data.size() <= kMaxUploadText;
}

// The claim calls the first function once per job and binds the second to the context it made.
ContextMaker solid_contexts() {
    return {[] { return std::make_shared<solid::ExecutionContext>(); },
            [](solid::ExecutionContext& context) { context.cancel(); }};
}

// "Abc" becomes "Abc.ttf", "Abc.TTF" stays as it is, and "Abc.woff" becomes "Abc.woff.ttf".
std::string pack_entry_name(std::string_view font) {
    if (ends_with_font_extension(font)) return std::string(font);
    return std::string(font) + ".ttf";
}

fonts::Result<keycap::Output> character_job(const CharacterRequest& request, std::string_view product,
                                            const native_image::Connection& connection, const Places& places,
                                            const common::CancelFlag& cancel, const Context& context) {
    FontBuffer held;  // wiped when the job leaves, whatever its outcome
    fonts::Result<std::span<const std::uint8_t>> font = resolve_font(request, connection, places, cancel, held);
    if (!font) return fonts::fail(font.error());
    fonts::Result<std::vector<keycap::Glyph>> glyphs = fonts::outlines(*font, request.text, request.size, cancel);
    // The outlines are all the build needs of the font: its buffer goes now rather than after the
    // build, so the two are never held at once.
    held.wipe();
    // Tested after the wipe, so the font is cleared just as early when the outlines fail.
    if (!glyphs) return fonts::fail(glyphs.error());
    if (product == "charm") {
        // The inner braces are filled by position, so their order must follow the members of the
        // settings type.
        charm::Input input{{request.mode, request.height, request.bed, request.gap, request.base_color,
                            request.text_color, request.size, request.charm},
                           std::move(*glyphs)};
        return charm::build(std::move(input), cancel, context, on_blocking_pool());
    }
    // The size reaches a keycap only through the outlines, which were already made with it.
    keycap::Input input{{request.mode, request.height, request.bed, request.gap, request.base_color,
                         request.text_color},
                        std::move(*glyphs)};
    return keycap::build(std::move(input), cancel, on_blocking_pool());
}

fonts::Result<keycap::Output> build_local_character_product(KeycapState& state,
                                                            const native_image::Connection& connection,
                                                            std::string_view product, CharacterRequest request,
                                                            std::string_view job_id, const Places& places) {
    if (!acceptable(product, request)) return fonts::fail(kBadRequest);
    if (places.data_root.empty()) return fonts::fail(kNoResourceFolder);
    // An owned copy, so that the closure carries no view of the caller's characters to the pool
    // thread.
    std::string product_name(product);
    return run(state, job_id,
               [request = std::move(request), product_name, connection, places](
                   const common::CancelFlag& cancel, const Context& context) {
                   return character_job(request, product_name, connection, places, cancel, context);
               },
               solid_contexts());
}

}  // namespace native_keycap
