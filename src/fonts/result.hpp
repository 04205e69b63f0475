#pragma once
// The font services answer a value or the sentence of the first failure; the builders pass that
// sentence on unchanged as their own failure.
#include "common/result.hpp"

namespace fonts {

using common::fail;
using common::Failure;
using common::Result;

}  // namespace fonts
