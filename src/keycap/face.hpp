#pragma once
// One flat face of a keycap or legend: the area inside a ring and outside its holes, cut into
// triangles that all face up or all face down.
#include "keycap/shape.hpp"

#include <atomic>
#include <optional>
#include <span>
#include <string>

namespace keycap {

inline constexpr const char* kFaceFailed = "Không chia được mặt ký tự.";
inline constexpr const char* kFaceEmpty = "Mặt ký tự trống.";

// Appends the face at height z; nothing is appended when it fails. Rings may run either way and
// may repeat their first point at the end. When `stop` turns true meanwhile, the triangulation
// gives up and the answer is the build's cancelled sentence.
std::optional<std::string> cap(Triangles& out, const Ring& outer, std::span<const Ring> holes, double z, bool up,
                               const std::atomic<bool>* stop = nullptr);

}  // namespace keycap
