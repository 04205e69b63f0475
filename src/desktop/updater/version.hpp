#pragma once
// Release versions: which of two is newer, and whether a signature's trusted comment names the
// version of the release it came with.
#include "desktop/config.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace desktop::updater {

// Leading "v" characters removed ("v1.2.0" and "vv1.2.0" both give "1.2.0").
std::string_view without_v(std::string_view text);

// A release version as a manifest writes it: a semantic version, optionally after "v".
std::optional<SemVer> parse_release_version(std::string_view text);

// Semantic-version precedence: negative when a < b, 0 when equal, positive when a > b. The build
// part takes no part; a pre-release ranks below its release.
int compare_precedence(const SemVer& a, const SemVer& b);

// The signed-version rule. The comment is split at tab characters and the first field that begins
// with "version:" decides: its value and the release's version, each without leading "v", must be
// the same semantic version, pre-release and build parts included. When either is not a semantic
// version the two texts must be identical as written. No such field: false.
bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view release_version);

}  // namespace desktop::updater
