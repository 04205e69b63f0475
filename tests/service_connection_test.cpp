/*
 * Checks loading, saving and forgetting a service connection that is split in two: the token goes
 * to a credential store, everything else to a JSON file in the state folder. Most tests pair a
 * temporary folder with an in-memory store, call the load or save function directly, and then
 * compare the returned value or error text, the file and the stored token. The last two tests send
 * the same requests through the command dispatcher and wait for the answer. They first install a
 * store for the commands to use, and must uninstall it before that store is destroyed.
 */
#include "desktop/service_connection.hpp"
#include "platform/keyring.hpp"
#include "support/dispatch.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>

using namespace desktop;
namespace fs = std::filesystem;

namespace {

// Keeps the token in memory. Each failure flag makes one operation report an error and leave the
// token as it was, so a test can tell a refused change from a completed one.
class FakeStore : public CredentialStore {
public:
    std::optional<std::string> token;
    bool read_fails = false, store_fails = false, remove_fails = false;
    // Counts attempts, refused ones included, so a count of 0 proves that the store was not asked
    // to keep anything.
    int stores = 0;

    // An empty optional means success; a string is the error message. The attempt is counted
    // before the refusal is considered.
    std::optional<std::string> store_token(const std::string& t) override {
        ++stores;
        if (store_fails) return std::string("store refused");
        token = t;
        return std::nullopt;
    }
    // Keeps two outcomes apart: a failed read gives false with a message, while a store that
    // merely holds nothing gives true with an empty token.
    TokenRead read_token() override {
        if (read_fails) return TokenRead{false, std::nullopt, "locked"};
        return TokenRead{true, token, {}};
    }
    // Removing from an empty store succeeds, which lets a repeated forget pass without an error.
    std::optional<std::string> remove_token() override {
        if (remove_fails) return std::string("remove refused");
        token.reset();
        return std::nullopt;
    }
};

// Owns one temporary folder and the state built on it. The unique_ptr member makes the class
// non-copyable, so two objects can't both delete the same folder. The destructor body runs before
// the members are destroyed, so the folder goes first and the state after it.
class Root {
public:
    Root() {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/varnok-conn-XXXXXX";
        path = mkdtemp(tmpl);
        state = std::make_unique<NativeState>(path);
    }
    ~Root() { fs::remove_all(path); }
    fs::path file() const { return path / "service-connection.json"; }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the code under test opens it. Binary mode keeps the byte count exact, which the size
    // limit cases depend on.
    void write(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }
    std::string read() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path path;
    std::unique_ptr<NativeState> state;
};

const std::string kUrl(kServiceBaseUrl);
// 30 bytes lies inside the accepted range of 24 to 8,192, so a case that uses this token can't
// fail because of its length.
const std::string kToken30(30, 't');

// Folds both outcomes into one string: empty for success, otherwise the code, a blank and the
// message. One comparison then checks that a call failed, and how.
std::string error_of(const std::variant<common::Json, storage::StoreError>& r) {
    auto* e = std::get_if<storage::StoreError>(&r);
    return e ? e->code + " " + e->message : "";
}

// The file decides whether a connection exists at all: without one the result is null even though
// the store holds a token. With one, the address in the result is the built-in constant, whatever
// the file says. The oversized row is blanks only, which isn't valid JSON either, so its separate
// message shows that the size is judged before the content.
TEST(LoadServiceConnection, FileAndEntryCases) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // absent: no file
        std::optional<std::string> entry;
        std::string expected_error;  // empty: success
        common::Json expected;       // on success
    } cases[] = {
        {"no file, entry present", std::nullopt, kToken30, "", nullptr},
        {"file without token uses the entry", R"({"url":"x"})", kToken30, "", {{"url", kUrl}, {"token", kToken30}}},
        {"file without token, no entry", "{}", std::nullopt, "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"entry too short", "{}", std::string(23, 'a'), "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"other members come back", R"({"extra":[1,2],"url":"https://elsewhere"})", kToken30, "",
         {{"extra", {1, 2}}, {"url", kUrl}, {"token", kToken30}}},
        {"token a number", R"({"token":5})", std::nullopt, "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"token of 23 bytes", R"({"token":")" + std::string(23, 'a') + "\"}", std::nullopt,
         "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"token of 8193 bytes", R"({"token":")" + std::string(8193, 'a') + "\"}", std::nullopt,
         "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"an array", "[1]", kToken30, "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"a string", "\"x\"", kToken30, "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"not JSON", "{", kToken30, "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"duplicate key", R"({"a":1,"a":2})", kToken30, "INVALID_INPUT Kết nối đã lưu không hợp lệ", nullptr},
        {"over the limit", std::string(16385, ' '), kToken30, "INVALID_INPUT Tệp kết nối vượt giới hạn", nullptr},
    };
    for (const Case& c : cases) {
        Root root;
        // Tests whether the row has a file, not whether its text is empty. Rows without one leave
        // the folder bare.
        if (c.file) root.write(*c.file);
        FakeStore store;
        store.token = c.entry;
        auto result = load_service_connection(*root.state, store);
        EXPECT_EQ(error_of(result), c.expected_error) << c.name;
        // The value is read only on success rows, because std::get throws if the variant holds an
        // error.
        if (c.expected_error.empty()) EXPECT_EQ(std::get<common::Json>(result), c.expected) << c.name;
    }
}

TEST(LoadServiceConnection, LimitEdgesAndUnreadableFiles) {
    // A file of exactly 16,384 bytes is parsed: padding with blanks keeps it valid JSON.
    Root root;
    std::string body = R"({"token":")" + kToken30 + "\"}";
    // The body is 10 + 30 + 2 = 42 bytes, so 16,342 blanks bring the file to the limit. One byte
    // more is the refused row of the table above.
    root.write(body + std::string(16384 - body.size(), ' '));
    FakeStore store;
    EXPECT_EQ(error_of(load_service_connection(*root.state, store)), "");

    // 24 and 8,192 bytes load; twelve two-byte characters make 24 bytes.
    std::string twelve;
    // Shows that the limit counts bytes: counted as characters this token would have length 12 and
    // be refused.
    for (int i = 0; i < 12; ++i) twelve += "\xC3\xA1";
    for (const std::string& token : {std::string(24, 'a'), std::string(8192, 'a'), twelve}) {
        Root r;
        FakeStore s;
        s.token = token;
        r.write("{}");
        auto result = load_service_connection(*r.state, s);
        ASSERT_EQ(error_of(result), "");
        EXPECT_EQ(std::get<common::Json>(result)["token"], token);
    }

    // A folder, a FIFO (which would block an ordinary open until a writer came) and a link to a
    // valid file elsewhere are all refused at once.
    const std::function<void(const fs::path&)> not_plain[] = {
        [](const fs::path& p) { fs::create_directory(p); },
        [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
        [](const fs::path& p) {
            // The target holds a valid connection, so following the link would load successfully
            // and the expected error would not appear.
            std::ofstream(p.string() + ".elsewhere") << R"({"token":")" + kToken30 + "\"}";
            fs::create_symlink(p.string() + ".elsewhere", p);
        },
    };
    for (const auto& make : not_plain) {
        Root dir;
        make(dir.file());
        FakeStore s1;
        // With a good token in the store, the refusal can only come from what stands at the file's
        // path.
        s1.token = kToken30;
        EXPECT_EQ(error_of(load_service_connection(*dir.state, s1)), "READ_FAILED Không đọc được kết nối đã lưu");
    }

    Root locked;
    locked.write("{}");
    FakeStore s2;
    // The file has no token, so the store must be consulted. Its failure has to surface as
    // READ_FAILED; INVALID_INPUT would wrongly say that the saved connection itself is bad.
    s2.read_fails = true;
    EXPECT_EQ(error_of(load_service_connection(*locked.state, s2)), "READ_FAILED Không đọc được kết nối đã lưu");
}

// Older files kept the token in clear: loading moves it into the store and out of the file.
TEST(LoadServiceConnection, MovesAPlainTokenIntoTheStore) {
    Root root;
    root.write(R"({"keep":true,"token":")" + kToken30 + R"(","url":"old"})");
    FakeStore store;
    auto result = load_service_connection(*root.state, store);
    ASSERT_EQ(error_of(result), "");
    EXPECT_EQ(std::get<common::Json>(result), (common::Json{{"keep", true}, {"token", kToken30}, {"url", kUrl}}));
    EXPECT_EQ(store.token, kToken30);
    // Comparing the raw text proves that the token is gone from disk, that unrelated members
    // survive and that the outdated address was replaced.
    EXPECT_EQ(root.read(), R"({"keep":true,"url":")" + kUrl + "\"}");
    // And it still loads the same afterwards, now from the store.
    EXPECT_EQ(std::get<common::Json>(load_service_connection(*root.state, store)), std::get<common::Json>(result));

    // When the store refuses, the file keeps the token and still loads.
    Root kept;
    std::string original = R"({"token":")" + kToken30 + "\"}";
    kept.write(original);
    FakeStore refusing;
    refusing.store_fails = true;
    EXPECT_EQ(error_of(load_service_connection(*kept.state, refusing)), "");
    // The file holds the only copy of the token here, so it must stay byte for byte as it was when
    // the move is refused.
    EXPECT_EQ(kept.read(), original);
}

TEST(SaveServiceConnection, RememberAndForget) {
    Root root;
    FakeStore store;
    // The extra member is accepted but not kept: the file checked below contains the address
    // alone.
    common::Json connection{{"url", kUrl}, {"token", kToken30}, {"ignored", 1}};
    EXPECT_EQ(error_of(save_service_connection(*root.state, store, connection)), "");
    EXPECT_EQ(root.read(), R"({"url":")" + kUrl + "\"}");
    EXPECT_EQ(store.token, kToken30);
    EXPECT_EQ(std::get<common::Json>(load_service_connection(*root.state, store)),
              (common::Json{{"token", kToken30}, {"url", kUrl}}));

    // Forgetting can be asked for with a JSON null, as here, or with an empty optional, as at the
    // end of this test. Both clear the file and the store entry.
    EXPECT_EQ(error_of(save_service_connection(*root.state, store, common::Json(nullptr))), "");
    EXPECT_FALSE(fs::exists(root.file()));
    EXPECT_FALSE(store.token);
    EXPECT_TRUE(std::get<common::Json>(load_service_connection(*root.state, store)).is_null());
    // Forgetting when nothing is remembered is no error.
    EXPECT_EQ(error_of(save_service_connection(*root.state, store, std::nullopt)), "");
}

// Each row breaks one condition. The address must equal the constant character for character, so a
// trailing slash or an upper-case scheme is refused even though it would name the same place.
TEST(SaveServiceConnection, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        common::Json connection;
    } cases[] = {
        {"trailing slash", {{"url", kUrl + "/"}, {"token", kToken30}}},
        {"letter case", {{"url", "HTTPS" + kUrl.substr(5)}, {"token", kToken30}}},
        {"short token", {{"url", kUrl}, {"token", std::string(23, 'a')}}},
        {"numeric token", {{"url", kUrl}, {"token", 123}}},
        {"no url", {{"token", kToken30}}},
        {"not an object", common::Json::array({kUrl, kToken30})},
    };
    for (const Case& c : cases) {
        Root root;
        FakeStore store;
        EXPECT_EQ(error_of(save_service_connection(*root.state, store, c.connection)),
                  "INVALID_INPUT Kết nối không hợp lệ")
            << c.name;
        // No attempt was made on the store, so validation comes before the first side effect.
        EXPECT_EQ(store.stores, 0) << c.name;
        EXPECT_FALSE(fs::exists(root.file())) << c.name;
    }
}

TEST(SaveServiceConnection, FailuresOfTheStoreTheFileAndTheLock) {
    common::Json connection{{"url", kUrl}, {"token", kToken30}};
    {
        Root root;
        FakeStore store;
        store.store_fails = true;
        EXPECT_EQ(error_of(save_service_connection(*root.state, store, connection)), "WRITE_FAILED store refused");
        // The store is written before the file, so its refusal leaves no file that points to a
        // token nobody kept.
        EXPECT_FALSE(fs::exists(root.file()));
    }
    {
        // The file cannot be written (a folder stands in its place): the previous token is put back.
        Root root;
        fs::create_directory(root.file());
        FakeStore store;
        // Differs from the token being saved, so the check below can tell a restored entry from an
        // overwritten one.
        store.token = std::string(40, 'o');
        auto result = save_service_connection(*root.state, store, connection);
        EXPECT_EQ(std::get<storage::StoreError>(result).code, "WRITE_FAILED");
        EXPECT_EQ(store.token, std::string(40, 'o'));
        // The same failure with an empty store: there is no earlier token to restore, so undoing
        // the save means removing the new entry.
        FakeStore fresh;
        save_service_connection(*root.state, fresh, connection);
        EXPECT_FALSE(fresh.token) << "a new entry must not outlive a failed save";
    }
    {
        Root root;
        root.write(R"({"url":"x"})");
        FakeStore store;
        store.remove_fails = true;
        EXPECT_EQ(error_of(save_service_connection(*root.state, store, std::nullopt)), "WRITE_FAILED remove refused");
        // When the entry can't be removed the file stays too, so a failed forget doesn't leave a
        // half-forgotten connection.
        EXPECT_TRUE(fs::exists(root.file()));
    }
    {
        Root root;
        // The guard is a temporary and is released at the end of this statement; the poison mark
        // stays behind for the save to find.
        root.state->write_lock.lock().poison();
        FakeStore store;
        EXPECT_EQ(error_of(save_service_connection(*root.state, store, connection)),
                  "WRITE_FAILED Không truy cập được trạng thái dự án.");
        // The lock is checked before the store is touched.
        EXPECT_EQ(store.stores, 0);
    }
}

// The real Secret Service, when the test runs inside tools/with-keyring.sh.
TEST(SaveServiceConnection, OnlyAnExplicitNullForgets) {
    FakeStore store;
    store.token = kToken30;
    // Hands over a plain pointer to a local object, so it has to be withdrawn at the end of the
    // test, before the store goes out of scope.
    install_credential_store(&store);
    char tmpl[] = "/tmp/varnok-forget-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    // Built on the same folder the test writes to, so the commands see the files created below.
    testing_support::Env env(root.string());
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    using testing_support::send;
    struct Case {
        const char* name;
        common::Json args;
        std::string rejection;  // "" when the call forgets the connection
    } cases[] = {
        {"no key", common::Json::object(),
         "invalid args `connection` for command `save_service_connection`: missing required key"},
        {"another key", {{"connexion", nullptr}},
         "invalid args `connection` for command `save_service_connection`: missing required key"},
        {"explicit null", {{"connection", nullptr}}, ""},
    };
    // The file and the token are put back on every pass. Without that, a row that runs after a
    // successful forget would have nothing left to lose and couldn't show that a refusal kept it.
    for (const Case& c : cases) {
        std::ofstream(root / "service-connection.json") << R"({"url":")" + kUrl + "\"}";
        store.token = kToken30;
        auto answer = send(dispatcher, "save_service_connection", c.args).responder->wait();
        if (c.rejection.empty()) {
            EXPECT_TRUE(answer.value.is_null()) << c.name;
            EXPECT_FALSE(store.token) << c.name;
            EXPECT_FALSE(fs::exists(root / "service-connection.json")) << c.name;
        } else {
            EXPECT_EQ(answer.value, common::OrderedJson(c.rejection)) << c.name;
            EXPECT_EQ(store.token, kToken30) << c.name;
            EXPECT_TRUE(fs::exists(root / "service-connection.json")) << c.name;
        }
    }
    install_credential_store(nullptr);
    fs::remove_all(root);
}

TEST(SaveServiceConnection, ThroughTheCommandTableWithTheRealKeyring) {
    // Skipping returns from the test at once, so it must come before a store is installed or a
    // folder created.
    if (!std::getenv("GNOME_KEYRING_CONTROL")) GTEST_SKIP() << "no private keyring (run under tools/with-keyring.sh)";
    auto keyring = platform::secret_service_store();
    install_credential_store(keyring.get());
    char tmpl[] = "/tmp/varnok-keyring-XXXXXX";
    fs::path root = mkdtemp(tmpl);
    testing_support::Env env(root.string());
    Dispatcher dispatcher(command_table(), env.states, env.dialogs);
    using testing_support::send;
    auto answer = send(dispatcher, "save_service_connection",
                       common::Json{{"connection", {{"url", kUrl}, {"token", kToken30}}}})
                      .responder->wait();
    EXPECT_TRUE(answer.value.is_null()) << answer.value.dump();
    // Reads the store directly, past the commands, to show that the token really arrived there.
    EXPECT_EQ(keyring->read_token().token, kToken30);
    auto loaded = send(dispatcher, "load_service_connection").responder->wait();
    // Comparing the dumped text also fixes the order of the members: token first, then url.
    EXPECT_EQ(loaded.value.dump(), common::OrderedJson({{"token", kToken30}, {"url", kUrl}}).dump());
    // A call without the key is refused and forgets nothing; only an explicit null forgets.
    auto missing = send(dispatcher, "save_service_connection", common::Json::object()).responder->wait();
    EXPECT_EQ(missing.value, common::OrderedJson("invalid args `connection` for command "
                                                  "`save_service_connection`: missing required key"));
    EXPECT_EQ(keyring->read_token().token, kToken30);
    // Besides testing the forget, this clears the entry that the test put into the keyring.
    send(dispatcher, "save_service_connection", common::Json{{"connection", nullptr}}).responder->wait();
    EXPECT_FALSE(keyring->read_token().token);
    EXPECT_TRUE(send(dispatcher, "load_service_connection").responder->wait().value.is_null());
    install_credential_store(nullptr);
    fs::remove_all(root);
}

}  // namespace
