#pragma once
// The non-zero union of a glyph's rings on the integer grid. Most glyphs are drawn as rings that
// neither cross nor touch one another, nested with alternating directions; their union is the rings
// themselves, only turned so that outer rings run counter-clockwise and holes clockwise. Those are
// recognised exactly (integer arithmetic, every contact counts) and handed back without the
// general polygon clipper, which is by far the costliest step of outlining such a glyph.
#include <clipper.hpp>

namespace fonts {

// When `rings` are already their own non-zero union, writes them to `out`, each turned as the
// clipper would hand it back (outer rings of positive area, holes negative), and answers true.
// Answers false, with `out` unspecified, for anything else: crossings, touching vertices or edges,
// repeated points, three points on a line, rings of no area, overlapping rings of one direction,
// or more work than a simple glyph takes.
bool rings_already_united(const ClipperLib::Paths& rings, ClipperLib::Paths& out);

// The non-zero union of `rings` into `out`: the rings themselves when they already are their
// union, else by `clipper`, which is cleared first so that one object serves many glyphs.
void unite_rings(const ClipperLib::Paths& rings, ClipperLib::Clipper& clipper, ClipperLib::Paths& out);

}  // namespace fonts
