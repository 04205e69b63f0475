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
const StoreError kNotFound("READ_FAILED", "Không tìm thấy tài nguyên fonts-characters. Hãy cập nhật tài nguyên trong Cài đặt.");
const StoreError kWrongHash("INVALID_INPUT", "Tài nguyên fonts-characters sai hash. Hãy cập nhật tài nguyên trong Cài đặt.");
const StoreError kUnreadable("READ_FAILED", "Không đọc được tài nguyên fonts-characters.");
const StoreError kCancelled("READ_FAILED", "Đã hủy tải tài nguyên.");

common::CancelFlag flag(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

std::string describe(const storage::Result<std::string>& r) {
    if (const StoreError* e = storage::error_of(r)) return e->code + " " + e->message;
    return "bytes " + std::get<std::string>(r);
}
std::string describe(const StoreError& e) { return e.code + " " + e.message; }

struct Fixture {
    TempDir data, folder;
    resources::Places places() const { return {data.path(), folder.path()}; }
    void in_folder(const std::string& bytes) { write_file(folder / "fonts-characters.kvrpack", bytes); }
    void pin(const std::string& bytes) {
        write_file(folder / "fonts-characters.kvrpack.sha256", common::sha256_hex(bytes) + "  fonts-characters.kvrpack\n");
    }
    void cached(const std::string& bytes) { ASSERT_FALSE(resources::write(data.path(), common::sha256_hex(bytes), bytes)); }
};

TEST(ResourceLoader, LooksInTheFolderThenTheCache) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> setup;
        std::string expect;
    };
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
        auto r = resources::load(f.places(), {kAddress, kToken}, "fonts-characters", flag(), {kAddress, {}});
        EXPECT_EQ(describe(r), c.expect) << c.what;
    }
}

TEST(ResourceLoader, RefusesNamesThatCouldBecomePaths) {
    Fixture f;
    for (const char* name : {"", "../fonts-characters", "a/b", ".hidden", "Fonts", "a..b", "x\\y"}) {
        auto r = resources::load(f.places(), {kAddress, kToken}, name, flag());
        EXPECT_EQ(describe(r), "INVALID_INPUT Tên tài nguyên không hợp lệ") << name;
    }
}

TEST(ResourceLoader, TheTokenGoesOnlyToTheBuiltInHttpsAddress) {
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
        resources::Service service{c.service_address, [&](const std::string& address, const std::string& name,
                                                         const std::string& token, const common::CancelFlag&) {
                                       asked.push_back(address + " " + name + " " + token);
                                       return storage::Result<std::string>(std::string("downloaded"));
                                   }};
        auto r = resources::load(f.places(), c.connection, "fonts-characters", flag(), service);
        if (c.asks) {
            EXPECT_EQ(describe(r), "bytes downloaded") << c.what;
            EXPECT_EQ(asked, std::vector<std::string>{kAddress + " fonts-characters " + kToken}) << c.what;
        } else {
            EXPECT_EQ(describe(r), describe(kNotFound)) << c.what;
            EXPECT_TRUE(asked.empty()) << c.what;
        }
    }
}

TEST(ResourceLoader, ADownloadMustMatchThePin) {
    Fixture f;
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
    EXPECT_FALSE(service.fetch);
    auto r = resources::load(f.places(), {service.address, kToken}, "fonts-characters", flag());
    EXPECT_EQ(describe(r), describe(kNotFound));
}

TEST(ResourceLoader, StopsWhenCancelled) {
    Fixture f;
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
        return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
    };
    const auto settled = std::max(at(info.st_mtim), at(info.st_ctim)) + resources::kSettleTime;
    while (std::chrono::system_clock::now() < settled) std::this_thread::sleep_until(settled);
}

// Once a folder file has matched its pin, a load trusts it only while it is the same file with
// the same pin: a swapped or rewritten file, even one whose time is set back, is checked again.
TEST(ResourceLoader, AFileThatMatchedItsPinIsCheckedAgainWhenItOrThePinChanges) {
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
             write_file(f.folder / "swap", kSecond);
             wait_until_settled(f.folder / "swap");
             std::filesystem::rename(f.folder / "swap", pack);
         },
         describe(kWrongHash)},
        {"rewritten in place", [&](Fixture&, const std::filesystem::path& pack) { write_file(pack, kSecond); },
         describe(kWrongHash)},
        {"rewritten with its old time",
         [&](Fixture&, const std::filesystem::path& pack) {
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
        wait_until_settled(pack);
        for (int load = 0; load < 2; ++load)
            EXPECT_EQ(describe(resources::load(f.places(), {"", ""}, "fonts-characters", flag())), "bytes " + kFirst);
        c.change(f, pack);
        EXPECT_EQ(describe(resources::load(f.places(), {"", ""}, "fonts-characters", flag())), c.expect);
    }
}

TEST(ResourceLoader, LoadsTheBuiltCharacterPack) {
    resources::Places places{TempDir().path(), std::string(VARNOK_BINARY_DIR) + "/resources"};
    auto r = resources::load(places, {"", ""}, resources::kFontPackResource, flag());
    ASSERT_FALSE(storage::error_of(r)) << describe(r);
    const std::string& pack = std::get<std::string>(r);
    auto font = fonts::font_from_pack(
        std::span(reinterpret_cast<const std::uint8_t*>(pack.data()), pack.size()), "BeVietnamProBold.ttf");
    EXPECT_TRUE(font.ok());
}

}  // namespace
