#pragma once
// The Maker stages answer a value or the sentence of their failure ("EMPTY_IMAGE", the cancelled
// message, ...); the build passes that sentence on unchanged.
#include "common/result.hpp"

namespace maker {

inline constexpr const char* kCancelled = "Đã hủy dựng Maker.";

using common::fail;
using common::Failure;
using common::Result;

// For the stages that change their input in place and answer nothing but a possible failure.
struct Done {};

}  // namespace maker
