#include "storage/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

TEST(StoreError, RejectionFormKeepsCodeBeforeMessage) {
    storage::StoreError error("INVALID_DESIGN", "Mã thiết kế không hợp lệ.");
    EXPECT_EQ(common::dump_compact(error.to_json()),
              R"({"code":"INVALID_DESIGN","message":"Mã thiết kế không hợp lệ."})");
    // The system's own words, not a sentence of ours.
    EXPECT_EQ(storage::system_text(ENOENT), "No such file or directory");
}
