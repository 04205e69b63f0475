#pragma once
// Reads a Maker preview message ("KVRM", header length, JSON header, the parts' floats) back
// into its header and each part's floats.
#include "common/json.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A null header when the message is malformed.
inline std::pair<common::Json, std::vector<std::vector<float>>> read_kvrm(const std::string& m) {
    if (m.size() < 8 || m.compare(0, 4, "KVRM") != 0) return {};
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(m[4 + i])) << (8 * i);
    if (8 + static_cast<std::size_t>(length) > m.size()) return {};
    common::Json header = common::Json::parse(m.substr(8, length));
    std::vector<std::vector<float>> parts;
    std::size_t at = (8 + static_cast<std::size_t>(length) + 3) / 4 * 4;
    for (const common::Json& count : header.at("triangleCounts")) {
        const std::size_t floats = count.get<std::size_t>();
        if (at + 4 * floats > m.size()) return {};
        std::vector<float> part(floats);
        std::memcpy(part.data(), m.data() + at, 4 * floats);
        parts.push_back(std::move(part));
        at += 4 * floats;
    }
    if (at != m.size()) return {};
    return {std::move(header), std::move(parts)};
}

}  // namespace testing_support
