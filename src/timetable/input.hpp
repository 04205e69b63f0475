#pragma once
// The timetable request as the page sends it with every build, the two built-in documents that
// give it its vocabulary (the catalog: every settings key with its default, and the fonts; the
// rules: ranges and word lists), and the check that decides whether a request may be built.
#include "common/json.hpp"
#include "fonts/result.hpp"
#include "timetable/layout.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace timetable::input {

struct Request {
    common::Json settings;            // judged by validate; any JSON value reads
    std::string machine = "bambu";    // "bambu" or "u1"
    common::Json stickers = nullptr;  // sticker code -> sticker mesh; any JSON value reads
};

// {settings, machine?, stickers?} with no other key, or [settings, machine?, stickers?]. A
// refusal answers the record reader's message; repeated keys never get here (the strict parser
// refuses them).
std::optional<std::string> read_request(const common::Json& value, Request& out);

// The request as the build hands it on: `settings`, `machine`, `stickers` in that order, every
// nested object with its keys in ascending byte order. The bytes are the compact text of the value
// and identify the request (equal requests, equal bytes).
common::OrderedJson to_json(const Request& request);
std::string to_bytes(const Request& request);

// The length of `to_bytes(request)`, counted without writing it or copying the request.
std::size_t written_size(const Request& request);

// The built-in documents, exactly as the page imports them; parsed wherever they are used.
std::string_view catalog_text();
std::string_view rules_text();

// Sticker meshes: a mesh is 1 to 32 parts {color, triangles}, nine finite numbers per triangle,
// each at most 1000 in magnitude; the meshes the placements name carry 20,000 triangles at most.
inline constexpr std::size_t kMaxStickerParts = 32;
inline constexpr double kMaxStickerCoordinate = 1000;
inline constexpr std::size_t kMaxStickerTriangles = 20'000;
// Sticker placements (settings.sticker.ds): at most 20, a code of at most 100 characters, and
// x, y, turn and scale finite and at most 400 in magnitude, the scale above 0.
inline constexpr std::size_t kMaxPlacements = 20;
inline constexpr std::size_t kMaxStickerCode = 100;
inline constexpr double kMaxPlacementValue = 400;

// The five font settings, as dotted paths below `settings`, in the order they are checked.
inline constexpr std::array<std::string_view, 5> kFontSettings{
    "ngay.font", "tieuDe.font", "monHoc.font", "khungTen.the.font", "nhanBuoi.font"};

// The value at a dotted path below `root` ("khungTen.the.font"), or null when a step is missing
// or not an object.
const common::Json* find(const common::Json& root, std::string_view dotted);

// Exactly seven bytes: "#" and six hex digits of either case.
bool color(std::string_view text);

// The board layout of the request, or the first reason it may not be built: a code ("INVALID_FONT"),
// a code with the settings path it concerns ("INVALID_TIMETABLE: settings.bang.day"), or the
// layout's own message. Reads nothing but the request and the built-in documents.
fonts::Result<layout::Layout> validate(const Request& request);

// One settings value against the catalog default at the same place: nothing, or the first error.
std::optional<std::string> recurse(const common::Json& value, const common::Json& def, const std::string& path,
                                   const common::Json& rules);

}  // namespace timetable::input
