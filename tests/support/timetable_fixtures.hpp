#pragma once
// The timetable request every timetable test starts from: the catalog's defaults, the default
// machine, no stickers; and the small edits the tables of cases make to it.
#include "common/json.hpp"
#include "timetable/input.hpp"

#include <stdexcept>
#include <string>

namespace testing_support {

inline common::Json timetable_defaults() {
    auto catalog = common::parse_json_strict(timetable::input::catalog_text());
    if (!catalog.value) throw std::runtime_error("the timetable catalog does not parse: " + catalog.error);
    return catalog.value->at("defaults");
}

inline timetable::input::Request timetable_request() {
    timetable::input::Request request;
    request.settings = timetable_defaults();
    return request;
}

// "/bang/day" -> the member to change.
inline common::Json& at(common::Json& value, const std::string& pointer) {
    return value[common::Json::json_pointer(pointer)];
}

// A sticker mesh of one part holding `triangles` flat triangles.
inline common::Json sticker_mesh(std::size_t triangles, const std::string& color = "#ff0000") {
    common::Json numbers = common::Json::array();
    for (std::size_t i = 0; i < triangles; ++i)
        for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) numbers.push_back(v);
    return common::Json::array({{{"color", color}, {"triangles", std::move(numbers)}}});
}

inline common::Json placement(const std::string& code) {
    return {{"ma", code}, {"x", 0}, {"y", 0}, {"xoay", 0}, {"tyLe", 100}};
}

}  // namespace testing_support
