/*
 * Keeps two maps keyed by project id: `stage` records a file waiting to be accepted, and `accept`
 * moves its path to the saved map once `same_json` finds the given project equal to the staged
 * one. `set_saved` writes to the saved map directly, and `path` reads only that map, so staging
 * alone does not change its answer. The comparison treats 50 and 50.0 as equal at every depth.
 */
#include "storage/associations.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace storage::associations {
namespace {

// An integer and a double are equal when the double is that integer exactly; converting the
// integer to double instead would call 2^53 + 1 equal to 2^53.
template <typename Int>
bool integer_equals_double(Int n, double d) {
    if (!std::isfinite(d) || d != std::trunc(d)) return false;
    // For int64_t the maximum 2^63 - 1 rounds up to 2^63 as a double, and adding 1.0 leaves it
    // there; for uint64_t the limit is 2^64.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;  // a power of two
    // Casting a double outside the integer's range is undefined, so both bounds are tested before
    // the cast; the minimum is exact as a double and is allowed.
    if (d >= kLimit || d < static_cast<double>(std::numeric_limits<Int>::min())) return false;
    return static_cast<Int>(d) == n;
}

bool same_number(const common::Json& a, const common::Json& b) {
    if (a.is_number_float() && b.is_number_float()) return a.get<double>() == b.get<double>();
    if (a.is_number_float() || b.is_number_float()) {
        const common::Json& integer = a.is_number_float() ? b : a;
        double d = (a.is_number_float() ? a : b).get<double>();
        return integer.is_number_unsigned() ? integer_equals_double(integer.get<std::uint64_t>(), d)
                                            : integer_equals_double(integer.get<std::int64_t>(), d);
    }
    // Two integers: the parser keeps only negatives signed, code may build either kind.
    const bool a_negative = !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
    const bool b_negative = !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
    // Signs are compared first: read as unsigned, -1 would equal 2^64 - 1.
    if (a_negative || b_negative) return a_negative == b_negative && a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

}  // namespace

bool same_json(const common::Json& a, const common::Json& b) {
    if (a.is_number() && b.is_number()) return same_number(a, b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case common::Json::value_t::object: {
            // With equal sizes, finding each key of `a` in `b` proves that `b` has no extra key.
            if (a.size() != b.size()) return false;
            for (auto it = a.begin(); it != a.end(); ++it) {
                auto other = b.find(it.key());
                if (other == b.end() || !same_json(*it, *other)) return false;
            }
            return true;
        }
        case common::Json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!same_json(a[i], b[i])) return false;
            return true;
        }
        default: return a == b;  // null, booleans, strings, binary
    }
}

std::optional<std::filesystem::path> FileAssociations::path(const std::string& id) const {
    auto it = saved.find(id);
    if (it == saved.end()) return std::nullopt;
    return it->second;
}

void FileAssociations::set_saved(const std::string& id, std::filesystem::path file) { saved[id] = std::move(file); }

void FileAssociations::stage(const common::Json& normalised, std::filesystem::path file) {
    // Throws when the project has no string "id", where `accept` answers an error.
    pending[normalised.at("id").get<std::string>()] = PendingOpen{normalised, std::move(file)};
}

Status FileAssociations::accept(const common::Json& normalised) {
    auto id = normalised.find("id");  // end() for anything but an object
    if (id == normalised.end() || !id->is_string()) return StoreError{codes::kInvalidProject, "Mã dự án không hợp lệ."};
    auto entry = pending.find(id->get<std::string>());
    if (entry == pending.end()) return StoreError{codes::kReadFailed, "Không có file đang chờ mở."};
    if (!same_json(entry->second.project, normalised))
        return StoreError{codes::kInvalidProject, "Dự án đang mở đã thay đổi."};
    // The key and the path are taken from the entry before the erase destroys it.
    saved[entry->first] = std::move(entry->second.path);
    pending.erase(entry);
    return std::nullopt;
}

}  // namespace storage::associations
