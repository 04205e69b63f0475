#pragma once
// Who may call what. A call reaches native code through one of two doors:
//   - a facility operation, named "plugin:<facility>|<operation>" (e.g. "plugin:app|version"),
//     admitted only when the grant table names it for the calling window and a local page;
//   - an own command (every other name), never looked up in the grant table: from a local page it
//     goes on to the command gate, from any other origin it is refused here, before the gate.
// Every grant is the same: local origin only, window "main" exactly. The table is built once from
// constants and never changes.
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace desktop::permissions {

inline constexpr std::string_view kFacilityPrefix = "plugin:";
// Fetching data that a facility streams to the page over a channel (download progress) needs no grant.
inline constexpr std::string_view kChannelFetch = "plugin:channel|fetch";

struct Grant {
    bool local_origin_only = true;
    std::vector<std::string> windows;  // labels, matched exactly
};

class GrantTable {
public:
    using Entries = std::map<std::string, Grant, std::less<>>;  // sorted by name
    GrantTable() = default;
    explicit GrantTable(Entries grants) : grants_(std::move(grants)) {}
    const Grant* find(std::string_view operation) const;
    const Entries& entries() const { return grants_; }

private:
    Entries grants_;
};

// The 97 granted operations of the eleven facilities.
GrantTable built_in_grants();

bool is_facility_operation(std::string_view name);
// True for the origin the shell serves its own page from ("varnok://localhost"), or a URL under it.
bool is_local_origin(std::string_view origin_or_url);

enum class Door { Facility, Gate };
struct Refused {
    std::string text;  // the not-allowed error, naming the operation
};
using Decision = std::variant<Door, Refused>;

// The check, in order: origin, then the grant of a facility operation; own commands from a local
// page go to the gate. The window label is the calling window's.
Decision check(const GrantTable& grants, std::string_view name, std::string_view window_label,
               std::string_view origin);

std::string not_allowed(std::string_view name);
std::string does_not_exist(std::string_view name);

}  // namespace desktop::permissions
