#pragma once
// The records of a charm build: the six keycap settings plus the character size, the body and
// its hanging hole, and one glyph outline per charm; how they are read from JSON and checked.
#include "common/json.hpp"
#include "keycap/glyph.hpp"
#include "keycap/input.hpp"

#include <optional>
#include <string>
#include <vector>

namespace charm {

// The hanging hole, bored across the body parallel to the bed.
struct Hole {
    double d = 4;                      // diameter; 0: no hole
    std::string hinh = "tron";         // "tron" round, "giot" a drop pointing at the legend face
    double goc = 0;                    // axis direction in the letter's plane, degrees counter-clockwise
    double lech = 0;                   // axis offset in the letter's plane, across the axis
    double lech_z = 0;                 // axis offset from mid-thickness, towards the legend face
    double slot = 0;                   // distance between the end circles of an elongated hole
    std::string huong_slot = "ngang";  // "ngang" in the charm's plane, "doc" across the thickness
    double vat = 0.6;                  // chamfer of the mouths; 0.05 or less: none
    friend bool operator==(const Hole&, const Hole&) = default;
};

// The body.
struct Shape {
    std::string dang = "om";  // "om" hugs the letter, "tron" a disc, "vuong" a rounded square
    double le = 1.6;          // border of an "om" body
    double han = 0.8;         // first closing radius joining the pieces of an "om" body
    double R = 0;             // range-checked only
    double bo_goc = 2;        // corner radius of a "vuong" body
    double day = 8;           // body thickness
    double cao = 0.8;         // range-checked only
    bool up_mat = false;      // "kham": deliver turned over, legend face on the bed
    Hole lo;
    friend bool operator==(const Shape&, const Shape&) = default;
};

struct Parameters {
    std::string mode;  // "noi" raised legend, "kham" inlaid legend
    double height = 0;
    double bed = 0;
    double gap = 0;
    std::string base_color;
    std::string text_color;
    double size = 0;  // character size; round and square bodies are size + 6 across
    Shape charm;      // absent in JSON: every default
};

struct Input {
    Parameters parameters;
    std::vector<keycap::Glyph> glyphs;  // one charm each
};

inline constexpr const char* kBadSettings = "Thông số Charm không hợp lệ.";
inline constexpr const char* kBadKind = "Kiểu Charm hoặc lỗ không hợp lệ.";

// The keycap view of the settings: the six fields both builders share.
keycap::Parameters keycap_parameters(const Parameters& parameters);

// Nothing when the input may be built, else the first failure: the keycap validation of the
// shared settings and the glyphs, then the charm's number ranges, then its kinds.
std::optional<std::string> check_parameters(const Input& input);

// Readers of the JSON forms. An object names its fields (undeclared keys are refused, missing
// optional ones take their defaults); an array gives them in declared order, a Shape or a Hole
// possibly shorter, a Parameters with seven or eight elements. On refusal they answer the
// reader's message, naming the key, the type found or the expected record.
std::optional<std::string> read_input(const common::Json& value, Input& out);
std::optional<std::string> read_parameters(const common::Json& value, Parameters& out);
std::optional<std::string> read_shape(const common::Json& value, Shape& out);
std::optional<std::string> read_hole(const common::Json& value, Hole& out);

}  // namespace charm
