#pragma once
// Closed solids as values, in the manner of the cross sections: every operation is const and
// answers a new solid that shares its operands. Operations are recorded and evaluated lazily,
// the first time a status, a mesh or a measure is asked for; the result is kept for later askers.
// An evaluation runs under the execution context attached to the solid that is asked, and stops
// with Status::Cancelled once that context is cancelled (also inside a boolean operation).
#include "solid/cross_section.hpp"
#include "solid/execution_context.hpp"
#include "solid/mesh.hpp"
#include "solid/status.hpp"

#include <memory>
#include <vector>

namespace solid {

enum class OpType { Add, Subtract, Intersect };

struct Node;  // the recorded operation, defined where solids are evaluated

class Solid {
public:
    Solid();  // empty

    // The cross section swept straight up from z = 0 to z = height; empty for no area or a
    // height that is not positive.
    static Solid extrude(const CrossSection& section, double height);
    // A closed mesh of triangles counter-clockwise seen from outside, taken as it is.
    static Solid of_mesh(MeshGL64 mesh);
    // The first solid combined with each following one in turn: united, or with each taken
    // away, or intersected.
    static Solid batch_boolean(const std::vector<Solid>& solids, OpType op);

    Solid operator+(const Solid& other) const;  // union
    Solid operator-(const Solid& other) const;  // difference
    Solid operator^(const Solid& other) const;  // intersection

    Solid translate(double x, double y, double z) const;
    // Turns about the x axis, then y, then z, each counter-clockwise seen from its positive end;
    // quarter turns are exact.
    Solid rotate(double x_degrees, double y_degrees, double z_degrees) const;
    // The convex hull of the solid's corners.
    Solid hull() const;

    // The same solid, evaluated under `context` (none: never cancelled).
    Solid with_context(std::shared_ptr<ExecutionContext> context) const;

    Status status() const;
    // The evaluated mesh; empty when the evaluation failed.
    MeshGL64 mesh() const;
    bool is_empty() const;
    double volume() const;
    std::size_t num_tri() const;

private:
    Solid(std::shared_ptr<const Node> node, std::shared_ptr<ExecutionContext> context);
    std::shared_ptr<const Node> node_;
    std::shared_ptr<ExecutionContext> context_;
};

}  // namespace solid
