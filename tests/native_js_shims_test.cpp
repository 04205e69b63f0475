// The browser globals that the host defines before every program.
#include "native_js/session.hpp"
#include "support/gzip_text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using common::Json;
using native_js::jsc::Session;

// The program evaluates each request entry as an expression and answers the values.
constexpr const char* kEvaluator =
    "globalThis.__kvr_build = r => r.map(e => { try { return (0, eval)(e); } catch (x) { return 'threw ' + x; } });";

// All expressions run in one build of one session, so they share the same globals. The evaluator
// turns a throw into a 'threw ...' string, so a failing expression spoils its own row and not the
// whole build.
TEST(ScriptHostShims, BehaveAsTheProgramsExpect) {
    struct Case {
        const char* expression;
        // Compared after a trip through JSON, where an undefined array element becomes null; that
        // is why console.log is expected to give nullptr. A typed array would come back as an
        // object with index keys, so the encoder row wraps its bytes in Array.from.
        Json want;
    };
    // The last row needs an explicit length because its text starts with NUL: one byte for NUL and
    // two each for U+00FF and U+0080 make 5.
    const std::vector<Case> cases = {
        {"typeof console.log + typeof console.warn + typeof console.error + typeof console.info + typeof console.debug",
         "functionfunctionfunctionfunctionfunction"},
        {"console.log('ignored')", nullptr},
        {"self === globalThis", true},
        {"navigator.userAgent", "Korvane native geometry"},
        {"typeof performance.now()", "number"},
        {"(() => { const a = { x: [1, { y: 2 }] }; const b = structuredClone(a); return b !== a && b.x[1].y === 2; })()",
         true},
        // UTF-8 by code points: 1, 2, 3 and 4 bytes.
        {"Array.from(new TextEncoder().encode('a\\u00e9\\u1ec7\\u{1F600}'))",
         Json::array({97, 195, 169, 225, 187, 135, 240, 159, 152, 128})},
        {"new TextEncoder().encode().length", 0},
        {"new TextEncoder().encode(12).length", 2},
        {"new TextDecoder().decode(new TextEncoder().encode('Đã xong \\u{1F600}'))", "Đã xong 😀"},
        // A view decodes only its own bytes, not the whole buffer.
        {"new TextDecoder('UTF-8').decode(new Uint8Array([120, 195, 169, 121]).subarray(1, 3))", "é"},
        {"new TextDecoder().decode(new Uint8Array([104, 105]).buffer)", "hi"},
        {"new TextDecoder().decode()", ""},
        {"new TextDecoder('latin1').decode(new Uint8Array([233, 255]))", "\u00e9\u00ff"},
        {"new TextDecoder().decode(new Uint8Array(70000).fill(65)).length", 70000},
        {"btoa('')", ""},
        {"btoa('M')", "TQ=="},
        {"btoa('Ma')", "TWE="},
        {"btoa('Man')", "TWFu"},
        {"atob('TWFu')", "Man"},
        {"atob('TWE=')", "Ma"},
        {"atob('T Q\\n=')", "M"},
        {"atob(btoa('\\u0000\\u00ff\\u0080'))", std::string("\0\u00ff\u0080", 5)},
    };
    // Pushed in table order, since answers are matched to their rows by position alone.
    Json request = Json::array();
    for (const auto& c : cases) request.push_back(c.expression);

    auto loaded = Session::load(test_support::gzip_text(kEvaluator));
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const std::atomic<bool> cancel{false};
    auto got = loaded.value()->build(request, {}, cancel);
    ASSERT_TRUE(got.ok()) << got.error();
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(got.value().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got.value()[i], cases[i].want) << cases[i].expression;
}

}  // namespace
