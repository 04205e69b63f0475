// Stored glyph points to pen calls, independent of the parser that read them.
#include "maker/glyphs.hpp"

#include <vector>

namespace maker::glyphs {
namespace {

// Halfway point of two controls, tagged on-curve so that it can serve as a segment end or a
// contour start. (0, 0) and (10, 4) give (5, 2).
StoredPoint midpoint(const StoredPoint& a, const StoredPoint& b) {
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, Kind::on};
}

// Cubic controls come in pairs between on-curve points and never share a contour with
// quadratic ones.
bool drawable(std::span<const StoredPoint> c) {
    bool quad = false, cubic = false;
    std::size_t first_on = c.size();
    for (std::size_t i = 0; i < c.size(); ++i) {
        quad = quad || c[i].kind == Kind::quad;
        cubic = cubic || c[i].kind == Kind::cubic;
        if (c[i].kind == Kind::on && first_on == c.size()) first_on = i;
    }
    if (!cubic) return true;
    if (quad || first_on == c.size()) return false;
    std::size_t run = 0;
    // The scan starts just after an on-curve point and goes once round to that same point, so the
    // last run of controls is closed too. For cubic, cubic, on the scan starts at index 2 and
    // counts a run of two before it returns there; on, cubic ends with a run of one and is
    // refused.
    for (std::size_t k = 1; k <= c.size(); ++k) {
        if (c[(first_on + k) % c.size()].kind == Kind::cubic) {
            ++run;
        } else {
            if (run != 0 && run != 2) return false;
            run = 0;
        }
    }
    return true;
}

class ContourWalk {
public:
    explicit ContourWalk(Pen& pen) : pen_(pen) {}

    // Needs at least one point, since it reads c[0] and c[n - 1] unchecked; `walk` passes no empty
    // contour.
    void draw(std::span<const StoredPoint> c) {
        const std::size_t n = c.size();
        StoredPoint start;
        std::size_t from = 0, to = n;  // the points drawn after the start, [from, to)
        if (c[0].kind == Kind::on) {
            start = c[0];
            from = 1;
        } else if (c[n - 1].kind == Kind::on) {
            start = c[n - 1];
            to = n - 1;
        } else {
            start = midpoint(c[n - 1], c[0]);  // only quadratic contours get here
        }
        pen_.move_to(start.x, start.y);
        for (std::size_t i = from; i < to; ++i) step(c[i]);
        // The start is on-curve in all three cases, so this step uses up a control still waiting
        // and draws the closing segment.
        step(start);
        pen_.close();
    }

private:
    void step(const StoredPoint& p) {
        switch (p.kind) {
        case Kind::on:
            // The number of waiting controls picks the segment: none a line, one a quadratic, two
            // a cubic.
            if (controls_.empty())
                pen_.line_to(p.x, p.y);
            else if (controls_.size() == 1)
                pen_.quad_to(controls_[0].x, controls_[0].y, p.x, p.y);
            else
                pen_.curve_to(controls_[0].x, controls_[0].y, controls_[1].x, controls_[1].y, p.x, p.y);
            controls_.clear();
            break;
        case Kind::quad:
            if (!controls_.empty()) {
                // Two quadratic controls in a row imply an on-curve point between them. The curve
                // for the older control ends there, and the new control waits for its own end
                // point.
                const StoredPoint m = midpoint(controls_[0], p);
                pen_.quad_to(controls_[0].x, controls_[0].y, m.x, m.y);
                controls_.clear();
            }
            controls_.push_back(p);
            break;
        case Kind::cubic:
            controls_.push_back(p);
            break;
        }
    }

    Pen& pen_;
    std::vector<StoredPoint> controls_;
};

}  // namespace

void walk(std::span<const StoredPoint> points, std::span<const std::size_t> contour_ends, Pen& pen) {
    std::size_t first = 0;
    for (std::size_t end : contour_ends) {
        // Ends are inclusive, so ends 3 and 7 give points 0..3 and 4..7. Contours drawn before a
        // bad end stay in the pen.
        if (end < first || end >= points.size()) return;
        std::span<const StoredPoint> contour = points.subspan(first, end - first + 1);
        // Moved on before the `drawable` test, so a contour that is left out does not shift the
        // next one.
        first = end + 1;
        if (drawable(contour)) ContourWalk(pen).draw(contour);
    }
}

}  // namespace maker::glyphs
