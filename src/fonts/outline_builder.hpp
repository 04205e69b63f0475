#pragma once
// The two outline sinks of the glyph outlines: the collector that flattens curves into rings
// (in font units, with a point budget and the job's cancel flag), and the probe that finds the
// highest point an outline reaches.
#include "fonts/outline_source.hpp"

#include <atomic>
#include <cstddef>
#include <vector>

namespace fonts {

inline constexpr std::size_t kMaxGlyphPoints = 80'000;

class Builder final : public OutlineSink {
public:
    // `scale` is millimetres per font unit; it only sets how finely curves are divided.
    Builder(const std::atomic<bool>* cancel, double scale) : cancel_(cancel), scale_(scale) {}

    void move_to(Vec2 p) override;
    void line_to(Vec2 p) override;
    void quad_to(Vec2 c, Vec2 p) override;
    void curve_to(Vec2 c1, Vec2 c2, Vec2 p) override;
    void close() override { finish_ring(); }
    bool stopped() const override { return stop_; }

    // Keeps the ring being drawn when it has at least three points.
    void finish_ring();
    const std::vector<std::vector<Vec2>>& rings() const { return rings_; }
    std::size_t points() const { return count_; }

private:
    void add(Vec2 p);
    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

    const std::atomic<bool>* cancel_;
    double scale_;
    std::vector<std::vector<Vec2>> rings_;
    std::vector<Vec2> ring_;
    Vec2 last_{};
    std::size_t count_ = 0;
    bool stop_ = false;
};

class Height final : public OutlineSink {
public:
    void move_to(Vec2 p) override { line_to(p); }
    void line_to(Vec2 p) override;
    void quad_to(Vec2 c, Vec2 p) override;
    void curve_to(Vec2 c1, Vec2 c2, Vec2 p) override;
    void close() override {}
    double greatest() const { return max_y_; }

private:
    void see(double y) {
        if (y > max_y_) max_y_ = y;
    }
    double last_y_ = 0;
    double max_y_ = 0;
};

}  // namespace fonts
