#include "maker/sha256.hpp"

namespace maker::sha256 {

Digest digest(std::string_view bytes) {
    Hasher h;
    h.update(bytes);
    return h.finish();
}

}  // namespace maker::sha256
