// The updater against a real release channel on loopback: HTTPS with a certificate authority made
// for the test, packages signed by the real minisign tool with a key pair made for the test.
#include "desktop/updater/updater.hpp"
#include "support/loopback_release.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>


using namespace desktop::updater;
using testing_support::StubAnswer;
using testing_support::TempDir;

namespace {

using testing_support::announcing;
using testing_support::hanging;
using testing_support::kManifestPath;
using testing_support::kNewProgram;
using testing_support::kOldProgram;
using testing_support::redirect;
using testing_support::reply;

// Joins the gtest fixture to the loopback release: settings, stub, key, installed and dir come
// from LoopbackRelease, and a test changes the channel with publish and route before it calls a
// helper. The helpers unpack the variant that check answers, a Failure or an optional Offer, so
// that each test states one expectation.
class Updater : public ::testing::Test, public testing_support::LoopbackRelease {
protected:
    // For tests that need an update to exist. A Failure or an empty optional is recorded with
    // ADD_FAILURE, since the fatal ASSERT macros cannot be used in a function that returns a
    // value. The test then goes on with a blank Offer.
    Offer offered() {
        auto outcome = check(settings, 5000);
        if (auto* failure = std::get_if<Failure>(&outcome)) {
            ADD_FAILURE() << failure->reason;
            return {};
        }
        auto& offer = std::get<std::optional<Offer>>(outcome);
        if (!offer) ADD_FAILURE() << "no update offered";
        return offer ? *offer : Offer{};
    }

    // Answers "" both for an offer and for nothing to offer, so a non-empty string means that the
    // check itself failed.
    std::string check_failure(long timeout_ms = 5000) {
        auto outcome = check(settings, timeout_ms);
        auto* failure = std::get_if<Failure>(&outcome);
        return failure ? failure->reason : std::string();
    }

    // A Failure makes get_if answer null and so gives false here. An error is thereby kept apart
    // from a successful check that found nothing newer.
    bool offers_nothing() {
        auto outcome = check(settings, 5000);
        auto* none = std::get_if<std::optional<Offer>>(&outcome);
        return none && !none->has_value();
    }

    // Download, verify and install as the facility does; answers the failure, "" on success.
    std::string update(const Offer& offer) {
        // The empty events mean that nobody listens to the progress. On success the string in got
        // holds the package and is handed to install as it is.
        auto got = download(settings, offer, {});
        if (auto* failure = std::get_if<Failure>(&got)) return failure->reason;
        if (auto failure = install(settings, std::get<std::string>(got))) return failure->reason;
        return "";
    }

};

}  // namespace

TEST_F(Updater, OffersANewerReleaseAndInstallsIt) {
    // The first pass leaves the new program in place, so each pass writes the old one back before
    // it publishes.
    for (bool legacy : {false, true}) {
        testing_support::write_file(installed, kOldProgram);
        // The fields of the trusted comment are separated by tabs. The timestamp is the same
        // instant as the date expected below, 08:00 UTC on 1 February 2025.
        publish("0.2.0", kNewProgram, key, "timestamp:1738396800\tfile:varnok\tversion:0.2.0", legacy);
        Offer offer = offered();
        EXPECT_EQ(offer.release.version, "0.2.0");
        EXPECT_EQ(offer.release.notes, "Sửa lỗi xuất 3MF");
        EXPECT_EQ(offer.release.date, "2025-02-01T08:00:00Z");
        EXPECT_EQ(offer.entry.url, stub->url("/pkg/varnok"));

        std::optional<std::uint64_t> total;
        std::size_t received = 0;
        std::vector<std::string> order;
        // Consecutive chunks are recorded once, so the expected order holds however the transfer
        // is cut into pieces. The chunk callback looks at order.back(), which needs "started" to
        // have been pushed first.
        DownloadEvents events{[&](std::optional<std::uint64_t> t) { total = t, order.push_back("started"); },
                              [&](std::size_t n) {
                                  received += n;
                                  if (order.back() != "chunk") order.push_back("chunk");
                              },
                              [&] { order.push_back("finished"); }};
        auto got = download(settings, offer, events);
        // The streamed text is evaluated only when the assertion fails, so std::get<Failure> does
        // not throw on a good download.
        ASSERT_TRUE(std::holds_alternative<std::string>(got)) << std::get<Failure>(got).reason;
        EXPECT_EQ(order, (std::vector<std::string>{"started", "chunk", "finished"}));
        // An empty optional equals no number, so this also proves that a length was announced.
        EXPECT_EQ(total, kNewProgram.size());
        EXPECT_EQ(received, kNewProgram.size());
        ASSERT_EQ(install(settings, std::get<std::string>(got)), std::nullopt);

        EXPECT_EQ(testing_support::read_file(installed), kNewProgram) << "legacy=" << legacy;
        struct stat st {};
        ASSERT_EQ(::stat(installed.c_str(), &st), 0);
        // The mask drops the file type bits from st_mode and leaves the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0755u);  // still executable
        // The program must be alone in its directory: an install may leave no temporary or backup
        // file behind.
        EXPECT_EQ(testing_support::names_in(dir / "install"), std::vector<std::string>{"varnok"});
    }
}

TEST_F(Updater, OffersNothingWhenTheChannelHasNothingNewer) {
    // Each row must count as a successful check. The platforms are empty on purpose: a release
    // that is not newer must not fail for want of a package, while CheckFailures expects a failure
    // when a newer one has none for this platform. The release candidate ranks below 0.1.3, so it
    // is not newer either.
    const std::pair<const char*, StubAnswer> answers[] = {
        {"no content", reply(204, "")},
        {"the same version", reply(200, R"({"version":"0.1.3","platforms":{}})")},
        {"the same version with v", reply(200, R"({"version":"v0.1.3","platforms":{}})")},
        {"an older version", reply(200, R"({"version":"0.1.2","platforms":{}})")},
        {"a pre-release of this version", reply(200, R"({"version":"0.1.3-rc.1","platforms":{}})")},
    };
    for (const auto& [what, answer] : answers) {
        route(kManifestPath, answer);
        EXPECT_TRUE(offers_nothing()) << what;
    }
}

TEST_F(Updater, CheckFailures) {
    // The bodies that do carry a version mostly name 0.2.0, so the refusal cannot come from the
    // release being old. The server error even has a readable manifest, which the status 500 must
    // override. The last body is one byte over the limit.
    const std::pair<const char*, StubAnswer> answers[] = {
        {"not found", reply(404, "missing")},
        {"a server error", reply(500, R"({"version":"0.2.0","platforms":{}})")},
        {"not JSON", reply(200, "<html>release</html>")},
        {"a version that does not parse", reply(200, R"({"version":"0.2","platforms":{}})")},
        {"no package for this platform",
         reply(200, R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://x/y","signature":"s"}}})")},
        {"a package over plain HTTP",
         reply(200, R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"http://x/y","signature":"s"}}})")},
        {"a redirect to plain HTTP", redirect("http://127.0.0.1:1/latest.json")},
        {"a manifest over a megabyte", reply(200, std::string(kMaxManifestBytes + 1, ' '))},
    };
    for (const auto& [what, answer] : answers) {
        route(kManifestPath, answer);
        EXPECT_NE(check_failure(), "") << what;
    }
}

TEST_F(Updater, FollowsRedirectsThatStayOnHttps) {
    publish("0.2.0", kNewProgram, key, "version:0.2.0");
    // The manifest answer must be copied to the new path before the next line replaces it. In the
    // other order /moved.json would get the redirect and point at itself.
    route("/moved.json", routed(kManifestPath));
    route(kManifestPath, redirect(stub->url("/moved.json")));
    EXPECT_EQ(offered().release.version, "0.2.0");
}

TEST_F(Updater, RefusesAChannelItCannotTrust) {
    publish("0.2.0", kNewProgram, key, "version:0.2.0");
    auto insecure = settings;
    // Same port and path as the good endpoint; only the scheme differs.
    insecure.endpoint = "http://127.0.0.1:" + std::to_string(stub->port()) + kManifestPath;
    EXPECT_TRUE(std::holds_alternative<Failure>(check(insecure, 5000)));
    std::filesystem::create_directories(dir / "elsewhere");
    auto unknown_authority = settings;
    // This authority did not issue the stub's certificate. Working on copies of settings keeps the
    // two cases apart.
    unknown_authority.ca_file = testing_support::make_tls(dir / "elsewhere").ca;
    EXPECT_TRUE(std::holds_alternative<Failure>(check(unknown_authority, 5000)));
    // Neither reached the manifest: the plain request found no TLS, the other stopped at the handshake.
    EXPECT_TRUE(stub->paths().empty());
}

TEST_F(Updater, ACheckEndsAtItsTimeOut) {
    route(kManifestPath, hanging());
    // The stub never completes its answer, so only the limit of 300 ms can end the check.
    EXPECT_NE(check_failure(300), "");
}

TEST_F(Updater, RefusedPackagesLeaveTheProgramAsItWas) {
    auto other = testing_support::make_minisign_key(dir.path(), "other");
    // One changed bit keeps the length the same, so the size cannot give the change away and the
    // signature has to.
    std::string flipped = kNewProgram;
    flipped[12] ^= 0x01;
    // Each row starts from a sound release and spoils one thing: the signer, the trusted comment
    // or the bytes served. Without a package of its own, a row serves what publish set up.
    struct Case {
        const char* what;
        const testing_support::MinisignKey* signer;
        std::string comment;
        std::optional<StubAnswer> package;  // instead of the signed program
        const char* reason;                 // a part of the refusal
    } cases[] = {
        {"a flipped byte", &key, "version:0.2.0", reply(200, flipped), "does not match the file"},
        {"a signature by another key", &other, "version:0.2.0", std::nullopt, "another key"},
        {"a trusted comment without a version", &key, "timestamp:1738396800\tfile:varnok", std::nullopt,
         "does not name version 0.2.0"},
        {"a trusted comment with another version", &key, "timestamp:1738396800\tversion:0.1.9", std::nullopt,
         "does not name version 0.2.0"},
        // curl stops at the announced length; the cut package then fails its signature.
        {"a package larger than announced", &key, "version:0.2.0", announcing(kNewProgram, kNewProgram.size() - 4),
         "does not match the file"},
        {"a package that is not there", &key, "version:0.2.0", reply(404, kNewProgram), "answered 404"},
        {"a package redirected to plain HTTP", &key, "version:0.2.0", redirect("http://127.0.0.1:1/varnok"),
         "cannot be downloaded"},
        {"a package that stalls", &key, "version:0.2.0", hanging(), "cannot be downloaded"},
    };
    for (const Case& c : cases) {
        // Publishing comes first, because it signs the intact program and resets the package route
        // that the row before may have replaced. The override then changes only what is served,
        // not the signature in the manifest.
        publish("0.2.0", kNewProgram, *c.signer, c.comment);
        if (c.package) route("/pkg/varnok", *c.package);
        // The offer itself must succeed in each row, so the refusal comes from the download or the
        // install. If a package were accepted, why would be "" and the search below would fail.
        std::string why = update(offered());
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        expect_untouched();
    }
}

TEST_F(Updater, TheVersionRuleCanBeSwitchedOff) {
    // The trusted comment has no version field, which the table above shows refused under the
    // default setting. The signature is still made with the expected key.
    publish("0.2.0", kNewProgram, key, "timestamp:1738396800\tfile:varnok");
    settings.require_signed_version = false;
    EXPECT_EQ(update(offered()), "");
    EXPECT_EQ(testing_support::read_file(installed), kNewProgram);
}

TEST_F(Updater, AnInstallThatCannotWriteChangesNothing) {
    publish("0.2.0", kNewProgram, key, "version:0.2.0");
    Offer offer = offered();
    auto got = download(settings, offer, {});
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    // The targets are a directory, a file in a directory that does not exist, and a missing file
    // in one that does. The last shows that install replaces a program and does not create one.
    for (const auto& target : {dir / "install", dir / "missing" / "varnok", dir / "install" / "absent"}) {
        auto s = settings;
        s.executable = target;
        EXPECT_NE(install(s, std::get<std::string>(got)), std::nullopt) << target;
    }
    // The target is good here, so it is the empty package that is refused.
    EXPECT_NE(install(settings, ""), std::nullopt);
    expect_untouched();
}

TEST(UpdaterSettings, FromTheBuiltInConfigurationAndTheTestSwitch) {
    // settings_from_config answers either the settings or a string with the error, which the loop
    // at the end relies on.
    auto built = settings_from_config(*desktop::built_in_config().plugin_settings("updater"));
    ASSERT_TRUE(std::holds_alternative<UpdaterSettings>(built));
    auto s = std::get<UpdaterSettings>(built);
    EXPECT_EQ(s.endpoint, desktop::kUpdaterEndpoint);
    EXPECT_EQ(s.pubkey, desktop::kUpdaterPubkey);
    EXPECT_TRUE(s.require_signed_version);
    EXPECT_EQ(s.ca_file, "");

    std::map<std::string, std::string> env = {{"VARNOK_UPDATER_ENDPOINT", "https://127.0.0.1:9/latest.json"},
                                              {"VARNOK_UPDATER_CA", "/tmp/ca.pem"}};
    // Stands in for getenv, with nullptr for a variable that is not set. Asking count first keeps
    // the map from gaining an empty entry through operator[].
    apply_test_overrides(s, [&](const char* name) { return env.count(name) ? env[name].c_str() : nullptr; });
    EXPECT_EQ(s.endpoint, "https://127.0.0.1:9/latest.json");
    EXPECT_EQ(s.ca_file, "/tmp/ca.pem");
    EXPECT_EQ(s.pubkey, desktop::kUpdaterPubkey);

    for (const char* bad : {R"({})", R"({"endpoints":[],"pubkey":"x"})", R"({"endpoints":["https://a/b"]})",
                            R"({"endpoints":["https://a/b"],"pubkey":"not a key"})"})
        EXPECT_TRUE(std::holds_alternative<std::string>(settings_from_config(common::OrderedJson::parse(bad)))) << bad;
}
