#pragma once
// The sign-in popup policy: the page may open a window only for "about:blank" and for https
// pages of the sign-in service, without credentials in the address.
#include <string>
#include <string_view>

namespace puter {

// The registrable domain of the sign-in service.
inline constexpr std::string_view kSignInDomain = "puter.com";
inline constexpr const char* kPopupTitle = "Puter — đăng nhập";
inline constexpr const char* kPopupLabelPrefix = "puter-auth-";

// Pure address test, by the WHATWG URL rules for the parts it looks at.
bool popup_allowed(std::string_view address);

// The host of an https address as a WHATWG parser serialises it ("" when the address is not
// https or does not parse). Exposed for tests.
struct ParsedHttps {
    bool ok = false;
    bool has_credentials = false;
    std::string host;
};
ParsedHttps parse_https(std::string_view address);

}  // namespace puter
