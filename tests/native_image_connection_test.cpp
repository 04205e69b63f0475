// The service connection argument: {url, token} exactly, or [url, token].
#include "native_image/connection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::Json;

// Each row goes through read_connection once and must give exactly the listed message, so a change
// of wording there fails here too. When several things are wrong only the first is reported: an
// empty object lacks both fields but answers with `url` alone.
TEST(ConnectionArgument, AcceptsBothFormsAndRefusesEverythingElse) {
    struct Case {
        const char* name;
        Json value;
        std::string error;  // empty: accepted as {"https://x", "t"}
    };
    for (const Case& c : std::vector<Case>{
             {"object", Json{{"url", "https://x"}, {"token", "t"}}, ""},
             {"array", Json::array({"https://x", "t"}), ""},
             {"third key", Json{{"url", "https://x"}, {"token", "t"}, {"extra", 1}},
              "unknown field `extra`, expected `url` or `token`"},
             {"token alone", Json{{"token", "t"}}, "missing field `url`"},
             {"url alone", Json{{"url", "https://x"}}, "missing field `token`"},
             {"empty object", Json::object(), "missing field `url`"},
             {"one element", Json::array({"https://x"}),
              "invalid length 1, expected struct Connection with 2 elements"},
             {"three elements", Json::array({"https://x", "t", "u"}),
              "invalid length 3, expected fewer elements in array"},
             {"number url", Json{{"url", 1}, {"token", "t"}}, "invalid type: integer, expected a string"},
             {"null", Json(nullptr), "invalid type: null, expected struct Connection"},
             {"string", Json("https://x"), "invalid type: string, expected struct Connection"},
         }) {
        // Made anew for each row, so the url and token checked below cannot be left over from an
        // earlier accepted row.
        native_image::Connection out;
        auto error = native_image::read_connection(c.value, out);
        // No error becomes the empty string, which lets one comparison serve accepted and refused
        // rows alike.
        EXPECT_EQ(error.value_or(""), c.error) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(out.url, "https://x") << c.name;
            EXPECT_EQ(out.token, "t") << c.name;
        }
    }
    // Empty strings are present and of the right type, so they are accepted: the reader checks the
    // shape of the argument, not its content.
    native_image::Connection empty;
    EXPECT_FALSE(native_image::read_connection(Json{{"url", ""}, {"token", ""}}, empty));
    EXPECT_EQ(empty.url, "");
}

}  // namespace
