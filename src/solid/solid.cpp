#include "solid/solid.hpp"

#include "solid/angles.hpp"
#include "solid/kernel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace solid {

namespace {

// A 3x4 affine map, row by row: x' = m0 x + m1 y + m2 z + m3, and so on.
using Affine = std::array<double, 12>;

constexpr Affine kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

Affine compose(const Affine& outer, const Affine& inner) {
    Affine out{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double v = c == 3 ? outer[4 * r + 3] : 0;
            for (int k = 0; k < 3; ++k) v += outer[4 * r + k] * inner[4 * k + c];
            out[4 * r + c] = v;
        }
    }
    return out;
}

struct Box {
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    double hi[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
};

Box box_of(const MeshGL64& mesh) {
    Box box;
    for (std::size_t i = 0; i + 2 < mesh.vert_properties.size(); i += mesh.num_prop)
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(box.lo[k], mesh.vert_properties[i + k]);
            box.hi[k] = std::max(box.hi[k], mesh.vert_properties[i + k]);
        }
    return box;
}

// Boxes that do not even touch: the solids inside share no point, so a union is the two meshes
// side by side and a difference leaves the first unchanged.
bool apart(const Box& a, const Box& b) {
    for (int k = 0; k < 3; ++k)
        if (a.hi[k] < b.lo[k] || b.hi[k] < a.lo[k]) return true;
    return false;
}

Box hull_of(const Box& a, const Box& b) {
    Box out;
    for (int k = 0; k < 3; ++k) {
        out.lo[k] = std::min(a.lo[k], b.lo[k]);
        out.hi[k] = std::max(a.hi[k], b.hi[k]);
    }
    return out;
}

struct Evaluated {
    Status status = Status::NoError;
    std::shared_ptr<const MeshGL64> mesh;  // rounded to doubles
    kernel::Exact exact;                   // a boolean's result as it was computed, unrounded
};

std::shared_ptr<const MeshGL64> no_mesh() {
    static const std::shared_ptr<const MeshGL64> empty = std::make_shared<const MeshGL64>();
    return empty;
}

}  // namespace

struct Node {
    enum class Kind { Leaf, Transform, Boolean, Hull } kind = Kind::Leaf;
    Evaluated leaf;  // Leaf: the mesh, or the status of a failed construction
    Affine matrix = kIdentity;  // Transform
    OpType op = OpType::Add;    // Boolean
    std::vector<std::shared_ptr<const Node>> children;

    mutable std::mutex lock;
    mutable std::optional<Evaluated> cache;
};

namespace {

std::shared_ptr<const Node> leaf(Evaluated value) {
    auto node = std::make_shared<Node>();
    node->leaf = std::move(value);
    return node;
}

std::shared_ptr<const Node> empty_node() {
    static const std::shared_ptr<const Node> empty = leaf({Status::NoError, no_mesh(), nullptr});
    return empty;
}

MeshGL64 transformed(const MeshGL64& mesh, const Affine& m) {
    MeshGL64 out;
    out.vert_properties.reserve(3 * mesh.num_vert());
    for (std::size_t v = 0; v < mesh.num_vert(); ++v) {
        const double* p = &mesh.vert_properties[v * mesh.num_prop];
        for (int r = 0; r < 3; ++r)
            out.vert_properties.push_back(m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]);
    }
    out.tri_verts = mesh.tri_verts;
    const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                       m[2] * (m[4] * m[9] - m[5] * m[8]);
    if (det < 0)  // a mirror turns every face inside out unless the corners swap
        for (std::size_t t = 0; t + 2 < out.tri_verts.size(); t += 3) std::swap(out.tri_verts[t + 1], out.tri_verts[t + 2]);
    return out;
}

Evaluated evaluate(const Node& node, const ExecutionContext* context);

// The corners whose hull is the node's hull. A union's hull is the hull of its operands'
// corners, so a hull over a union never needs the union itself.
Status hull_points(const Node& node, const Affine& m, const ExecutionContext* context, std::vector<double>& points) {
    if (node.kind == Node::Kind::Transform) return hull_points(*node.children[0], compose(m, node.matrix), context, points);
    if (node.kind == Node::Kind::Boolean && node.op == OpType::Add) {
        for (const auto& child : node.children)
            if (Status s = hull_points(*child, m, context, points); s != Status::NoError) return s;
        return Status::NoError;
    }
    Evaluated value = evaluate(node, context);
    if (value.status != Status::NoError) return value.status;
    const MeshGL64 moved = transformed(*value.mesh, m);
    points.insert(points.end(), moved.vert_properties.begin(), moved.vert_properties.end());
    return Status::NoError;
}

// An operand of a boolean in the form the corefinement takes, with a box around it.
struct Operand {
    kernel::Exact mesh;
    Box box;
    bool empty = true;
    double volume = 0;  // of the rounded mesh
};

double volume_of(const MeshGL64& m) {
    double six = 0;
    for (std::size_t t = 0; t + 2 < m.tri_verts.size(); t += 3) {
        const double* a = &m.vert_properties[m.tri_verts[t] * m.num_prop];
        const double* b = &m.vert_properties[m.tri_verts[t + 1] * m.num_prop];
        const double* c = &m.vert_properties[m.tri_verts[t + 2] * m.num_prop];
        six += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return six / 6;
}

std::optional<Operand> operand_of(const Evaluated& value) {
    Operand out;
    out.empty = value.mesh->tri_verts.empty();
    if (out.empty) return out;
    out.box = box_of(*value.mesh);
    out.volume = volume_of(*value.mesh);
    out.mesh = value.exact ? value.exact : kernel::exact(*value.mesh);
    if (!out.mesh) return std::nullopt;
    return out;
}

// Operands of a union gathered into groups whose members lie apart from one another, each group
// one mesh of side-by-side pieces: the union then needs one corefinement per group, not per
// operand (a tunnel and the chamfers at its two ends take one instead of two).
std::vector<Operand> gather_apart(const std::vector<Operand>& operands) {
    struct Group {
        Operand joined;
        std::vector<Box> boxes;
    };
    std::vector<Group> groups;
    for (const Operand& operand : operands) {
        if (operand.empty) continue;
        auto fits = [&](const Group& g) {
            return std::all_of(g.boxes.begin(), g.boxes.end(), [&](const Box& b) { return apart(b, operand.box); });
        };
        auto it = std::find_if(groups.begin(), groups.end(), fits);
        if (it == groups.end()) {
            groups.push_back({operand, {operand.box}});
        } else {
            it->joined.mesh = kernel::side_by_side(it->joined.mesh, operand.mesh);
            it->joined.box = hull_of(it->joined.box, operand.box);
            it->joined.volume += operand.volume;
            it->boxes.push_back(operand.box);
        }
    }
    std::vector<Operand> out;
    for (Group& g : groups) out.push_back(std::move(g.joined));
    if (out.empty()) out.push_back(Operand{});
    return out;
}

// The operands a boolean works through. What is taken away may be a union that nobody has
// evaluated yet: A - (B + C) is A - B - C, and taking the pieces away one group at a time spares
// the union's own corefinement, whose intersections (the tunnel through its chamfers) would be
// cut again by the difference.
std::vector<std::shared_ptr<const Node>> operands_of(const Node& node) {
    if (node.op != OpType::Subtract || node.children.empty()) return node.children;
    std::vector<std::shared_ptr<const Node>> out{node.children[0]};
    std::vector<std::shared_ptr<const Node>> pending(node.children.begin() + 1, node.children.end());
    while (!pending.empty()) {
        std::shared_ptr<const Node> next = pending.front();
        pending.erase(pending.begin());
        bool expand = next->kind == Node::Kind::Boolean && next->op == OpType::Add;
        if (expand) {
            std::lock_guard<std::mutex> hold(next->lock);
            expand = !next->cache;
        }
        if (expand) pending.insert(pending.begin(), next->children.begin(), next->children.end());
        else out.push_back(std::move(next));
    }
    return out;
}

Evaluated combine(const Node& node, const ExecutionContext* context) {
    std::vector<Operand> operands;
    for (const auto& child : operands_of(node)) {
        Evaluated value = evaluate(*child, context);
        if (value.status != Status::NoError) return value;
        std::optional<Operand> operand = operand_of(value);
        if (!operand) return {Status::NotManifold, nullptr, nullptr};
        operands.push_back(std::move(*operand));
    }
    if (operands.empty()) return {Status::NoError, no_mesh(), nullptr};
    if (node.op == OpType::Add) operands = gather_apart(operands);
    if (node.op == OpType::Subtract && operands.size() > 2) {
        // Small pieces first: the chamfers of a hole trim the walls around its mouths, and the
        // tunnel taken away after them crosses only the funnels instead of the walls as well.
        // On the benchmark's charms this order takes a third less time than the other.
        std::vector<Operand> taken = gather_apart({operands.begin() + 1, operands.end()});
        std::stable_sort(taken.begin(), taken.end(), [](const Operand& a, const Operand& b) { return a.volume < b.volume; });
        operands.resize(1);
        operands.insert(operands.end(), taken.begin(), taken.end());
    }
    Operand acc = operands[0];
    // The box of a result is kept loose (no smaller than the true one), which is all that the
    // test for operands lying apart needs.
    for (std::size_t i = 1; i < operands.size(); ++i) {
        if (context && context->cancelled()) return {Status::Cancelled, nullptr, nullptr};
        const Operand& next = operands[i];
        if (node.op == OpType::Add) {
            if (next.empty) continue;
            if (acc.empty || apart(acc.box, next.box)) {
                acc = acc.empty ? next
                                : Operand{kernel::side_by_side(acc.mesh, next.mesh), hull_of(acc.box, next.box), false,
                                          acc.volume + next.volume};
                continue;
            }
        } else if (node.op == OpType::Subtract) {
            if (acc.empty) break;
            if (next.empty || apart(acc.box, next.box)) continue;
        } else {
            if (acc.empty || next.empty || apart(acc.box, next.box)) return {Status::NoError, no_mesh(), nullptr};
        }
        kernel::Outcome outcome = kernel::boolean(acc.mesh, next.mesh, node.op, context);
        if (outcome.status != Status::NoError) return {outcome.status, nullptr, nullptr};
        acc.mesh = std::move(outcome.mesh);
        if (node.op == OpType::Add) acc.box = hull_of(acc.box, next.box);
    }
    if (acc.empty) return {Status::NoError, no_mesh(), nullptr};
    auto mesh = std::make_shared<const MeshGL64>(kernel::rounded(acc.mesh));
    return {Status::NoError, std::move(mesh), acc.mesh};
}

Evaluated compute(const Node& node, const ExecutionContext* context) {
    switch (node.kind) {
        case Node::Kind::Leaf: return node.leaf;
        case Node::Kind::Transform: {
            Evaluated child = evaluate(*node.children[0], context);
            if (child.status != Status::NoError) return child;
            return {Status::NoError, std::make_shared<const MeshGL64>(transformed(*child.mesh, node.matrix)), nullptr};
        }
        case Node::Kind::Boolean: return combine(node, context);
        case Node::Kind::Hull: {
            std::vector<double> points;
            if (Status s = hull_points(*node.children[0], kIdentity, context, points); s != Status::NoError)
                return {s, nullptr, nullptr};
            if (context && context->cancelled()) return {Status::Cancelled, nullptr, nullptr};
            auto mesh = std::make_shared<MeshGL64>();
            if (Status s = kernel::hull(points, *mesh); s != Status::NoError) return {s, nullptr, nullptr};
            return {Status::NoError, std::move(mesh), nullptr};
        }
    }
    return {Status::InvalidConstruction, nullptr, nullptr};
}

Evaluated evaluate(const Node& node, const ExecutionContext* context) {
    std::lock_guard<std::mutex> hold(node.lock);
    if (node.cache) return *node.cache;
    if (context && context->cancelled()) return {Status::Cancelled, nullptr, nullptr};
    Evaluated value = compute(node, context);
    if (value.status != Status::Cancelled) node.cache = value;  // a later ask may still finish
    return value;
}

// A map over a boolean moves its operands instead, so that booleans always work on operands in
// their final place and a result is never moved after it was computed exactly.
std::shared_ptr<const Node> transform_node(const std::shared_ptr<const Node>& child, const Affine& m) {
    if (child->kind == Node::Kind::Boolean) {
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Boolean;
        node->op = child->op;
        for (const auto& operand : child->children) node->children.push_back(transform_node(operand, m));
        return node;
    }
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Transform;
    if (child->kind == Node::Kind::Transform) {
        node->matrix = compose(m, child->matrix);
        node->children = {child->children[0]};
    } else {
        node->matrix = m;
        node->children = {child};
    }
    return node;
}

constexpr double kSeparation = 1e-3;

bool has_repeated_corner(const Polygons& rings) {
    std::vector<Vec2> corners;
    for (const SimplePolygon& ring : rings) corners.insert(corners.end(), ring.begin(), ring.end());
    std::sort(corners.begin(), corners.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    return std::adjacent_find(corners.begin(), corners.end()) != corners.end();
}

}  // namespace

Solid::Solid() : node_(empty_node()) {}

Solid::Solid(std::shared_ptr<const Node> node, std::shared_ptr<ExecutionContext> context)
    : node_(std::move(node)), context_(std::move(context)) {}

Solid Solid::of_mesh(MeshGL64 mesh) {
    if (mesh.tri_verts.empty()) return Solid();
    return Solid(leaf({Status::NoError, std::make_shared<const MeshGL64>(std::move(mesh)), nullptr}), nullptr);
}

Solid Solid::extrude(const CrossSection& section, double height) {
    if (section.is_empty() || !(height > 0) || !std::isfinite(height)) return Solid();
    Polygons rings = section.to_polygons();
    // Contours that touch at a corner would make the solid pinch along a vertical edge, which no
    // boolean takes. Shrunk by a thousandth of a millimetre, far below what a printer shows, they
    // come apart; mitred joins keep every other corner where it was, without new short edges.
    if (has_repeated_corner(rings)) rings = section.offset(-kSeparation, JoinType::Miter, 10, 0).to_polygons();
    std::optional<std::vector<std::uint32_t>> caps = kernel::triangulate(rings);
    if (!caps) return Solid(leaf({Status::InvalidConstruction, nullptr, nullptr}), nullptr);
    std::size_t corners = 0;
    for (const SimplePolygon& ring : rings) corners += ring.size();
    auto mesh = std::make_shared<MeshGL64>();
    mesh->vert_properties.reserve(6 * corners);
    for (double z : {0.0, height})
        for (const SimplePolygon& ring : rings)
            for (const Vec2& p : ring) mesh->vert_properties.insert(mesh->vert_properties.end(), {p.x, p.y, z});
    std::vector<std::uint64_t>& tri = mesh->tri_verts;
    tri.reserve(2 * caps->size() + 6 * corners);
    for (std::size_t t = 0; t + 2 < caps->size(); t += 3) {
        const std::uint64_t a = (*caps)[t], b = (*caps)[t + 1], c = (*caps)[t + 2];
        tri.insert(tri.end(), {a, c, b});                              // the floor faces down
        tri.insert(tri.end(), {a + corners, b + corners, c + corners});  // the roof faces up
    }
    // Walls: an outer ring runs counter-clockwise and a hole clockwise, so the material lies to
    // the left of every edge and the wall faces to its right.
    std::uint64_t first = 0;
    for (const SimplePolygon& ring : rings) {
        const std::uint64_t n = ring.size();
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t p = first + i, q = first + (i + 1) % n;
            tri.insert(tri.end(), {p, q, q + corners});
            tri.insert(tri.end(), {p, q + corners, p + corners});
        }
        first += n;
    }
    return Solid(leaf({Status::NoError, std::move(mesh), nullptr}), nullptr);
}

Solid Solid::batch_boolean(const std::vector<Solid>& solids, OpType op) {
    if (solids.empty()) return Solid();
    if (solids.size() == 1) return solids[0];
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Boolean;
    node->op = op;
    for (const Solid& s : solids) node->children.push_back(s.node_);
    return Solid(std::move(node), solids[0].context_);
}

Solid Solid::operator+(const Solid& other) const { return batch_boolean({*this, other}, OpType::Add); }
Solid Solid::operator-(const Solid& other) const { return batch_boolean({*this, other}, OpType::Subtract); }
Solid Solid::operator^(const Solid& other) const { return batch_boolean({*this, other}, OpType::Intersect); }

Solid Solid::translate(double x, double y, double z) const {
    return Solid(transform_node(node_, {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}), context_);
}

Solid Solid::rotate(double x_degrees, double y_degrees, double z_degrees) const {
    const double cx = cosd(x_degrees), sx = sind(x_degrees);
    const double cy = cosd(y_degrees), sy = sind(y_degrees);
    const double cz = cosd(z_degrees), sz = sind(z_degrees);
    const Affine rx = {1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0};
    const Affine ry = {cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0};
    const Affine rz = {cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0};
    return Solid(transform_node(node_, compose(rz, compose(ry, rx))), context_);
}

Solid Solid::hull() const {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Hull;
    node->children = {node_};
    return Solid(std::move(node), context_);
}

Solid Solid::with_context(std::shared_ptr<ExecutionContext> context) const { return Solid(node_, std::move(context)); }

Status Solid::status() const { return evaluate(*node_, context_.get()).status; }

MeshGL64 Solid::mesh() const {
    Evaluated value = evaluate(*node_, context_.get());
    if (value.status != Status::NoError || !value.mesh) return {};
    return *value.mesh;
}

bool Solid::is_empty() const { return num_tri() == 0; }

std::size_t Solid::num_tri() const {
    Evaluated value = evaluate(*node_, context_.get());
    return value.mesh ? value.mesh->num_tri() : 0;
}

double Solid::volume() const {
    Evaluated value = evaluate(*node_, context_.get());
    if (!value.mesh) return 0;
    return volume_of(*value.mesh);
}

}  // namespace solid
