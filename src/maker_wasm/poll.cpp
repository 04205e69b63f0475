// The core's cancel poll in JavaScript: an empty loop is where the engine checks its time limit
// and, once it has run out or the host cancelled, throws the termination through the core.
#include <emscripten.h>

EM_JS(void, varnok_maker_poll, (void), {
    for (var i = 0; i < 1; i += 1) {
    }
});
