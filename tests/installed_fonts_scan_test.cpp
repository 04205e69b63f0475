// The scan of the font folders, the registry it fills, and the checked hand-out of a listed
// font's bytes. Every test walks folders of its own through a registry of its own.
#include "installed_fonts/installed_fonts.hpp"
#include "support/font_fixtures.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using installed_fonts::InstalledFont;
using installed_fonts::Registry;
using testing_support::fixture_font;
using testing_support::put;
using testing_support::read_file;
using testing_support::sha256sum_id;

// Keeps the order of the scan, so comparing the result with a list checks the sorting as well as
// which fonts were found.
std::vector<std::string> labels(const std::vector<InstalledFont>& fonts) {
    std::vector<std::string> out;
    for (const InstalledFont& f : fonts) out.push_back(f.label);
    return out;
}

// Shared ground for the tests: a temporary folder, a registry that looks only where the test says,
// and shortcuts to run a scan and to read back what it stored.
class Scan : public ::testing::Test {
protected:
    // Only the temporary folder is made canonical, so the name below it need not exist yet.
    // Without this, a link somewhere in the temporary path could make the paths compared later
    // differ in spelling.
    fs::path root(const std::string& name) { return fs::canonical(dir.path()) / name; }

    // The closure holds its own copy of the list, so the registry can ask for the roots long after
    // this parameter is gone.
    Registry registry_over(std::vector<fs::path> roots) {
        return Registry([roots] { return roots; });
    }

    // A function that returns a value cannot use ASSERT_TRUE, so a failed scan is recorded here
    // and gives an empty list. Callers that index into the list check its size or labels with an
    // ASSERT first.
    std::vector<InstalledFont> scan(Registry& registry) {
        fonts::Result<std::vector<InstalledFont>> result = installed_fonts::discover(registry);
        EXPECT_TRUE(result.ok());
        return result.ok() ? *result : std::vector<InstalledFont>{};
    }

    // Copies the map while the lock is held. The temporary guard is gone when the call returns, so
    // a test can look at the copy and scan again without blocking itself.
    installed_fonts::RegistryMap registered(Registry& registry) { return *registry.cell().lock(); }

    testing_support::TempDir dir;
};

TEST_F(Scan, ListsEachFontFileOnceAndSkipsWhatIsNoSingleFontFile) {
    fs::path system = root("system"), user = root("user"), elsewhere = root("elsewhere");
    put(testing_support::kDejaVuSans, system / "DejaVuSans.ttf");
    // Found in a subfolder with an upper-case extension; the next one has mixed case, so the
    // extension has to be matched without regard to letter case.
    put(fixture_font("typographic.ttf"), system / "sub" / "Typographic.TTF");
    put(fixture_font("second-choice.ttf"), system / "sub" / "deeper" / "second.Otf");
    put(fixture_font("cff.otf"), system / "cff.otf");
    put(fixture_font("collection.ttf"), system / "collection.ttf");             // a collection: its tag
    testing_support::write_file(system / "broken.ttf", std::string(100, 'x'));  // no font
    testing_support::write_file(system / "tiny.ttf", "OTTO");                   // under 12 bytes
    put(fixture_font("case-upper.ttf"), system / "font.woff");                  // wrong extension
    put(fixture_font("case-upper.ttf"), system / "font.ttc");
    put(fixture_font("case-upper.ttf"), system / "ttf");                        // no extension
    // The same bytes again in the later root: listed once, under the first root.
    put(testing_support::kDejaVuSans, user / "copy-of-dejavu.ttf");
    // Links are never followed, to files or to folders, even to fonts found nowhere else.
    put(fixture_font("case-lower.ttf"), elsewhere / "linked.ttf");
    // The target's label would begin with "varnok case". It is missing from the expected list,
    // which shows that neither this link nor the folder link below was followed.
    fs::create_symlink(elsewhere / "linked.ttf", user / "link.ttf");
    fs::create_directory_symlink(elsewhere, user / "linked-folder");

    // The third root does not exist and the fourth is a file, not a folder. Neither may make the
    // scan fail, and the later roots must not displace what the first one gave.
    Registry registry = registry_over({system, user, root("missing"), system / "DejaVuSans.ttf"});
    std::vector<InstalledFont> fonts = scan(registry);

    // A label is the family, a dash and the style, and the list is sorted by it: "Varnok CFF"
    // comes before "Varnok Typo". The ASSERT guards the indexing that follows.
    ASSERT_EQ(labels(fonts), (std::vector<std::string>{"DejaVu Sans — Book", "Second Choice — Regular",
                                                       "Varnok CFF — Regular", "Varnok Typo — Wide Bold"}));
    EXPECT_EQ(fonts[0].id, sha256sum_id(testing_support::kDejaVuSans));
    EXPECT_EQ(fonts[0].family, "DejaVu Sans");
    EXPECT_EQ(fonts[0].style, "Book");
    EXPECT_EQ(fonts[3].id, sha256sum_id(fixture_font("typographic.ttf")));

    installed_fonts::RegistryMap map = registered(registry);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(fonts[0].id).path, system / "DejaVuSans.ttf");
    EXPECT_EQ(map.at(fonts[0].id).root, system);
    EXPECT_EQ(map.at(fonts[3].id).path, system / "sub" / "Typographic.TTF");
}

TEST_F(Scan, LabelsEqualButForLetterCaseSortByIdentifier) {
    put(fixture_font("case-lower.ttf"), root("fonts") / "a.ttf");
    put(fixture_font("case-upper.ttf"), root("fonts") / "b.ttf");
    Registry registry = registry_over({root("fonts")});
    std::vector<InstalledFont> fonts = scan(registry);
    ASSERT_EQ(fonts.size(), 2u);
    // The test does not know which file has the smaller hash, so it checks the order of the
    // identifiers here and the two labels as a set below.
    EXPECT_LT(fonts[0].id, fonts[1].id);
    std::set<std::string> seen{fonts[0].label, fonts[1].label};
    EXPECT_EQ(seen, (std::set<std::string>{"varnok case — Regular", "VARNOK CASE — Regular"}));
}

TEST_F(Scan, SearchesEightFolderLevelsBelowARoot) {
    fs::path eight = root("fonts");
    // Builds level1/level2/.../level8 under the root. A font directly inside level8 is still
    // found, while one inside level9 is not.
    for (int level = 1; level <= 8; ++level) eight /= "level" + std::to_string(level);
    put(fixture_font("typographic.ttf"), eight / "found.ttf");
    put(fixture_font("second-choice.ttf"), eight / "level9" / "too-deep.ttf");
    Registry registry = registry_over({root("fonts")});
    EXPECT_EQ(labels(scan(registry)), std::vector<std::string>{"Varnok Typo — Wide Bold"});
}

// 20,000 entries are looked at, over all roots together; the scan stops at the next one.
TEST_F(Scan, StopsAfterTwentyThousandEntries) {
    struct Case {
        int fillers;
        std::vector<std::string> listed;
    } cases[] = {
        {19'998, {"Second Choice — Regular", "Varnok Typo — Wide Bold"}},  // 20,000 entries in all
        {19'999, {"Varnok Typo — Wide Bold"}},                             // the second root's font is the 20,001st
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, so that the fillers of one never count towards the limit
        // of the next.
        testing_support::TempDir here;
        fs::path first = fs::canonical(here.path()) / "first", second = fs::canonical(here.path()) / "second";
        fs::create_directories(first / "fill");
        put(fixture_font("typographic.ttf"), first / "typographic.ttf");
        put(fixture_font("second-choice.ttf"), second / "second.ttf");
        // The filler folder counts as one entry of the root, its files as the rest.
        for (int i = 0; i < c.fillers - 1; ++i) {
            // Empty files without an extension: they count as entries but can never be listed as
            // fonts. With 19,998 fillers the first root holds the font, the filler folder and
            // 19,997 files, 19,999 entries in all, which leaves the second root's font as number
            // 20,000.
            int fd = ::open((first / "fill" / std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        // The order matters: the first root must use up the count before the second is reached.
        // Its own font is within the limit in both cases, whatever order the folder is read in.
        Registry registry = registry_over({first, second});
        EXPECT_EQ(labels(scan(registry)), c.listed) << c.fillers;
    }
}

TEST(FontFolders, TheLinuxFoldersAndTheUsersOnlyWithAnAbsoluteHome) {
    using Roots = std::vector<fs::path>;
    const Roots system{"/usr/share/fonts", "/usr/local/share/fonts"};
    // A null pointer is what getenv gives for a variable that is not set. Like an empty or
    // relative home, it adds no user folders.
    EXPECT_EQ(installed_fonts::default_roots(nullptr), system);
    EXPECT_EQ(installed_fonts::default_roots(""), system);
    EXPECT_EQ(installed_fonts::default_roots("relative/home"), system);
    // The user's folders come after the system ones. Since the first root wins for equal bytes, a
    // font installed in both places is listed under the system folder.
    EXPECT_EQ(installed_fonts::default_roots("/home/lan"),
              (Roots{"/usr/share/fonts", "/usr/local/share/fonts", "/home/lan/.local/share/fonts", "/home/lan/.fonts"}));
}

TEST_F(Scan, EveryScanReplacesTheWholeRegistry) {
    put(fixture_font("typographic.ttf"), root("fonts") / "a.ttf");
    put(fixture_font("cff.otf"), root("fonts") / "b.otf");
    Registry registry = registry_over({root("fonts")});
    ASSERT_EQ(scan(registry).size(), 2u);
    fs::remove(root("fonts") / "a.ttf");
    ASSERT_EQ(scan(registry).size(), 1u);
    // The list alone would not show an entry left behind in the registry, so the stored map is
    // checked too.
    installed_fonts::RegistryMap map = registered(registry);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, sha256sum_id(fixture_font("cff.otf")));
}

TEST_F(Scan, APoisonedRegistryAnswersTheMessage) {
    put(fixture_font("typographic.ttf"), root("fonts") / "a.ttf");
    Registry registry = registry_over({root("fonts")});
    // The guard is a temporary and ends with this statement, so the calls below meet a poisoned
    // lock, not one that is still held.
    registry.cell().lock().poison();
    fonts::Result<std::vector<InstalledFont>> listed = installed_fonts::discover(registry);
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(), installed_fonts::unavailable());
    // The identifier is well formed and belongs to a real file, so the failure can only come from
    // the poisoned registry and not from the check of the identifier.
    fonts::Result<std::string> bytes = installed_fonts::font_bytes(registry, sha256sum_id(root("fonts") / "a.ttf"));
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), installed_fonts::unavailable());
}

// Adds two installed fonts and a registry over them that has not been scanned yet. The members
// depend on their order: the base's temporary folder exists before the font folder's path is
// built, and that path before the registry takes it. The files are written last, in the
// constructor body.
class FontBytes : public Scan {
protected:
    FontBytes() {
        put(fixture_font("typographic.ttf"), fonts / "typographic.ttf");
        put(fixture_font("cff.otf"), fonts / "cff.otf");
    }
    // Turns either outcome into text, so one comparison checks both that the request failed and
    // with which message. If bytes were served, the mismatch shows how many.
    std::string failure(std::string_view id) {
        // The member called fonts does not get in the way here: before a double colon, C++ looks
        // only for namespaces and types.
        fonts::Result<std::string> got = installed_fonts::font_bytes(registry, id);
        return got.ok() ? "served " + std::to_string(got->size()) + " bytes" : got.error();
    }

    fs::path fonts = root("fonts");
    Registry registry = registry_over({fonts});
    // Computed from the fixture file and not taken from a scan, so the expected identifier does
    // not depend on the code under test.
    const std::string typographic = sha256sum_id(fixture_font("typographic.ttf"));
    const std::string& unavailable = installed_fonts::unavailable();
};

TEST_F(FontBytes, ServesAListedFontAndFindsANewOneByAFreshScan) {
    scan(registry);
    fonts::Result<std::string> got = installed_fonts::font_bytes(registry, typographic);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, read_file(fixture_font("typographic.ttf")));

    put(fixture_font("second-choice.ttf"), fonts / "new.ttf");  // installed after the list was made
    // This identifier is not in the registry, so the call has to scan again before it can find the
    // file.
    got = installed_fonts::font_bytes(registry, sha256sum_id(fixture_font("second-choice.ttf")));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, read_file(fixture_font("second-choice.ttf")));
}

TEST_F(FontBytes, AMalformedIdFailsWithoutAScanAnUnknownOneAfterOne) {
    // A good identifier is the 7 characters "system:" and 64 lower-case hex digits, 71 in all.
    // These have upper-case digits, one character too few, one too many, and no prefix.
    for (std::string id : {"system:" + std::string(64, 'A'), typographic.substr(0, 70), typographic + "0",
                           typographic.substr(7)}) {
        EXPECT_EQ(failure(id), unavailable) << id;
        // No scan has run in this test so far, and any scan would have registered the two fonts,
        // so an empty map proves that none took place.
        EXPECT_TRUE(registered(registry).empty()) << "scanned for " << id;
    }
    // Well formed but matching neither font: the lookup scans, still finds nothing and fails. The
    // two entries checked next are the trace of that scan.
    EXPECT_EQ(failure("system:" + std::string(64, '0')), unavailable);
    EXPECT_EQ(registered(registry).size(), 2u);
}

TEST_F(FontBytes, AFileThatChangedSinceTheListIsNotServed) {
    const fs::path file = fonts / "typographic.ttf";
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"edited in place", [&] { testing_support::write_file(file, read_file(fixture_font("second-choice.ttf"))); }},
        {"grown by a byte", [&] { testing_support::write_file(file, read_file(fixture_font("typographic.ttf")) + "x"); }},
        {"moved within the folder", [&] { fs::rename(file, fonts / "renamed.ttf"); }},
        {"removed", [&] { fs::remove(file); }},
        {"replaced by a link to the same bytes", [&] {
             // The bytes behind the link still have the right hash, so comparing hashes alone
             // would let this through; the link itself has to be refused.
             put(fixture_font("typographic.ttf"), root("elsewhere") / "same.ttf");
             fs::remove(file);
             fs::create_symlink(root("elsewhere") / "same.ttf", file);
         }},
        {"replaced by a link inside the folder", [&] {
             // The right bytes are still in the folder as real.ttf, and a new scan would find
             // them. The expected failure shows that an identifier already listed is tied to its
             // recorded path and is not searched for again, as with the plain move above.
             fs::rename(file, fonts / "real.ttf");
             fs::create_symlink(fonts / "real.ttf", file);
         }},
    };
    for (const Case& c : cases) {
        // Undoes the previous case, which may have left a link or a renamed copy behind. The scan
        // after it then records the file at its original path.
        fs::remove_all(fonts);
        fs::remove_all(root("elsewhere"));
        put(fixture_font("typographic.ttf"), file);
        scan(registry);
        // Proves that the font is served before the change, so the failure afterwards is due to
        // the change alone.
        ASSERT_EQ(failure(typographic), "served " + std::to_string(read_file(file).size()) + " bytes") << c.what;
        c.change();
        EXPECT_EQ(failure(typographic), unavailable) << c.what;
    }
}

TEST_F(FontBytes, AnEditedFontIsListedUnderItsNewIdentifierAfterTheNextScan) {
    scan(registry);
    testing_support::write_file(fonts / "typographic.ttf", read_file(fixture_font("second-choice.ttf")));
    // The old identifier is refused although a readable font is still at that path, because the
    // bytes no longer match it.
    EXPECT_EQ(failure(typographic), unavailable);
    std::vector<InstalledFont> listed = scan(registry);
    std::vector<std::string> ids;
    for (const InstalledFont& f : listed) ids.push_back(f.id);
    // Sorted by label, not by identifier or file name: "Second Choice" comes before "Varnok CFF".
    // The old identifier is gone.
    EXPECT_EQ(ids, (std::vector<std::string>{sha256sum_id(fixture_font("second-choice.ttf")),
                                             sha256sum_id(fixture_font("cff.otf"))}));
}

}  // namespace
