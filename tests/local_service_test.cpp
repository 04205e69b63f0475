// The local stand-in for the maker's service, as a table: each request (method, path, origin,
// token, body) against the status and message it must get, with the CORS grant for the page's
// own origin only. Also where it listens and how the page's policy names the port it chose.
#include "common/json.hpp"
#include "common/sha256.hpp"
#include "desktop/config.hpp"
#include "desktop/local_service.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace ls = desktop::local_service;

// Hands requests to the local service as plain values and inspects the responses, with no
// connection involved. In the fixture tests, ask fills in a request, from the page's origin unless
// told otherwise, and passes it to answer with settings that hold two tokens and a temporary
// runtime folder; header_of and error_of then pick the response apart. The remaining tests cover
// the decisions around those answers: refusing a body from its declared length, choosing a port,
// wording a listen failure, widening the page's policy and making a token.
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";
// Neither hex nor 48 characters long, unlike a token from new_token: a token is accepted for being
// in the settings, not for its shape.
const std::string kRemembered = "remembered-token-from-an-earlier-run";
const std::string kPage = desktop::kAssetOrigin;

const char* kNoJobs =
    "Service trên máy không nhận tác vụ dựng: Varnok dựng mọi sản phẩm ngay trên máy này, không cần gửi đi.";

// Names are compared exactly, including case, and the first match wins. A missing header and an
// empty one both give "", which the CORS test reads as no grant.
std::string header_of(const ls::Response& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "";
}

// Gives "" for a body that is not a strict JSON object or has no error member, so HTML pages, font
// bytes and successful answers all count as having no error.
std::string error_of(const ls::Response& r) {
    auto parsed = common::parse_json_strict(r.body);
    if (!parsed.value || !parsed.value->is_object() || !parsed.value->contains("error")) return "";
    return (*parsed.value)["error"].get<std::string>();
}

class LocalService : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with its own folder and
    // these settings.
    void SetUp() override {
        settings.tokens = {kToken, kRemembered};
        settings.runtime_dir = dir.path();
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a request asks for them.
        std::ofstream(dir.path() / "scad-font.ttf", std::ios::binary) << "font bytes";
        // Present in the folder but not a file the page pins: never served.
        std::ofstream(dir.path() / "secret.txt") << "not for the page";
    }
    // Leaving out the origin means the page's own; passing std::nullopt explicitly makes a request
    // without an Origin header.
    ls::Response ask(std::string method, std::string path, std::optional<std::string> auth = std::nullopt,
                     std::string body = "", std::optional<std::string> origin = kPage) {
        return ls::answer(settings, ls::Request{std::move(method), std::move(path), std::move(origin), std::move(auth),
                                                std::move(body)});
    }
    testing_support::TempDir dir;
    ls::Settings settings;
};

TEST_F(LocalService, AnswersEachPathMethodAndToken) {
    const std::string bearer = "Bearer " + kToken;
    // The expected error is compared for each row, including the empty one, so a success that
    // carried an error message would fail too.
    struct Case {
        const char* what;
        const char* method;
        const char* path;
        std::optional<std::string> auth;
        std::string body;
        int status;
        std::string error;  // empty: no error member expected
    };
    // Several rows fix the order of the checks. A submit without a token gets 401 although its
    // body is valid JSON. The oversized body is all spaces, which is not JSON either, yet it gets
    // 413 and not 400, so size is judged before parsing. In job%2F1 the encoded slash stays inside
    // the id and does not start a new path segment. The 47-character prefix shows that the whole
    // token must match. Files outside the pinned set get the same 404 text as a pinned file that
    // is absent.
    const Case cases[] = {
        {"catalog with the token", "GET", "/v1/catalog", bearer, "", 200, ""},
        {"catalog with a remembered token", "GET", "/v1/catalog", "Bearer " + kRemembered, "", 200, ""},
        {"catalog without a token", "GET", "/v1/catalog", std::nullopt, "", 401,
         "Thiếu token truy cập: kết nối service trong Cài đặt."},
        {"catalog with a wrong token", "GET", "/v1/catalog", "Bearer " + std::string(48, 'x'), "", 401,
         "Token không đúng với service trên máy này: kết nối lại trong Cài đặt."},
        {"a prefix of the token", "GET", "/v1/catalog", "Bearer " + kToken.substr(0, 47), "", 401,
         "Token không đúng với service trên máy này: kết nối lại trong Cài đặt."},
        {"the token without the Bearer word", "GET", "/v1/catalog", kToken, "", 401,
         "Token không đúng với service trên máy này: kết nối lại trong Cài đặt."},
        {"an empty bearer", "GET", "/v1/catalog", "Bearer ", "", 401,
         "Token không đúng với service trên máy này: kết nối lại trong Cài đặt."},
        {"catalog by POST", "POST", "/v1/catalog", bearer, "{}", 405,
         "Service trên máy không nhận phương thức này ở đường dẫn này."},
        {"submit a job", "POST", "/v1/jobs", bearer, R"({"schemaVersion":1,"operation":"maker"})", 501, kNoJobs},
        {"submit without a token", "POST", "/v1/jobs", std::nullopt, "{}", 401,
         "Thiếu token truy cập: kết nối service trong Cài đặt."},
        {"submit that is not JSON", "POST", "/v1/jobs", bearer, "{\"schemaVersion\":", 400,
         "Nội dung yêu cầu không phải JSON hợp lệ."},
        {"submit of a JSON array", "POST", "/v1/jobs", bearer, "[1]", 400, "Nội dung yêu cầu không phải JSON hợp lệ."},
        {"submit by GET", "GET", "/v1/jobs", bearer, "", 405, "Service trên máy không nhận phương thức này ở đường dẫn này."},
        {"poll", "GET", "/v1/jobs/job%2F1", bearer, "", 501, kNoJobs},
        {"cancel", "POST", "/v1/jobs/job-1/cancel", bearer, "{}", 501, kNoJobs},
        {"cancel by GET", "GET", "/v1/jobs/job-1/cancel", bearer, "", 405,
         "Service trên máy không nhận phương thức này ở đường dẫn này."},
        {"mesh", "GET", "/v1/jobs/job-1/mesh", bearer, "", 501, kNoJobs},
        {"artifact", "GET", "/v1/jobs/job-1/artifact", bearer, "", 501, kNoJobs},
        {"poll with a wrong token", "GET", "/v1/jobs/job-1", "Bearer nope", "", 401,
         "Token không đúng với service trên máy này: kết nối lại trong Cài đặt."},
        {"a job path with an empty id", "GET", "/v1/jobs//mesh", bearer, "", 404, "Service trên máy không có đường dẫn này."},
        {"an unknown job-API path", "GET", "/v1/other", bearer, "", 404, "Service trên máy không có đường dẫn này."},
        {"an unknown path", "GET", "/index.html", std::nullopt, "", 404, "Service trên máy không có đường dẫn này."},
        {"the root", "GET", "/", std::nullopt, "", 404, "Service trên máy không có đường dẫn này."},
        {"the policy, without credentials", "GET", "/template-libraries/experience.json", std::nullopt, "", 200, ""},
        {"the policy by POST", "POST", "/template-libraries/experience.json", std::nullopt, "{}", 405,
         "Service trên máy không nhận phương thức này ở đường dẫn này."},
        {"the policy by PUT", "PUT", "/template-libraries/experience.json", std::nullopt, "{}", 405,
         "Service trên máy không nhận phương thức này ở đường dẫn này."},
        {"a template pack", "GET", "/template-libraries/v4/maker.json", std::nullopt, "", 404,
         "Service trên máy không có tài nguyên mẫu này."},
        {"a generator runtime", "GET", "/template-runtime/vexlor/runtime.js", std::nullopt, "", 404,
         "Service trên máy không có tài nguyên mẫu này."},
        {"a pinned runtime file", "GET", "/template-runtime/scad-font.ttf", std::nullopt, "", 200, ""},
        {"a pinned runtime file not built", "GET", "/template-runtime/scad-20261008.wasm", std::nullopt, "", 404,
         "Service trên máy không có tài nguyên mẫu này."},
        {"another file of the folder", "GET", "/template-runtime/secret.txt", std::nullopt, "", 404,
         "Service trên máy không có tài nguyên mẫu này."},
        {"a way out of the folder", "GET", "/template-runtime/../scad-font.ttf", std::nullopt, "", 404,
         "Service trên máy không có tài nguyên mẫu này."},
        {"an encoded way out", "GET", "/template-runtime/%2e%2e%2fscad-font.ttf", std::nullopt, "", 404,
         "Service trên máy không có tài nguyên mẫu này."},
        {"the sign-in frame", "GET", "/v1/puter-frame", std::nullopt, "", 501, ""},
        {"a body over the limit", "POST", "/v1/jobs", bearer, std::string(ls::kBodyLimit + 1, ' '), 413,
         "Yêu cầu vượt giới hạn 1 MiB của service trên máy."},
        {"DELETE on a job", "DELETE", "/v1/jobs/job-1", bearer, "", 405,
         "Service trên máy không nhận phương thức này ở đường dẫn này."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ls::Response r = ask(c.method, c.path, c.auth, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(error_of(r), c.error) << r.body;
        // Errors need the grant as well: without it the browser would hide the response from the
        // page's script, and the message could not be shown.
        EXPECT_EQ(header_of(r, "Access-Control-Allow-Origin"), kPage);
        EXPECT_EQ(header_of(r, "Cache-Control"), "no-store");
        // HTTP requires a 405 to list the methods that the path does accept.
        if (c.status == 405) {
            EXPECT_FALSE(header_of(r, "Allow").empty());
        }
        // A 401 must name the scheme the client should use, here Bearer.
        if (c.status == 401) {
            EXPECT_EQ(header_of(r, "WWW-Authenticate"), "Bearer");
        }
    }
}

TEST_F(LocalService, ServesWhatThePageReads) {
    ls::Response catalog = ask("GET", "/v1/catalog", "Bearer " + kToken);
    EXPECT_EQ(catalog.content_type, "application/json; charset=utf-8");
    auto parsed = common::parse_json_strict(catalog.body);
    ASSERT_TRUE(parsed.value);
    // Preview-only jobs are not offered: the desktop builds every product natively.
    EXPECT_EQ((*parsed.value)["capabilities"]["geometryPreview"], false);

    // Sent with neither token nor origin, so the policy can be read by a client that is not the
    // page.
    ls::Response policy = ask("GET", "/template-libraries/experience.json", std::nullopt, "", std::nullopt);
    auto doc = common::parse_json_strict(policy.body);
    ASSERT_TRUE(doc.value);
    EXPECT_EQ((*doc.value)["schemaVersion"], 1);
    // JSON arrays compare in order, so this fixes the sequence of the products as well as their
    // names.
    EXPECT_EQ((*doc.value)["products"], common::Json::parse(R"(["keycap","charm","timetable"])"));
    // An application absent from the document reads as null, which differs from "enabled", so the
    // failure names it.
    for (const char* app : {"maker", "production", "manufacturing", "timetable", "quote", "labels", "u1", "projects",
                            "library", "settings", "vexlor:vase", "vexlor:keepsake"})
        EXPECT_EQ((*doc.value)["applications"][app], "enabled") << app;

    // No token is passed: the pinned runtime files are served without one.
    ls::Response font = ask("GET", "/template-runtime/scad-font.ttf");
    EXPECT_EQ(font.body, "font bytes");
    EXPECT_EQ(font.content_type, "font/ttf");

    ls::Response frame = ask("GET", "/v1/puter-frame");
    EXPECT_EQ(frame.content_type, "text/html; charset=utf-8");
    // The 501 answer is still a readable HTML page, as it is shown in a frame and not parsed by a
    // script.
    EXPECT_NE(frame.body.find("service trên máy không có trang này"), std::string::npos);
}

TEST_F(LocalService, GrantsCorsToThePageOnly) {
    // The grant depends on an exact match with the page's origin. "null" is what browsers send for
    // sandboxed and other opaque origins, so granting it would admit unrelated pages.
    struct Case {
        const char* what;
        std::optional<std::string> origin;
        std::string granted;
    };
    const Case cases[] = {
        {"the page", kPage, kPage},
        {"a web page", std::string("https://example.com"), ""},
        {"the bridge's origin", std::string(desktop::kIpcOrigin), ""},
        {"the opaque origin", std::string("null"), ""},
        {"no origin (not a browser)", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The browser checks the grant on the preflight and again on the real response, so both
        // must give the same answer.
        for (const char* method : {"GET", "OPTIONS"}) {
            ls::Response r = ask(method, "/v1/catalog", "Bearer " + kToken, "", c.origin);
            EXPECT_EQ(header_of(r, "Access-Control-Allow-Origin"), c.granted) << method;
        }
    }
    // The preflight of a request with a token needs no token itself, and names what is allowed.
    ls::Response preflight = ask("OPTIONS", "/v1/jobs/job-1/cancel");
    EXPECT_EQ(preflight.status, 204);
    // The list follows the path: cancelling accepts only POST, so GET is not offered here.
    EXPECT_EQ(header_of(preflight, "Access-Control-Allow-Methods"), "POST, OPTIONS");
    // Authorization has to be listed by name, because the wildcard for allowed headers does not
    // cover it.
    EXPECT_EQ(header_of(preflight, "Access-Control-Allow-Headers"), "Authorization, Content-Type");
    // A preflight does not hide an unknown path, which stays a 404.
    EXPECT_EQ(ask("OPTIONS", "/nowhere").status, 404);
}

TEST(LocalServiceHead, RefusesBodiesThatAreTooLargeOrOfUnknownLength) {
    // An empty length stands for a request without Content-Length, and an empty status for one
    // that may go on to have its body read.
    struct Case {
        const char* what;
        std::optional<std::uint64_t> length;
        bool chunked;
        std::optional<int> status;
    };
    // The limit itself is allowed and one byte more is not. The length 2^40 would become 0 if it
    // were cut to 32 bits and would then pass, so it must be kept in 64. A chunked body does not
    // declare its size in advance, hence 411, Length Required.
    const Case cases[] = {
        {"no body", std::nullopt, false, std::nullopt},
        {"a small body", 200, false, std::nullopt},
        {"exactly the limit", ls::kBodyLimit, false, std::nullopt},
        {"one byte over", ls::kBodyLimit + 1, false, 413},
        {"a huge length", std::uint64_t{1} << 40, false, 413},
        {"chunked", std::nullopt, true, 411},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The body is empty in each row, so the decision can rest only on the declared length and
        // the chunked flag.
        auto r = ls::refuse_before_body(ls::Request{"POST", "/v1/jobs", kPage, std::nullopt, ""}, c.length, c.chunked);
        // Once both sides agree, a response that is present means c.status has a value, which
        // makes the dereference below valid.
        ASSERT_EQ(r.has_value(), c.status.has_value());
        if (!r) continue;
        EXPECT_EQ(r->status, *c.status);
        EXPECT_EQ(header_of(*r, "Access-Control-Allow-Origin"), kPage);
        EXPECT_FALSE(error_of(*r).empty());
    }
}

TEST(LocalServiceListen, ChoosesItsPort) {
    // A null or empty setting selects the default, which is 4318 normally and 0 under automation,
    // where 0 asks the system for a free port. An explicit port wins over automation. A value that
    // is not a whole port number from 0 to 65535 falls back to that same default with a warning,
    // so "43x" under automation gives 0 and "65536" without it gives 4318. "off" is a valid choice
    // and gives no warning.
    struct Case {
        const char* setting;
        bool automation;
        bool start;
        int port;
        bool warns;
    };
    const Case cases[] = {
        {nullptr, false, true, 4318, false},
        {nullptr, true, true, 0, false},  // the test switch: a free port, so parallel runs never meet
        {"", false, true, 4318, false},
        {"5000", false, true, 5000, false},
        {"5000", true, true, 5000, false},
        {"0", false, true, 0, false},
        {"off", true, false, 0, false},
        {"65536", false, true, 4318, true},
        {"-1", false, true, 4318, true},
        {"43x", true, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        ls::ListenPlan plan = ls::listen_plan(c.setting, c.automation);
        EXPECT_EQ(plan.start, c.start);
        // With no listener to start, the port carries no meaning and is not checked.
        if (c.start) {
            EXPECT_EQ(plan.port, c.port);
        }
        EXPECT_EQ(!plan.warning.empty(), c.warns);
    }
}

TEST(LocalServiceListen, NamesThePortInUseInVietnamese) {
    // The flag says that the port is taken. The message then explains this in Vietnamese and
    // leaves out the system's English text.
    std::string busy = ls::listen_failure_message(4318, true, "Address already in use");
    EXPECT_NE(busy.find("cổng 4318"), std::string::npos);
    EXPECT_NE(busy.find("đang bị một chương trình khác dùng"), std::string::npos);
    EXPECT_EQ(busy.find("Address already in use"), std::string::npos);
    // For other failures the system's text is the only clue to the cause, so it has to stay in the
    // message.
    EXPECT_NE(ls::listen_failure_message(4318, false, "Permission denied").find("Permission denied"), std::string::npos);
}

TEST(LocalServiceListen, PolicyNamesTheChosenOriginBesideTheDefault) {
    const std::string policy = desktop::content_security_policy();
    // The policy already names the default origin, so adding it again would only repeat it.
    EXPECT_EQ(ls::policy_naming(policy, ls::kDefaultOrigin), policy);
    const std::string moved = ls::policy_naming(policy, "http://127.0.0.1:40123");
    // The chosen origin goes straight after the default one, in both directives the page needs:
    // connect-src for its requests and frame-src for the sign-in frame.
    EXPECT_NE(moved.find("connect-src 'self' http://127.0.0.1:4318 http://127.0.0.1:40123 https:"), std::string::npos) << moved;
    EXPECT_NE(moved.find("frame-src http://127.0.0.1:4318 http://127.0.0.1:40123 https:"), std::string::npos) << moved;
    // Each insertion is a space and 22 characters, so the policy grows by exactly 46. Together
    // with the two searches above, this shows that nothing else was added.
    EXPECT_EQ(moved.size(), policy.size() + 2 * std::string(" http://127.0.0.1:40123").size());
}

TEST(LocalServiceToken, IsFreshLongAndHex) {
    std::string a = ls::new_token(), b = ls::new_token();
    // 48 hex digits stand for 24 bytes.
    EXPECT_EQ(a.size(), 48u);
    // Two calls in a row must differ, so the token cannot be a constant.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
