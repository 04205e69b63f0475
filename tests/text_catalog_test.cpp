// The text catalog the program carries: its internal agreements (presets against defaults,
// ranges against defaults) and its font list against the character font pack that serves it.
#include "common/json.hpp"
#include "text_product/catalog.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using common::OrderedJson;

OrderedJson catalog() {
    // Ordered: the presets must hold the keys of `defaults` in the same order.
    return OrderedJson::parse(text_product::catalog_text());
}

std::vector<std::string> keys_of(const OrderedJson& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(TextCatalog, IsStrictJsonWithItsSections) {
    common::JsonParseResult strict = common::parse_json_strict(text_product::catalog_text());
    ASSERT_TRUE(strict.value) << strict.error;  // no repeated key anywhere
    EXPECT_EQ(keys_of(catalog()),
              (std::vector<std::string>{"defaults", "presets", "ranges", "products", "fields", "fonts"}));
}

TEST(TextCatalog, EveryPresetHoldsTheKeysOfTheDefaultsInTheirOrder) {
    const OrderedJson c = catalog();
    const std::vector<std::string> defaults = keys_of(c["defaults"]);
    EXPECT_EQ(keys_of(c["presets"]), (std::vector<std::string>{"moc-khoa", "de-ban", "logo-cong"}));
    for (const auto& [name, preset] : c["presets"].items()) {
        EXPECT_EQ(keys_of(preset), defaults) << name;
        EXPECT_EQ(preset["product"], name) << name;
    }
    std::vector<std::string> products;
    for (const auto& product : c["products"]) products.push_back(product["ma"].get<std::string>());
    EXPECT_EQ(products, keys_of(c["presets"]));
}

TEST(TextCatalog, EveryRangeNamesADefaultThatLiesInside) {
    const OrderedJson c = catalog();
    const OrderedJson& defaults = c["defaults"];
    for (const auto& [key, range] : c["ranges"].items()) {
        ASSERT_TRUE(defaults.contains(key)) << key;
        const double min = range["min"].get<double>(), max = range["max"].get<double>();
        EXPECT_LT(min, max) << key;
        EXPECT_GT(range["buoc"].get<double>(), 0) << key;
        if (range.contains("keo")) {
            EXPECT_GE(range["keo"]["min"].get<double>(), min) << key;
            EXPECT_LE(range["keo"]["max"].get<double>(), max) << key;
        }
        // A null default means "automatic"; every other default must pass its own range.
        const OrderedJson& value = defaults[key];
        if (value.is_null()) continue;
        ASSERT_TRUE(value.is_number()) << key;
        EXPECT_GE(value.get<double>(), min) << key;
        EXPECT_LE(value.get<double>(), max) << key;
    }
}

TEST(TextCatalog, TheNativeFontListIsTheCatalogsByteSortedAndNamedByItsValue) {
    const OrderedJson c = catalog();
    std::vector<std::string> values;
    for (const auto& font : c["fonts"]) {
        EXPECT_EQ(font["value"], font["label"]);
        values.push_back(font["value"].get<std::string>());
    }
    EXPECT_EQ(text_product::library_fonts(), values);
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1], values[i]) << values[i];  // byte order
    EXPECT_TRUE(text_product::is_library_font(c["defaults"]["font"].get<std::string>()));

    const std::pair<const char*, bool> names[] = {
        {"AbrilFatface", true}, {"ZenAntique", true}, {"VT323", true},
        {"abrilfatface", false}, {"AbrilFatface.ttf", false}, {"", false}, {"system:0", false},
    };
    for (const auto& [name, known] : names) EXPECT_EQ(text_product::is_library_font(name), known) << name;
}

// Each library font names the entry VALUE + ".ttf" of the character font pack. The pack's list
// file says which fonts it packs and which catalog fonts no installed package provides yet; the
// second list may only shrink towards empty, and a catalog font on neither list is a fault.
TEST(TextCatalog, EveryLibraryFontIsInTheCharacterFontPack) {
    std::ifstream in(std::string(VARNOK_SOURCE_DIR) + "/tools/fonts-characters.json", std::ios::binary);
    common::JsonParseResult list = common::parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(list.value) << list.error;
    std::set<std::string> packed, unavailable;
    for (const auto& entry : (*list.value)["fonts"]) packed.insert(entry["name"].get<std::string>());
    if (list.value->contains("unavailable"))
        for (const auto& name : (*list.value)["unavailable"]) unavailable.insert(name.get<std::string>());

    std::set<std::string> catalog_files;
    for (const std::string& font : text_product::library_fonts()) {
        const std::string file = font + ".ttf";
        catalog_files.insert(file);
        EXPECT_TRUE(packed.count(file) == 1 || unavailable.count(file) == 1) << file << " is not in the font pack";
        EXPECT_FALSE(packed.count(file) == 1 && unavailable.count(file) == 1) << file << " is listed twice";
    }
    for (const std::string& file : unavailable) EXPECT_EQ(catalog_files.count(file), 1u) << file;
}

}  // namespace
