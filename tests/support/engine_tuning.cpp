// The tests run the script engine as the application and varnok-invoke do: tuned before the first
// virtual machine exists (its options are fixed from then on). A static initializer, since the
// tests' main is the test framework's own.
#include "native_js/session.hpp"

namespace {

const bool tuned = (native_js::jsc::tune_engine(), true);

}  // namespace
