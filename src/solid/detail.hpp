#pragma once
// Internals shared by the cross-section files: conversion to Clipper's integer grid and back.
#include "solid/cross_section.hpp"

#include <clipper.hpp>

namespace solid::detail {

inline constexpr double kGridScale = 1e8;  // Clipper units per millimetre

ClipperLib::Paths to_grid(const Polygons& rings);
Polygons from_grid(const ClipperLib::Paths& paths);

// One Clipper pass. Its contours never cross, but two of them may touch at a corner.
ClipperLib::Paths clip(ClipperLib::ClipType type, const ClipperLib::Paths& subject, const ClipperLib::Paths* clip_paths,
                       ClipperLib::PolyFillType rule);

// Drops corners of each closed ring, smallest distance first, while a corner lies within
// `epsilon` grid units of the line through its two current neighbours. Rings keep at least three
// corners; their crossings, if any arise, are the caller's to clean.
ClipperLib::Paths simplify_rings(const ClipperLib::Paths& rings, double epsilon);

// Segments of a full circle of this radius when the caller gives no count.
int default_segments(double radius);

}  // namespace solid::detail
