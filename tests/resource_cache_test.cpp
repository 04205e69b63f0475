// The resource cache: blobs named by their SHA-256, checked on the way in and on the way out.
#include "common/sha256.hpp"
#include "resources/cache.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using storage::StoreError;
using testing_support::names_in;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// The first two are for what is refused before storing, a malformed name or unfit content; the
// other three are for what a read meets on disk.
const StoreError kBadHash("INVALID_INPUT", "Mã tài nguyên không hợp lệ");
const StoreError kBadBlob("INVALID_INPUT", "Tài nguyên sai hash hoặc vượt giới hạn");
const StoreError kBadEntry("INVALID_INPUT", "Cache tài nguyên không hợp lệ");
const StoreError kTampered("INVALID_INPUT", "Cache tài nguyên sai hash");
const StoreError kUnreadable("READ_FAILED", "Không đọc được cache tài nguyên");

// An error is recorded as a test failure, so a nullopt without a recorded failure means the blob
// is not cached.
std::optional<std::string> read_ok(const TempDir& root, const std::string& hash) {
    auto result = resources::read(root.path(), hash);
    if (const auto* error = storage::error_of(result)) {
        ADD_FAILURE() << error->message;
        return std::nullopt;
    }
    return std::get<std::optional<std::string>>(result);
}

// A read that succeeds comes back as an error with an empty code, which equals none of the
// expected ones, so the comparison fails instead of a null pointer being followed.
StoreError read_error(const TempDir& root, const std::string& hash) {
    auto result = resources::read(root.path(), hash);
    const auto* error = storage::error_of(result);
    return error ? *error : StoreError("", "no error");
}

std::filesystem::path cache_file(const TempDir& root, const std::string& hash) {
    return root / "resources" / (hash + ".kvrpack");
}

TEST(ResourceCache, HashMustBeLowerHexBeforeItNamesAFile) {
    TempDir root;
    const std::string blob = "tài nguyên";
    const std::string hash = common::sha256_hex(blob);
    std::string upper = hash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The names fail for different reasons: 63 characters, 65, none, or 64 outside the hex
    // alphabet. "../" plus the remaining 61 characters is again 64 long, so a length check alone
    // would let it through.
    for (const std::string& bad : {upper, hash.substr(1), hash + "0", std::string(), std::string(64, 'g'),
                                   "../" + hash.substr(3), std::string("../../../../../../../../etc/passwd")}) {
        EXPECT_EQ(*storage::error_of(resources::location(root.path(), bad)), kBadHash) << bad;
        EXPECT_EQ(resources::write(root.path(), bad, blob), kBadHash) << bad;
        EXPECT_EQ(read_error(root, bad), kBadHash) << bad;
    }
    // The refused writes must not have created even the resources folder.
    EXPECT_TRUE(names_in(root.path()).empty());
    EXPECT_EQ(resources::write(root.path(), hash, blob), std::nullopt);
    EXPECT_EQ(read_ok(root, hash), blob);
}

TEST(ResourceCache, NeverWrittenIsNotCached) {
    TempDir root;
    EXPECT_EQ(read_ok(root, common::sha256_hex("x")), std::nullopt);
    desktop::NativeState state(root.path());
    // The command has no separate value for "not cached": it answers with an empty body. That
    // stays unambiguous because an empty blob is refused on write.
    auto body = resources::read_resource_cache(state, common::sha256_hex("x"));
    EXPECT_EQ(std::get<std::string>(body), "");
}

TEST(ResourceCache, LargestBlobRoundTripsVerifiedByItsHash) {
    TempDir root;
    std::string blob(resources::kMaxBlobBytes, '\0');
    // Varied bytes instead of a constant fill, so that a piece lost, repeated or moved on the way
    // to disk and back would change the hash.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string hash = common::sha256_hex(blob);
    ASSERT_EQ(resources::write(root.path(), hash, blob), std::nullopt);
    std::optional<std::string> back = read_ok(root, hash);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->size(), blob.size());
    EXPECT_EQ(common::sha256_hex(*back), hash);

    // One byte over the limit, with the hash worked out again, so the size is the only thing
    // wrong.
    blob.push_back('x');
    EXPECT_EQ(resources::write(root.path(), common::sha256_hex(blob), blob), kBadBlob);
}

TEST(ResourceCache, WriteRefusesABlobThatIsNotItsName) {
    TempDir root;
    EXPECT_EQ(resources::write(root.path(), common::sha256_hex("other"), "blob"), kBadBlob);
    // Here the name does match the content, so it is the emptiness itself that is refused.
    EXPECT_EQ(resources::write(root.path(), common::sha256_hex(""), ""), kBadBlob);
    EXPECT_TRUE(names_in(root.path()).empty());
}

TEST(ResourceCache, TamperedOrSwappedEntriesAreRefusedAndKept) {
    TempDir root;
    const std::string blob = "blob-content", hash = common::sha256_hex(blob);
    ASSERT_EQ(resources::write(root.path(), hash, blob), std::nullopt);

    // `plant` puts a bad entry at `at`; `valid` is the path of the good blob written above, which
    // only the link case uses. The lambdas capture nothing, which is what lets them convert to
    // plain function pointers.
    struct Case {
        const char* what;
        std::string content;  // written under the name of `what`'s own hash
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& valid);
        StoreError expected;
    } cases[] = {
        {"content changed", "blob-contenT",
         [](const std::filesystem::path& at, const std::filesystem::path&) { write_file(at, "blob-contenT"); },
         kTampered},
        {"a link to a valid blob", "",
         [](const std::filesystem::path& at, const std::filesystem::path& valid) {
             // The blob behind the link does not match this entry's name, so following the link
             // would give kTampered. kBadEntry shows that the entry is refused for being a link.
             std::filesystem::create_symlink(valid, at);
         },
         kBadEntry},
        {"a folder", "", [](const std::filesystem::path& at, const std::filesystem::path&) {
             std::filesystem::create_directory(at);
         },
         kBadEntry},
        {"a FIFO", "", [](const std::filesystem::path& at, const std::filesystem::path&) {
             // Opening a FIFO for reading normally blocks until a writer appears, so a read that
             // did so before looking at the file type would hang the test.
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         },
         kBadEntry},
        {"an empty file", "", [](const std::filesystem::path& at, const std::filesystem::path&) { write_file(at, ""); },
         kBadEntry},
        {"a file over 64 MiB", "", [](const std::filesystem::path& at, const std::filesystem::path&) {
             write_file(at, "x");
             // The smallest size that must be refused; the round trip of the largest blob covers
             // the limit itself.
             std::filesystem::resize_file(at, resources::kMaxBlobBytes + 1);  // sparse: never read
         },
         kBadEntry},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case under a hash of its own, planted where a valid blob of that hash would be.
        const std::string own = common::sha256_hex("case " + std::to_string(n++));
        // The resources folder exists already, made by the write of the valid blob, so a case can
        // create its entry directly.
        const auto at = cache_file(root, own);
        c.plant(at, cache_file(root, hash));
        EXPECT_EQ(read_error(root, own), c.expected);
        // symlink_status looks at the entry itself and does not follow it, so a link counts by its
        // own presence.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(at)));  // never deleted
    }
    EXPECT_EQ(read_ok(root, hash), blob);
}

TEST(ResourceCache, FolderFaults) {
    TempDir root;
    // With a regular file in the folder's place, a write cannot create the folder. A read must
    // report the fault and not mistake it for a blob that was never cached.
    write_file(root / "resources", "a file where the folder should be");
    const std::string blob = "b", hash = common::sha256_hex(blob);
    EXPECT_EQ(resources::write(root.path(), hash, blob),
              StoreError("WRITE_FAILED", "Không tạo được cache tài nguyên"));
    EXPECT_EQ(read_error(root, hash), kUnreadable);

    TempDir other;
    std::filesystem::create_directories(cache_file(other, hash));  // a folder as the target
    storage::Status failed = resources::write(other.path(), hash, blob);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->code, "WRITE_FAILED");
    // Only the planted folder is left: a failed write must not leave a temporary file beside its
    // target.
    EXPECT_EQ(names_in(other / "resources"), std::vector<std::string>{hash + ".kvrpack"});
}

TEST(ResourceCommands, WriteRequestChecksComeFirst) {
    const std::string body = "blob";
    const StoreError kNoHash("INVALID_INPUT", "Thiếu hash tài nguyên");
    const StoreError kNotBinary("INVALID_INPUT", "Yêu cầu tài nguyên phải là dữ liệu binary trong giới hạn");
    const std::string too_big(resources::kMaxBlobBytes + 1, 'x');
    // A null `body` stands for a request whose body was not binary, and an empty `expected` for
    // one that is accepted. The first case has both faults and expects kNoHash, which fixes the
    // order: header first, then body. A lone tab passes because the form of the hash is not
    // checked at this step; resources::write refuses such a name later.
    struct Case {
        const char* what;
        std::map<std::string, std::string> headers;
        const std::string* body;
        std::optional<StoreError> expected;
    } cases[] = {
        {"no header, JSON body", {}, nullptr, kNoHash},
        {"no header", {}, &body, kNoHash},
        {"header with a line break", {{"x-resource-hash", "ab\ncd"}}, &body, kNoHash},
        {"header with a DEL", {{"x-resource-hash", "ab\x7f"}}, &body, kNoHash},
        {"header with UTF-8", {{"x-resource-hash", "hàsh"}}, &body, kNoHash},
        {"JSON body", {{"x-resource-hash", "abc"}}, nullptr, kNotBinary},
        {"body over 64 MiB", {{"x-resource-hash", "abc"}}, &too_big, kNotBinary},
        {"empty header and tab pass here", {{"x-resource-hash", "\t"}}, &body, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = resources::check_write_request(c.headers, c.body);
        if (c.expected) {
            ASSERT_NE(storage::error_of(result), nullptr);
            EXPECT_EQ(*storage::error_of(result), *c.expected);
        } else {
            EXPECT_EQ(storage::error_of(result), nullptr);
        }
    }
}

TEST(ResourceCommands, WriteHoldsTheWriteLock) {
    TempDir root;
    desktop::NativeState state(root.path());
    const std::string blob = "b", hash = common::sha256_hex(blob);
    // The hash and the blob are valid, so the poisoned lock is the only possible cause of the
    // failure. The missing folder below shows that the lock is taken before anything is created on
    // disk.
    state.write_lock.lock().poison();
    EXPECT_EQ(resources::write_resource_cache(state, hash, blob),
              StoreError("WRITE_FAILED", "Không truy cập được trạng thái dự án."));
    EXPECT_FALSE(std::filesystem::exists(root / "resources"));
}

}  // namespace
