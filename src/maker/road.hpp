#pragma once

namespace maker::products {

// Which build runs the assembly: the native one builds only the requests `supports_rust`
// accepts; the geometry script's WebAssembly build of the same core also builds the features
// only the script makes.
enum class Road { native, script };

}  // namespace maker::products
