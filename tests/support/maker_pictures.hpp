#pragma once
// Pictures for Maker requests.
#include "common/base64.hpp"
#include "common/json.hpp"

#include <string>

namespace testing_support {

// A dark square on white, 32 pixels a side: the smallest picture the Maker traces into a subject,
// as the host does for the products the script makes solids of before any program runs.
inline common::Json square_picture() {
    std::string rgba;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const char v = x >= 8 && x < 24 && y >= 8 && y < 24 ? '\x20' : '\xff';
            rgba += {v, v, v, '\xff'};
        }
    return {{"width", 32u}, {"height", 32u}, {"rgba", common::base64_encode(rgba)}};
}

}  // namespace testing_support
