// The resource loader: the resource folder, then the cache by the pinned hash, then the service
// only at its built-in HTTPS address.
#include "common/sha256.hpp"
#include "fonts/pack.hpp"
#include "resources/cache.hpp"
#include "resources/loader.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using storage::StoreError;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kAddress = "https://service.test";
const std::string kToken = "token-token-token-token-1";
// These texts name the resource, so a test that compares against them has to load
// fonts-characters.
const StoreError kNotFound("READ_FAILED", "Không tìm thấy tài nguyên fonts-characters. Hãy cập nhật tài nguyên trong Cài đặt.");
const StoreError kWrongHash("INVALID_INPUT", "Tài nguyên fonts-characters sai hash. Hãy cập nhật tài nguyên trong Cài đặt.");
const StoreError kUnreadable("READ_FAILED", "Không đọc được tài nguyên fonts-characters.");
const StoreError kCancelled("READ_FAILED", "Đã hủy tải tài nguyên.");

// Each call makes a flag of its own, so setting one cannot cancel another test's load.
common::CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

// Folds a result into one line, so that a single string comparison covers the outcome, the code
// and the message. The "bytes " prefix keeps content from being mistaken for an error text.
std::string describe(const storage::Result<std::string>& r) {
    if (const StoreError* e = storage::error_of(r)) return e->code + " " + e->message;
    return "bytes " + std::get<std::string>(r);
}
std::string describe(const StoreError& e) { return e.code + " " + e.message; }
// Shows the window only. For load_whole that is the entire resource, so the text can be compared
// directly with that of a plain load.
std::string describe(const storage::Result<resources::Portion>& r) {
    if (const StoreError* e = storage::error_of(r)) return describe(*e);
    return "bytes " + std::get<resources::Portion>(r).window.bytes();
}

// The whole resource as a portion: what a caller that chooses all of it is handed must be what
// `load` answers, through the same checks.
storage::Result<resources::Portion> load_whole(const resources::Places& places,
                                               const resources::ServiceConnection& connection,
                                               const common::CancelFlag& cancel,
                                               const resources::Service& service = resources::built_in_service()) {
    // A head length of 0 means that the chooser decides from the size alone, and the window it
    // returns runs from the first byte to the last.
    return resources::load_portion(places, connection, "fonts-characters", cancel, 0,
                                   [](std::span<const std::uint8_t>, std::uint64_t size) {
                                       return resources::Window{0, size};
                                   },
                                   service);
}

// Two separate temporary folders, one holding the cache and one standing for the resource folder.
// The helpers fill them independently, so a test decides which source can answer and whether it
// agrees with the pin.
struct Fixture {
    TempDir data, folder;
    resources::Places places() const { return {data.path(), folder.path()}; }
    void in_folder(const std::string& bytes) { write_file(folder / "fonts-characters.kvrpack", bytes); }
    // Writes the digest, two spaces and the file name, the line format of sha256sum. It does not
    // touch the resource file, so the pin and the content can be made to disagree.
    void pin(const std::string& bytes) {
        write_file(folder / "fonts-characters.kvrpack.sha256", common::sha256_hex(bytes) + "  fonts-characters.kvrpack\n");
    }
    // resources::write returns an optional error, so false means success. The entry is named by
    // the hash of its own bytes and is therefore found only when the pin was made from the same
    // bytes.
    void cached(const std::string& bytes) { ASSERT_FALSE(resources::write(data.path(), common::sha256_hex(bytes), bytes)); }
};

TEST(ResourceLoader, LooksInTheFolderThenTheCache) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> setup;
        std::string expect;
    };
    // Without a pin, the folder copy has nothing to be compared with and is returned as it is. A
    // copy that differs from its pin is reported as a wrong hash, not passed over as if nothing
    // had been found.
    const std::vector<Case> cases = {
        {"folder, no pin", [](Fixture& f) { f.in_folder("local"); }, "bytes local"},
        {"folder, matching pin", [](Fixture& f) { f.in_folder("local"), f.pin("local"); }, "bytes local"},
        {"folder wins over the cache", [](Fixture& f) { f.in_folder("local"), f.pin("local"), f.cached("local"); },
         "bytes local"},
        {"folder copy does not match its pin", [](Fixture& f) { f.in_folder("changed"), f.pin("local"); },
         describe(kWrongHash)},
        {"cache by the pinned hash", [](Fixture& f) { f.pin("cached"), f.cached("cached"); }, "bytes cached"},
        {"pinned but not cached, no service", [](Fixture& f) { f.pin("cached"); }, describe(kNotFound)},
        {"nothing anywhere", [](Fixture&) {}, describe(kNotFound)},
        {"a tampered cache file is reported",
         [](Fixture& f) {
             // Overwritten after a valid write, so the name no longer fits the content. The
             // cache's own error has to come through instead of turning into "not found".
             f.pin("cached"), f.cached("cached");
             write_file(f.data / ("resources/" + common::sha256_hex("cached") + ".kvrpack"), "tampered");
         },
         "INVALID_INPUT Cache tài nguyên sai hash"},
        {"a folder in place of the file", [](Fixture& f) { std::filesystem::create_directory(f.folder / "fonts-characters.kvrpack"); },
         describe(kUnreadable)},
        {"an empty file", [](Fixture& f) { f.in_folder(""); }, describe(kUnreadable)},
        {"a pin that is not a digest", [](Fixture& f) { f.in_folder("local"), write_file(f.folder / "fonts-characters.kvrpack.sha256", "ABC"); },
         describe(kUnreadable)},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.setup(f);
        // The address and the token would allow a download, but the service has an empty fetch, so
        // a resource that is in neither folder ends as kNotFound.
        auto r = resources::load(f.places(), {kAddress, kToken}, "fonts-characters", flag(), {kAddress, {}});
        EXPECT_EQ(describe(r), c.expect) << c.what;
        EXPECT_EQ(describe(load_whole(f.places(), {kAddress, kToken}, flag(), {kAddress, {}})), c.expect) << c.what;
    }
}

TEST(ResourceLoader, RefusesNamesThatCouldBecomePaths) {
    Fixture f;
    // A name becomes part of a file name such as fonts-characters.kvrpack. Beyond separators and
    // "..", the empty name, a leading dot and an upper-case letter are refused too.
    for (const char* name : {"", "../fonts-characters", "a/b", ".hidden", "Fonts", "a..b", "x\\y"}) {
        auto r = resources::load(f.places(), {kAddress, kToken}, name, flag());
        EXPECT_EQ(describe(r), "INVALID_INPUT Tên tài nguyên không hợp lệ") << name;
    }
}

TEST(ResourceLoader, TheTokenGoesOnlyToTheBuiltInHttpsAddress) {
    // `service_address` is the address the service is built with and `connection` is what the
    // caller passes. They are compared as exact text: kAddress with a "/" added no longer matches.
    // Equal text is not enough either, since a plain HTTP pair is turned away as well.
    struct Case {
        const char* what;
        std::string service_address;
        resources::ServiceConnection connection;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"the built-in address", kAddress, {kAddress, kToken}, true},
        {"another host", kAddress, {"https://elsewhere.test", kToken}, false},
        {"the same host over plain HTTP", kAddress, {"http://service.test", kToken}, false},
        {"a trailing slash is another address", kAddress, {kAddress + "/", kToken}, false},
        {"a built-in address that is not HTTPS", "http://service.test", {"http://service.test", kToken}, false},
        {"no token", kAddress, {kAddress, ""}, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::vector<std::string> asked;
        // Records the address, name and token of each call, so one comparison shows that the
        // service was asked once and what it was given.
        resources::Service service{c.service_address, [&](const std::string& address, const std::string& name,
                                                         const std::string& token, const common::CancelFlag&) {
                                       asked.push_back(address + " " + name + " " + token);
                                       return storage::Result<std::string>(std::string("downloaded"));
                                   }};
        // The fixture has no file and no pin, so the service is the only source left and there is
        // no digest for its bytes to match.
        auto r = resources::load(f.places(), c.connection, "fonts-characters", flag(), service);
        if (c.asks) {
            EXPECT_EQ(describe(r), "bytes downloaded") << c.what;
            EXPECT_EQ(asked, std::vector<std::string>{kAddress + " fonts-characters " + kToken}) << c.what;
        } else {
            EXPECT_EQ(describe(r), describe(kNotFound)) << c.what;
            // Ignoring the answer would not be enough: once fetch is called, the token has already
            // been handed over.
            EXPECT_TRUE(asked.empty()) << c.what;
        }
    }
}

TEST(ResourceLoader, ADownloadMustMatchThePin) {
    Fixture f;
    // With a pin but no file and no cached blob, the load goes on to the service, whose bytes are
    // held to the same pin as a folder copy and fail with the same error.
    f.pin("expected");
    resources::Service service{kAddress, [](const std::string&, const std::string&, const std::string&,
                                            const common::CancelFlag&) { return storage::Result<std::string>(std::string("other")); }};
    EXPECT_EQ(describe(resources::load(f.places(), {kAddress, kToken}, "fonts-characters", flag(), service)),
              describe(kWrongHash));
}

TEST(ResourceLoader, BuiltInServiceDownloadsNothing) {
    // This build has no way to reach the service: even the built-in address finds nothing.
    Fixture f;
    resources::Service service = resources::built_in_service();
    // The load below uses this service's own address and a token, so the missing fetch is what
    // leaves it with nothing, not a refused address.
    EXPECT_FALSE(service.fetch);
    auto r = resources::load(f.places(), {service.address, kToken}, "fonts-characters", flag());
    EXPECT_EQ(describe(r), describe(kNotFound));
}

TEST(ResourceLoader, StopsWhenCancelled) {
    Fixture f;
    // A good copy is in place, so answering "bytes local" would mean that the flag, set before the
    // call, was not looked at.
    f.in_folder("local");
    bool asked = false;
    resources::Service service{kAddress, [&](const std::string&, const std::string&, const std::string&,
                                             const common::CancelFlag&) {
                                   asked = true;
                                   return storage::Result<std::string>(std::string("x"));
                               }};
    EXPECT_EQ(describe(resources::load(f.places(), {kAddress, kToken}, "fonts-characters", flag(true), service)),
              describe(kCancelled));
    EXPECT_FALSE(asked);
}

// Waits until the file's times are old enough for a match to be remembered.
void wait_until_settled(const std::filesystem::path& file) {
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    auto at = [](const struct timespec& t) {
        // Seconds and nanoseconds are added first and then cast to the clock's own unit, which may
        // be coarser than a nanosecond.
        return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
    };
    // The later of the two times counts. Setting the modification time back updates the change
    // time, so a file that only looks old by its modification time is not settled yet.
    const auto settled = std::max(at(info.st_mtim), at(info.st_ctim)) + resources::kSettleTime;
    while (std::chrono::system_clock::now() < settled) std::this_thread::sleep_until(settled);
}

// Once a folder file has matched its pin, a load trusts it only while it is the same file with
// the same pin: a swapped or rewritten file, even one whose time is set back, is checked again.
TEST(ResourceLoader, AFileThatMatchedItsPinIsCheckedAgainWhenItOrThePinChanges) {
    // Both are 13 bytes long, so the size cannot give a change away; the file's identity, its
    // times or the pin must.
    const std::string kFirst = "first version", kSecond = "other version";  // of the same size
    struct Case {
        const char* what;
        std::function<void(Fixture&, const std::filesystem::path&)> change;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"left alone", [](Fixture&, const std::filesystem::path&) {}, "bytes " + kFirst},
        {"another file renamed over it",
         [&](Fixture& f, const std::filesystem::path& pack) {
             // The replacement settles under its own name first, so a recent modification time is
             // not what gives it away once it takes the place of the pack.
             write_file(f.folder / "swap", kSecond);
             wait_until_settled(f.folder / "swap");
             std::filesystem::rename(f.folder / "swap", pack);
         },
         describe(kWrongHash)},
        {"rewritten in place", [&](Fixture&, const std::filesystem::path& pack) { write_file(pack, kSecond); },
         describe(kWrongHash)},
        {"rewritten with its old time",
         [&](Fixture&, const std::filesystem::path& pack) {
             // Puts the old modification time back after the rewrite. The write and this call both
             // move the change time forward, and last_write_time cannot set that one back.
             const auto time = std::filesystem::last_write_time(pack);
             write_file(pack, kSecond);
             std::filesystem::last_write_time(pack, time);
         },
         describe(kWrongHash)},
        {"pinned to other bytes", [&](Fixture& f, const std::filesystem::path&) { f.pin(kSecond); },
         describe(kWrongHash)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        const std::filesystem::path pack = f.folder / "fonts-characters.kvrpack";
        f.in_folder(kFirst);
        f.pin(kFirst);
        // A match on a file that has not settled is not remembered. Without this wait, each later
        // load would check the file anyway and the cases would pass without trying the remembered
        // match.
        wait_until_settled(pack);
        // Loads of a portion read only that portion of a file found good before, and are
        // remembered like whole loads.
        for (int load = 0; load < 2; ++load) {
            // Whole and portion loads alternate twice, so each kind also runs after the other has
            // already found the file good.
            EXPECT_EQ(describe(resources::load(f.places(), {"", ""}, "fonts-characters", flag())), "bytes " + kFirst);
            EXPECT_EQ(describe(load_whole(f.places(), {"", ""}, flag())), "bytes " + kFirst);
        }
        c.change(f, pack);
        // The portion load goes first here, so it is the one that meets the change while the
        // remembered match is still that of the old file. The whole load must then agree.
        EXPECT_EQ(describe(load_whole(f.places(), {"", ""}, flag())), c.expect);
        EXPECT_EQ(describe(resources::load(f.places(), {"", ""}, "fonts-characters", flag())), c.expect);
    }
}

// Of a file larger than the chunks it is read and hashed in, only the head and the chosen window
// are kept, wherever the window lies against the chunks: the first read, a later one of the file
// found good, and one from the cache all hand back the same bytes, and the chooser sees the head.
TEST(ResourceLoader, APortionKeepsTheHeadAndTheChosenWindow) {
    const std::size_t kMiB = 1 << 20;
    // 3 * 1048576 + 5 = 3145733 bytes, so the file does not end on a whole MiB.
    std::string bytes(3 * kMiB + 5, '\0');
    // The letters run a, h, o, v, c and repeat after 26 bytes. A MiB is not a multiple of 26, so
    // bytes one MiB apart differ and a window taken from the wrong chunk would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
    const std::uint64_t size = bytes.size();
    struct Case {
        const char* what;
        resources::Window window;
        std::string kept;
    };
    // A window is a start and a length. {kMiB - 3, 10} takes 3 bytes before the boundary and 7
    // after it. One that runs past the end is not shortened: {size - 2, 5} asks for 3 bytes too
    // many and yields nothing, not the last two, and this is no error.
    const std::vector<Case> cases = {
        {"at the start", {0, 10}, bytes.substr(0, 10)},
        {"across a chunk boundary", {kMiB - 3, 10}, bytes.substr(kMiB - 3, 10)},
        {"over several chunks to the end", {1, size - 1}, bytes.substr(1)},
        {"the last byte", {size - 1, 1}, bytes.substr(size - 1)},
        {"empty", {5, 0}, ""},
        {"past the end", {size - 2, 5}, ""},
        {"starting past the end", {size + 1, 1}, ""},
    };
    enum class From { Folder, Cache };
    for (const Case& c : cases) {
        for (From from : {From::Folder, From::Cache}) {
            // A fresh file per case: its first load reads it in chunks, the second (once the file
            // is found good and settled) reads only the portion.
            Fixture f;
            f.pin(bytes);
            if (from == From::Folder) {
                f.in_folder(bytes);
                // Without the wait, the first match would not be remembered and the second load
                // would take the same route as the first.
                wait_until_settled(f.folder / "fonts-characters.kvrpack");
            } else {
                f.cached(bytes);
            }
            for (int load = 0; load < 2; ++load) {
                SCOPED_TRACE(std::string(c.what) + (from == From::Folder ? ", folder" : ", cache") + ", load " +
                             std::to_string(load));
                // Declared anew for each load, so the checks below pass only if the chooser was
                // called this time.
                std::string seen;
                std::uint64_t seen_size = 0;
                auto r = resources::load_portion(f.places(), {"", ""}, "fonts-characters", flag(), 100,
                                                 [&](std::span<const std::uint8_t> head, std::uint64_t total) {
                                                     seen.assign(head.begin(), head.end());
                                                     seen_size = total;
                                                     return c.window;
                                                 });
                // Stops here on an error, since std::get on the wrong alternative would throw.
                ASSERT_FALSE(storage::error_of(r)) << describe(r);
                const resources::Portion& portion = std::get<resources::Portion>(r);
                EXPECT_EQ(seen, bytes.substr(0, 100));
                EXPECT_EQ(seen_size, size);
                // The head is handed out twice, to the chooser and in the portion, and both must
                // be the first 100 bytes. `size` is that of the whole resource, not of the window.
                EXPECT_EQ(portion.head.bytes(), bytes.substr(0, 100));
                EXPECT_EQ(portion.size, size);
                EXPECT_EQ(portion.window.bytes(), c.kept);
            }
        }
    }
}

// A file that fails its pin hands back nothing, however well its head reads.
TEST(ResourceLoader, APortionOfAFileThatFailsItsPinIsRefused) {
    Fixture f;
    // The two differ only in the last of 200 bytes, so the head of 10 and the window of 5 are the
    // same in both. Only a hash over the whole file can tell them apart.
    const std::string good = std::string(200, 'g'), bad = std::string(199, 'g') + "b";
    f.pin(good);
    f.in_folder(bad);
    auto r = resources::load_portion(f.places(), {"", ""}, "fonts-characters", flag(), 10,
                                     [](std::span<const std::uint8_t>, std::uint64_t) {
                                         return resources::Window{0, 5};
                                     });
    EXPECT_EQ(describe(r), describe(kWrongHash));
}

TEST(ResourceLoader, LoadsTheBuiltCharacterPack) {
    resources::Places places{TempDir().path(), std::string(VARNOK_BINARY_DIR) + "/resources"};
    // An empty address and token keep the service out, so the pack has to come from the build's
    // own resources folder.
    auto r = resources::load(places, {"", ""}, resources::kFontPackResource, flag());
    ASSERT_FALSE(storage::error_of(r)) << describe(r);
    const std::string& pack = std::get<std::string>(r);
    // The span borrows the bytes of the string held in `r`; nothing is copied to make it.
    auto font = fonts::font_from_pack(
        std::span(reinterpret_cast<const std::uint8_t*>(pack.data()), pack.size()), "BeVietnamProBold.ttf");
    EXPECT_TRUE(font.ok());
}

}  // namespace
