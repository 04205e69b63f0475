/*
 * Decides whether a JSON value is a well-formed design record and ties such records to file names.
 * `valid` checks the outer fields and then requires the embedded document to repeat the same id
 * and revision, compared with `same_json`. `file_name` and `key_of_file_name` convert between a
 * key and a name of the form kind-id.json, and `record_matches` tells whether a record's own
 * fields agree with a key.
 */
#include "storage/design_record.hpp"

#include "common/time.hpp"
#include "common/uuid.hpp"

#include <array>
#include <cstdint>

namespace storage::designs {
namespace {

// No kind may contain a hyphen, because `key_of_file_name` splits at the first one.
constexpr std::array<std::string_view, 3> kKinds = {"maker", "text", "manufacturing"};
constexpr std::string_view kExtension = ".json";

const common::Json& member(const common::Json& object, const char* key) {
    // Static, so that the reference returned for a missing key outlives the call; the null then
    // fails the callers' type checks.
    static const common::Json kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

bool is_integer(const common::Json& v) { return v.is_number_integer(); }  // signed or unsigned

bool is_non_negative_integer(const common::Json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

bool is_string_where(const common::Json& v, bool (*rule)(std::string_view)) {
    return v.is_string() && rule(v.get_ref<const std::string&>());
}

bool is_uuid_36(std::string_view text) { return common::uuid::is_hyphenated(text); }

bool is_date_time(std::string_view text) { return common::time::is_rfc3339_date_time(text); }

// Counts bytes, not characters, and lets an empty name through.
bool is_name(std::string_view text) { return text.size() <= kMaxNameBytes; }

}  // namespace

bool is_kind(std::string_view kind) {
    for (std::string_view known : kKinds)
        if (kind == known) return true;
    return false;
}

bool same_json(const common::Json& a, const common::Json& b) {
    if (a.is_number() && b.is_number()) {
        // An integer never equals a float here: 50 and 50.0 differ, unlike in
        // `associations::same_json`.
        if (is_integer(a) != is_integer(b)) return false;
        if (!is_integer(a)) return a.get<double>() == b.get<double>();
        // The reader keeps non-negative integers unsigned, values built in code may be signed.
        if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        if (!a.is_number_unsigned() && !b.is_number_unsigned()) return a.get<std::int64_t>() == b.get<std::int64_t>();
        const common::Json& u = a.is_number_unsigned() ? a : b;
        const common::Json& s = a.is_number_unsigned() ? b : a;
        // The sign is tested before the cast, which would turn -1 into 2^64 - 1.
        return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !same_json(*it, *other)) return false;
        }
        return true;
    }
    return a == b;
}

Status valid(const common::Json& record) {
    const StoreError invalid{codes::kInvalidDesign, kInvalidRecord};
    if (!record.is_object()) return invalid;
    const common::Json& kind = member(record, "kind");
    const common::Json& id = member(record, "id");
    const common::Json& revision = member(record, "revision");
    const common::Json& document = member(record, "document");
    if (!is_string_where(kind, is_kind) || !is_string_where(id, is_uuid_36)) return invalid;
    // Non-negative and within 64 bits: larger integers are read as floating point and fail here.
    if (!is_non_negative_integer(revision)) return invalid;
    if (!is_string_where(member(record, "name"), is_name)) return invalid;
    if (!document.is_object()) return invalid;
    // The outer id and revision have passed their checks by now, so a field missing from the
    // document reads as null and cannot match.
    if (!same_json(member(document, "id"), id) || !same_json(member(document, "revision"), revision)) return invalid;
    const common::Json& schema = member(document, "schemaVersion");
    // The integer test is needed because 1.0 also compares equal to 1 in the JSON library.
    if (!is_integer(schema) || schema != 1) return invalid;
    if (!is_string_where(member(record, "updatedAt"), is_date_time)) return invalid;
    return std::nullopt;
}

common::Json summary(const common::Json& record) {
    common::Json out = common::Json::object();
    // `at` throws on a missing key, so the record must hold all five, as one that passed `valid`
    // does; the document is left out.
    for (const char* key : {"id", "kind", "name", "revision", "updatedAt"}) out[key] = record.at(key);
    return out;
}

bool is_design_key(std::string_view kind, std::string_view id) { return is_kind(kind) && is_uuid_36(id); }

std::string file_name(const DesignKey& key) { return key.kind + "-" + key.id + std::string(kExtension); }

std::optional<DesignKey> key_of_file_name(std::string_view name) {
    // The length test keeps the subtraction from wrapping and also turns away a bare ".json".
    if (name.size() <= kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension)
        return std::nullopt;
    std::string_view stem = name.substr(0, name.size() - kExtension.size());
    // A UUID holds hyphens of its own: the kind ends at the first one.
    std::size_t dash = stem.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view kind = stem.substr(0, dash), id = stem.substr(dash + 1);
    // A name such as "text-notes.json" splits into "text" and "notes" and is refused here, since
    // "notes" is no UUID.
    if (!is_design_key(kind, id)) return std::nullopt;
    return DesignKey{std::string(kind), std::string(id)};
}

bool record_matches(const common::Json& record, const DesignKey& key) {
    const common::Json& kind = member(record, "kind");
    const common::Json& id = member(record, "id");
    // A missing field reads as null and gives no match; the string tests must come first because
    // `get_ref` throws on another type.
    return kind.is_string() && id.is_string() && kind.get_ref<const std::string&>() == key.kind &&
           id.get_ref<const std::string&>() == key.id;
}

}  // namespace storage::designs
