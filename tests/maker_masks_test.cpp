/*
 * Checks operations on binary pixel masks, such as growing and shrinking, closing, hole filling,
 * cleaning and shape drawing, by comparing their pixels with an independent answer. That answer
 * comes from a Python script, from plain rules in mask_reference, or from small pictures drawn by
 * hand. Seeded random masks feed most comparisons, and masks become strings either to match the
 * script's format or to make a failure readable. The tests of banded, boxed and clipped variants
 * take the whole-canvas operation as their reference, so they rely on the oracle tests having
 * shown that operation right. Refusals and cancels are told apart by their error strings.
 */
#include "maker/edit.hpp"
#include "maker/keychain_masks.hpp"
#include "maker/masks.hpp"
#include "maker/runs.hpp"

#include "common/json.hpp"
#include "support/maker_mask_reference.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace mm = maker::masks;
namespace me = maker::edit;
namespace mk = maker::keychain_masks;
using Mask = maker::contours::Mask;
using maker::contours::Point;

// Writes one character per pixel in row order, which is the form the oracle reads and answers in.
// A nonzero byte of whatever value becomes '1', so a stray value such as 0x5a is visible only when
// the masks themselves are compared.
std::string text(const Mask& m) {
    std::string s;
    for (auto v : m) s += v ? '1' : '0';
    return s;
}

// The width is not stored, so the rows must all have the same length and the caller passes the
// size separately. A '#' is a set pixel and other characters are clear ones.
Mask from_rows(const std::vector<std::string>& rows) {
    Mask m;
    for (const auto& row : rows)
        for (char c : row) m.push_back(c == '#');
    return m;
}

// The mask drawn row by row, for readable failures.
std::string drawn(const Mask& m, std::size_t width) {
    std::string s;
    for (std::size_t i = 0; i < m.size(); ++i) {
        s += m[i] ? '#' : '.';
        // The line break comes after the last pixel of a row: with width 5 it follows pixels 4, 9,
        // 14 and so on. The width must not be zero.
        if ((i + 1) % width == 0) s += '\n';
    }
    return s;
}

// Ends each row with a line break just as the mask overload does, so a picture in the source
// compares equal to a drawn mask.
std::string drawn(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& row : rows) s += row + '\n';
    return s;
}

// Counts bytes equal to 1, not merely nonzero ones, so it fits masks that hold only 0 and 1.
std::size_t count(const Mask& m) { return static_cast<std::size_t>(std::count(m.begin(), m.end(), 1)); }

// The size, seed and share of flipped pixels of a random canvas.
struct Noisy {
    std::uint32_t w, h;
    unsigned seed;
    double noise;
};

// Blobs (unions of random discs) with scattered pixels: holes, islands, narrow gaps and diagonal
// contacts all occur.
Mask random_mask(std::uint32_t w, std::uint32_t h, unsigned seed, double noise) {
    // The seed fixes the generator's sequence, so a failing mask can be made again by the same
    // build. The standard leaves the algorithms of the distributions open, so the pixels of a seed
    // may differ between standard libraries, and tests derive what they expect from the mask
    // instead of writing it down.
    std::mt19937 random(seed);
    Mask m(std::size_t{w} * h, 0);
    std::uniform_real_distribution<double> px(0, w), py(0, h), pr(1, 9);
    for (int k = 0; k < 14; ++k) {
        // Centres fall on the canvas, but with radii from 1 to 9 the discs can reach over its
        // edges, so areas touching the border are common.
        auto added = mm::add_disc(m, w, h, px(random), py(random), pr(random), nullptr);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // mask, hence EXPECT here.
        EXPECT_TRUE(added);
    }
    // A share of 0 flips nothing and leaves the plain blobs, while 0.3 flips about three pixels in
    // ten and breaks the canvas into many small areas.
    std::bernoulli_distribution flip(noise);
    for (auto& v : m)
        if (flip(random)) v = !v;
    return m;
}

// Sends a whole batch of jobs through one run of the script: the jobs go out as a JSON file, and
// the answers come back on standard output as a JSON array. Callers match an answer to its job by
// index, so the order of the jobs matters.
common::Json oracle(const common::Json& jobs) {
    // Declared first so that the directory object outlives the run of the script that reads the
    // file in it.
    testing_support::TempDir dir;
    const auto path = dir / "jobs.json";
    testing_support::write_file(path, jobs.dump());
    auto out = test_support::run_capture(
        {"/usr/bin/python3", VARNOK_SOURCE_DIR "/tests/support/maker_mask_oracle.py", path.string()});
    EXPECT_TRUE(out) << "the SciPy and shapely oracle did not run";
    // A failed run gives an empty array instead of a parse error. The callers compare the number
    // of answers with the number of jobs before indexing, so they stop there.
    if (!out) return common::Json::array();
    return common::Json::parse(*out);
}

// Holds the fields common to all jobs; the caller adds those its operation needs, such as the
// mask, a distance or a list of points.
common::Json job(const std::string& op, std::uint32_t w, std::uint32_t h) {
    common::Json j = common::Json::object();
    j["op"] = op;
    j["w"] = w;
    j["h"] = h;
    return j;
}

// Pixels the oracle marks "2" lie on the outline within rounding and are not compared.
void expect_same_pixels(const std::string& ours, const std::string& theirs, const std::string& what) {
    // The loop indexes both strings by the length of ours, so unequal lengths must end the helper
    // here. This returns from the helper only; the calling test goes on with its next shape.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    std::size_t differ = 0, skipped = 0, set = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (theirs[i] == '2') {
            ++skipped;
            continue;
        }
        // Counts what the oracle sets, not what we set, so that a comparison of two blank pictures
        // cannot pass.
        if (theirs[i] == '1') ++set;
        if (ours[i] != theirs[i]) ++differ;
    }
    EXPECT_EQ(differ, 0u) << what;
    EXPECT_GT(set, 0u) << what;
    // Bounds how much the tolerance may hide. A 56 by 48 canvas has 2688 pixels, so at most 26 may
    // be skipped; the added 1 keeps the bound above zero on canvases of under 100 pixels.
    EXPECT_LT(skipped, ours.size() / 100 + 1) << what;
}

// Collects all jobs first and starts Python once. Each of the 4 masks gives 16 offsets, a fill and
// 3 cleans, so the first 80 jobs line up with ours and what, and the 9 shape jobs follow them.
TEST(MakerMasksOracle, OffsetFillCleanAndShapesEqualSciPyAndShapely) {
    const std::vector<Noisy> samples = {{61, 47, 1, 0.02}, {80, 33, 2, 0.1}, {40, 64, 3, 0.0}, {97, 71, 4, 0.3}};
    // Each distance comes with both signs: a positive one grows the mask and a negative one
    // shrinks it. Whole, half and odd fractions are mixed, because whole distances land exactly on
    // pixel spacings, where the choice between inside and outside is decided by equality.
    const std::vector<double> distances = {0.5, -0.5, 1, -1, 1.5, -1.5, 2.3, -2.3, 4.75, -4.75, 7.1, -7.1, 12.25, -12.25, 20, -20};
    common::Json jobs = common::Json::array();
    std::vector<std::string> ours, what;
    for (const auto& s : samples) {
        const Mask m = random_mask(s.w, s.h, s.seed, s.noise);
        const std::string tag = "mask " + std::to_string(s.seed);
        for (double d : distances) {
            auto j = job("offset", s.w, s.h);
            j["mask"] = text(m);
            j["d"] = d;
            jobs.push_back(j);
            auto r = me::offset(m, s.w, s.h, nullptr, d);
            ASSERT_TRUE(r) << r.error();
            // Must be pushed once for each job of this loop, in the same order, since ours[i] is
            // later compared with answers[i].
            ours.push_back(text(*r));
            what.push_back(tag + " offset " + std::to_string(d));
        }
        auto j = job("fill", s.w, s.h);
        j["mask"] = text(m);
        jobs.push_back(j);
        auto f = mm::fill(m, s.w, s.h, nullptr);
        ASSERT_TRUE(f);
        ours.push_back(text(*f));
        what.push_back(tag + " fill");
        // The bound is a real number, not a pixel count: 40.5 falls between areas of 40 and 41
        // pixels, so no area can equal it, whereas 2 and 8 can be met exactly.
        for (double size : {2.0, 8.0, 40.5}) {
            auto c = job("clean", s.w, s.h);
            c["mask"] = text(m);
            c["s"] = size;
            jobs.push_back(c);
            auto r = mm::clean(m, s.w, s.h, size, nullptr);
            ASSERT_TRUE(r);
            ours.push_back(text(*r));
            what.push_back(tag + " clean " + std::to_string(size));
        }
    }
    // Convex and concave outlines off the pixel grid, and regular polygons of every kind.
    const std::vector<std::vector<Point>> outlines = {
        {{3.1, 2.2}, {50.3, 9.7}, {28.9, 40.4}},
        {{5.2, 5.3}, {45.7, 3.1}, {25.4, 20.2}, {47.9, 41.6}, {4.3, 38.8}, {15.1, 22.7}},
        {{-10.3, 12.6}, {70.2, 14.1}, {60.7, 60.4}, {30.3, 25.9}, {-5.1, 55.55}},
    };
    // Shapes are compared with a tolerance and come after the exact jobs, so each keeps the index
    // of its own job in place of relying on a shared position.
    std::vector<std::pair<std::size_t, std::string>> shape_jobs;
    for (const auto& points : outlines) {
        // The canvas is 56 by 48, and the third outline runs from x = -10.3 to 70.2 and down to y
        // = 60.4, so it also checks that an outline is cut at the canvas edges.
        auto j = job("inside", 56, 48);
        common::Json pts = common::Json::array();
        for (const auto& p : points) pts.push_back(common::Json::array({p.x, p.y}));
        j["points"] = pts;
        jobs.push_back(j);
        auto r = mm::polygon(56, 48, points, nullptr);
        ASSERT_TRUE(r);
        // Taken right after the job was pushed, so size() - 1 is the index of that very job.
        shape_jobs.push_back({jobs.size() - 1, text(*r)});
    }
    struct Regular {
        std::uint32_t w, h;
        std::int64_t bw, bh;
        int n;
        double rho, rot;
    };
    // The counts passed are 3, 5 and 6. A count of 4 is missing on purpose: regular_polygon
    // refuses it, as RefusalsAndCancel checks.
    const std::vector<Regular> regulars = {{64, 64, 60, 60, 3, 0, 0},   {64, 50, 57, 44, 5, 6.5, 0},
                                           {90, 70, 88, 61, 6, 0, 0},   {90, 70, 80, 65, 6, 9.25, 17},
                                           {51, 77, 47, 70, 3, 12, 33}, {40, 40, 31, 39, 5, 0.4, -20}};
    for (const auto& g : regulars) {
        auto j = job("regular", g.w, g.h);
        j["bw"] = g.bw;
        j["bh"] = g.bh;
        j["n"] = g.n;
        j["rho"] = g.rho;
        j["rot"] = g.rot;
        jobs.push_back(j);
        auto r = mm::regular_polygon(g.w, g.h, g.bw, g.bh, g.n, g.rho, g.rot, nullptr);
        ASSERT_TRUE(r) << r.error();
        shape_jobs.push_back({jobs.size() - 1, text(*r)});
    }
    const auto answers = oracle(jobs);
    // Guards the indexing below, and is also where the test ends when the oracle could not run.
    ASSERT_EQ(answers.size(), jobs.size());
    // Offsets, fills and cleans must agree in each pixel. Only the shapes, whose outlines lie off
    // the pixel grid, get the allowance for rounding.
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], answers[i].get<std::string>()) << what[i];
    for (const auto& [index, mine] : shape_jobs)
        expect_same_pixels(mine, answers[index].get<std::string>(), jobs[index].dump());
}

// Larger canvases, thin ones and distances up to the limit, against the rules written out pixel
// by pixel: a lattice of holes, blobs with noise, and label images with several colours.
TEST(MakerMasksOracle, OffsetFillCleanAndOutsideEqualTheRulesAtScale) {
    // With lattice set, a grid of small discs is added on top of the random blobs.
    struct Sample {
        std::uint32_t w, h;
        unsigned seed;
        double noise;
        bool lattice;
    };
    // The wide one has few runs of sites a row, as the outline of a base has; the thin tall one and
    // the last, all noise, hold more runs than the run-based passes take, so the flood fills answer.
    const std::vector<Sample> samples = {{311, 173, 7, 0.01, false}, {240, 200, 8, 0.0, true}, {1, 257, 9, 0.2, false},
                                         {263, 1, 10, 0.2, false},   {2, 3, 11, 0.5, false},  {600, 90, 12, 0.0, false},
                                         {150, 120, 13, 0.5, false}};
    // One buffer for every offset into a reused buffer, left dirty by masks of other sizes.
    Mask reused(5000, 1);
    for (const auto& s : samples) {
        Mask m = random_mask(s.w, s.h, s.seed, s.noise);
        // Disc centres are 9 pixels apart and the radius is 2.9, so 9 - 5.8 = 3.2 pixels separate
        // neighbours in a row. Growing by 0.7 leaves the discs of the grid apart, while 25.5 runs
        // them all together.
        if (s.lattice)
            for (double y = 5; y < s.h; y += 9)
                for (double x = 5; x < s.w; x += 9) ASSERT_TRUE(mm::add_disc(m, s.w, s.h, x, y, 2.9, nullptr));
        const std::string tag = std::to_string(s.w) + "x" + std::to_string(s.h);
        // Twice the longer side is the largest distance offset accepts, as OffsetRefusalsAndCancel
        // checks with 8 and 8.01 on a 4 by 4 canvas. Testing at exactly this value covers the end
        // of the range.
        const double top = 2.0 * std::max(s.w, s.h);
        for (double d : {0.7, 3.2, 25.5, 140.0, top}) {
            // Matters for the 2 by 3 canvas, whose limit is 6: there 25.5 and 140 would be
            // refused, not computed.
            if (d > top) continue;
            for (double signed_d : {d, -d}) {
                auto r = me::offset(m, s.w, s.h, nullptr, signed_d);
                ASSERT_TRUE(r) << r.error();
                EXPECT_EQ(drawn(*r, s.w), drawn(mask_reference::offset(m, s.w, s.h, signed_d), s.w))
                    << tag << " offset " << signed_d;
                // The buffer still holds the previous result, often of another size. The call must
                // therefore give it this canvas's size and overwrite each pixel, not only those it
                // sets.
                ASSERT_TRUE(me::offset_into(m, s.w, s.h, nullptr, signed_d, reused));
                // Compares the masks themselves and not their drawings, so a wrong length or a
                // byte other than 0 and 1 fails too.
                EXPECT_EQ(reused, *r) << tag << " offset into a reused buffer " << signed_d;
            }
        }
        EXPECT_EQ(drawn(mm::fill(m, s.w, s.h, nullptr).value(), s.w), drawn(mask_reference::fill(m, s.w, s.h), s.w))
            << tag << " fill";
        ASSERT_TRUE(mm::fill_into(m, s.w, s.h, nullptr, reused));
        EXPECT_EQ(reused, mask_reference::fill(m, s.w, s.h)) << tag << " fill into a reused buffer";
        // A bound of 1 can remove nothing, since no area has fewer pixels than that. At the other
        // end, 500 is more than the 1 by 257, 263 by 1 and 2 by 3 canvases hold in all, so there
        // each area is below the bound.
        for (double size : {1.0, 2.0, 30.0, 500.0}) {
            EXPECT_EQ(drawn(mm::clean(m, s.w, s.h, size, nullptr).value(), s.w),
                      drawn(mask_reference::clean(m, s.w, s.h, size), s.w))
                << tag << " clean " << size;
            ASSERT_TRUE(mm::clean_into(m, s.w, s.h, size, nullptr, reused));
            EXPECT_EQ(reused, mask_reference::clean(m, s.w, s.h, size)) << tag << " clean into a reused buffer " << size;
        }
        // The weld is the grow and the shrink of the same distance, however its buffers were left.
        Mask grown(7, 1);
        for (double radius : {0.0, 2.5, 9.0}) {
            // Skips 9 on the 2 by 3 canvas, where it is beyond the offset limit of 6.
            if (radius > top) continue;
            ASSERT_TRUE(mm::close_into(m, s.w, s.h, radius, nullptr, reused, grown));
            // Growing comes first and shrinking second; the other order would remove thin parts
            // instead of closing gaps. A radius of 0 must return the mask as it is.
            const Mask expected =
                radius == 0 ? m
                            : mask_reference::offset(mask_reference::offset(m, s.w, s.h, radius), s.w, s.h, -radius);
            EXPECT_EQ(reused, expected) << tag << " close into reused buffers " << radius;
            EXPECT_EQ(mm::close(m, s.w, s.h, radius, nullptr).value(), expected) << tag << " close " << radius;
        }
        std::mt19937 random(s.seed);
        std::uniform_int_distribution<int> pick(-1, 3);
        std::vector<std::int16_t> labels(m.size());
        // Clear pixels get label 0, the value treated as background below, and set pixels get a
        // random label from -1 to 3. Both 0 and -1 thus also occur inside the blobs, where they
        // count as outside only if they connect to the border.
        for (std::size_t i = 0; i < m.size(); ++i) labels[i] = m[i] ? static_cast<std::int16_t>(pick(random)) : 0;
        EXPECT_EQ(drawn(mm::outside(labels, s.w, s.h, 0, nullptr).value(), s.w),
                  drawn(mask_reference::outside(labels, s.w, s.h, 0), s.w))
            << tag << " outside";
        ASSERT_TRUE(mm::outside_into(labels, s.w, s.h, 0, nullptr, reused));
        EXPECT_EQ(reused, mask_reference::outside(labels, s.w, s.h, 0)) << tag << " outside into a reused buffer";
    }
}

// The runs joined row to row give the 4-connected areas, numbered as a raster scan meets them;
// past the run bound, or on a cancel, they give nothing and the callers fall back to flood fills.
TEST(MakerRuns, ComponentsAreTheFourConnectedAreasInRasterOrder) {
    // The canvases one pixel wide or high have no neighbours in one direction, so joining rows and
    // splitting a row into runs are each tried alone.
    const std::vector<Noisy> samples = {{97, 61, 3, 0.0}, {97, 61, 4, 0.3}, {1, 40, 5, 0.5}, {40, 1, 6, 0.5}};
    for (const auto& s : samples) {
        const Mask m = random_mask(s.w, s.h, s.seed, s.noise);
        const std::string tag = std::to_string(s.w) + "x" + std::to_string(s.h) + " seed " + std::to_string(s.seed);
        std::vector<std::size_t> sizes;
        // Two neighbours belong together when both are set or both are clear, so the clear areas
        // are numbered along with the set ones. This matches the true passed to of_mask below.
        const auto label = mask_reference::components(
            s.w, s.h, [&](std::size_t i, std::size_t j) { return (m[i] != 0) == (m[j] != 0); }, sizes);
        // Starts as true so that the check below proves of_mask writes false when it finishes, and
        // does not merely leave the flag alone.
        bool stopped = true;
        // A run holds at least one pixel, so there are never more runs than m.size() and this
        // bound cannot be exceeded.
        const auto c = maker::runs::of_mask(m, s.w, s.h, true, m.size(), nullptr, stopped);
        ASSERT_TRUE(c) << tag;
        EXPECT_FALSE(stopped);
        ASSERT_EQ(c->count, sizes.size()) << tag;
        std::vector<std::uint32_t> got(m.size());
        // Paints the runs back into a canvas of component numbers. The runs of row y are those
        // from row_start[y] up to but not including row_start[y + 1], while first and last are
        // both columns inside the run.
        for (std::size_t y = 0; y < s.h; ++y)
            for (std::uint32_t r = c->row_start[y]; r < c->row_start[y + 1]; ++r)
                for (std::size_t x = c->first[r]; x <= c->last[r]; ++x) {
                    got[y * s.w + x] = c->component[r];
                    EXPECT_EQ(c->value[r], m[y * s.w + x] != 0) << tag;
                }
        EXPECT_EQ(got, label) << tag;
        std::vector<std::uint8_t> border(sizes.size(), 0);
        // An area touches the border as soon as one of its pixels does, so the flags of its pixels
        // are ORed together.
        for (std::size_t i = 0; i < m.size(); ++i) border[label[i]] |= mask_reference::on_border(i, s.w, s.h);
        EXPECT_EQ(c->border, border) << tag;
        EXPECT_EQ(std::vector<std::size_t>(c->size.begin(), c->size.end()), sizes) << tag;
        const std::size_t runs = c->first.size();
        // One run fewer than needed must give no result, yet leave stopped false. That is how a
        // caller tells too many runs, where a flood fill can still answer, from a cancel.
        EXPECT_FALSE(maker::runs::of_mask(m, s.w, s.h, true, runs - 1, nullptr, stopped)) << tag;
        EXPECT_FALSE(stopped) << tag;
    }
    // Of the set pixels only, and of a label canvas's open pixels (transparent or of the value).
    const Mask ring = from_rows({"#####", "#...#", "#.#.#", "#...#", "#####"});
    bool stopped = false;
    const auto set = maker::runs::of_mask(ring, 5, 5, false, 100, nullptr, stopped);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->count, 2u);
    EXPECT_EQ(set->size, (std::vector<std::uint64_t>{16, 1}));
    EXPECT_EQ(set->border, (std::vector<std::uint8_t>{1, 0}));
    // With value 2, the pixels labelled 2 or -1 are open. The left column and the -1 beside its
    // top form an area of 4; the 2 in the last corner has a 3 to its left and a 0 above, so it
    // stands alone. Both touch the border.
    const std::vector<std::int16_t> labels = {2, -1, 3, 2, 0, 0, 2, 3, 2};
    const auto open = maker::runs::of_labels(labels, 3, 3, 2, 100, nullptr, stopped);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->count, 2u);
    EXPECT_EQ(open->size, (std::vector<std::uint64_t>{4, 1}));
    EXPECT_EQ(open->border, (std::vector<std::uint8_t>{1, 1}));
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(maker::runs::of_mask(ring, 5, 5, true, 100, cancel, stopped));
    // The counterpart of the check on the run bound: here too there is no result, but stopped is
    // true, so the caller must not start a flood fill.
    EXPECT_TRUE(stopped);
}

// Rebuilds the expected parts from the oracle's labels: the components are ranked by size, the
// first 24 that are large enough become parts of their own, and everything else is merged into one
// last part.
TEST(MakerMasksOracle, SplitPartsAreTheFourConnectedComponentsLargestFirst) {
    for (unsigned seed : {5u, 6u}) {
        const std::uint32_t w = 70, h = 52;
        const Mask m = random_mask(w, h, seed, 0.25);
        auto j = job("label", w, h);
        j["mask"] = text(m);
        const auto answers = oracle(common::Json::array({j}));
        ASSERT_EQ(answers.size(), 1u);
        std::vector<std::int64_t> labels;
        for (const auto& v : answers[0]) labels.push_back(v.get<std::int64_t>());
        // Labels count from 1, with 0 for clear pixels, so the largest label is the number of
        // components.
        std::int64_t n = *std::max_element(labels.begin(), labels.end());
        ASSERT_GT(n, 30) << "the fixture must overflow the 24 own parts";
        std::vector<Mask> components(n, Mask(m.size(), 0));
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] > 0) components[labels[i] - 1][i] = 1;
        // A stable sort keeps components of equal size in the oracle's label order. With this much
        // noise many sizes are equal, so split must break ties the same way for the ranks to
        // agree.
        std::stable_sort(components.begin(), components.end(),
                         [](const Mask& a, const Mask& b) { return count(a) > count(b); });
        const double min_size = 3;
        auto parts = mk::split(m, w, h, nullptr, min_size);
        ASSERT_TRUE(parts);
        Mask rest(m.size(), 0);
        std::size_t own = 0;
        for (std::size_t k = 0; k < components.size(); ++k) {
            // Two rules send a component to the rest: a rank past the first 24, or fewer than 3
            // pixels. Since the ranking is by size, no later component can become a part of its
            // own once one has been turned away.
            if (k < 24 && count(components[k]) >= min_size) {
                ASSERT_LT(own, parts->size());
                EXPECT_EQ((*parts)[own], components[k]) << "seed " << seed << " rank " << k;
                ++own;
            } else {
                for (std::size_t i = 0; i < rest.size(); ++i) rest[i] |= components[k][i];
            }
        }
        // The rest is a single extra part and comes last. It cannot be empty here, because more
        // than 30 components were found and at most 24 stay on their own.
        ASSERT_EQ(parts->size(), own + 1);
        EXPECT_EQ(parts->back(), rest);
    }
}

TEST(MakerEdit, DistanceTransformAndMajority) {
    struct Case {
        // Each output is the least value, over all positions j, of in[j] plus the squared distance
        // to j. For {5, 0, 9} the first output is min(5, 0 + 1, 9 + 4) = 1 and the last is min(5 +
        // 4, 0 + 1, 9) = 1.
        std::vector<double> in, out;
    };
    // Stands for a position without a site. It must be larger than the squared distances that can
    // occur, and a row with no site at all keeps it, as the last case shows.
    const double far = 1e12;
    const std::vector<Case> cases = {
        {{}, {}},
        {{7}, {7}},
        {{far, 0, far, far, far}, {1, 0, 1, 4, 9}},
        {{0, far, far, far, 0}, {0, 1, 4, 1, 0}},
        {{5, 0, 9}, {1, 0, 1}},
        {{far, far}, {far, far}},
    };
    for (const auto& c : cases) EXPECT_EQ(me::edt1d(c.in), c.out);

    // A tally is a list of colour and count pairs, with -1 for no colour. The entries need not be
    // sorted: in the last case 7 is listed before 0 with the same count of 5, and 0 still wins as
    // the smaller colour. An empty tally has no winner.
    struct Tie {
        me::Tally tally;
        std::optional<std::int16_t> winner;
    };
    const std::vector<Tie> ties = {
        {{}, std::nullopt},
        {{{3, 2}, {1, 2}}, 1},         // equal counts: the smaller colour
        {{{-1, 2}, {4, 2}}, 4},        // a colour beats no colour on a tie
        {{{-1, 3}, {4, 2}}, -1},       // no colour only when it outnumbers every colour
        {{{2, 1}, {7, 5}, {0, 5}}, 0},
    };
    for (const auto& t : ties) EXPECT_EQ(me::most(t.tally), t.winner);
}

// Invalid input and a cancel give different errors, so a caller can tell a bad request from a
// stopped one. The refused cases are a zero side, a side of 4097, a length that does not match the
// size, a distance that is not finite and one beyond twice the longer side.
TEST(MakerEdit, OffsetRefusalsAndCancel) {
    const Mask one(16, 1);
    EXPECT_EQ(me::offset(one, 4, 4, nullptr, 0).value(), one);
    struct Bad {
        std::uint32_t w, h;
        std::size_t len;
        double d;
    };
    for (const auto& b : std::vector<Bad>{{0, 4, 0, 1},
                                          {4097, 1, 4097, 1},
                                          {4, 4, 15, 1},
                                          {4, 4, 16, NAN},
                                          {4, 4, 16, INFINITY},
                                          {4, 4, 16, 8.01}}) {
        auto r = me::offset(Mask(b.len, 1), b.w, b.h, nullptr, b.d);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "INVALID_MAKER_MASK");
    }
    Mask same = one;
    // The result cannot be written over the input, because pixels still to be worked out would
    // then read changed ones.
    EXPECT_EQ(me::offset_into(same, 4, 4, nullptr, 1, same).error(), "INVALID_MAKER_MASK") << "the mask as its own result";
    // Exactly twice the longer side, 2 * 4 = 8, is still accepted, and the limit applies to the
    // magnitude whatever the sign.
    EXPECT_TRUE(me::offset(one, 4, 4, nullptr, -8));
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(me::offset(one, 4, 4, cancel, 1).error(), "Đã hủy dựng Maker.");
}

// The offset written only within a band, over a buffer that holds the whole offset but for
// scrambled band pixels: it must restore the whole offset, growing and shrinking, on noise and on
// blobs, with bands around random cores and of random spans.
TEST(MakerEdit, OffsetWithinABandEqualsTheWholeOffset) {
    std::mt19937 random(5116);
    for (int k = 0; k < 16; ++k) {
        // The canvas goes from 30 by 200 to 195 by 65 over the 16 rounds, so both tall and wide
        // shapes are covered.
        const std::uint32_t w = 30 + 11 * k, h = 200 - 9 * k;
        Mask m(std::size_t{w} * h, 0);
        // Even rounds are pure noise, from 20 to 76 percent set; odd rounds are discs whose
        // centres may lie up to 5 pixels off the canvas.
        if (k % 2 == 0) {
            std::bernoulli_distribution set(0.2 + 0.04 * k);
            for (auto& v : m) v = set(random);
        } else {
            std::uniform_real_distribution<double> x(-5, w + 5), y(-5, h + 5), r(3, 30);
            for (int d = 0; d < 10; ++d) {
                const double cx = x(random), cy = y(random), cr = r(random);
                for (std::uint32_t row = 0; row < h; ++row)
                    for (std::uint32_t col = 0; col < w; ++col) {
                        const double dx = col + 0.5 - cx, dy = row + 0.5 - cy;
                        // Discs 3 and 7 clear their pixels instead of setting them, which cuts
                        // holes and bays into the discs drawn before.
                        if (dx * dx + dy * dy <= cr * cr) m[std::size_t{row} * w + col] = d % 4 != 3;
                    }
            }
        }
        maker::contours::Band band;
        // Rounds are split by k % 4 here and by k % 2 above, so noise and discs each meet both
        // kinds of band.
        if (k % 4 < 2) {
            band = maker::contours::band_around(me::offset(m, w, h, nullptr, -3).value(), w, h);
        } else {
            std::uniform_int_distribution<std::uint32_t> col(0, w - 1);
            for (std::uint32_t y = 0; y < h; ++y) {
                // Each row records where its spans begin before it is known whether it has one. A
                // row skipped below then shares its start with the next row, which is how an empty
                // row is expressed.
                band.row_start.push_back(static_cast<std::uint32_t>(band.first.size()));
                std::uint32_t a = col(random), b = col(random);
                if (y % 3 == 0) continue;
                band.first.push_back(std::min(a, b));
                band.last.push_back(std::max(a, b) + (y % 5 == 0 ? 50 : 0));  // past the canvas: clipped
            }
            // The closing entry makes h + 1 in all, so that the spans of the last row also end at
            // row_start[y + 1].
            band.row_start.push_back(static_cast<std::uint32_t>(band.first.size()));
        }
        for (double d : {-6.5, -2.0, -1.0, 0.0, 1.0, 2.3, 7.0}) {
            const Mask whole = me::offset(m, w, h, nullptr, d).value();
            // Outside the band the buffer already holds the right pixels, and offset_within must
            // leave them alone. It is therefore prepared from the whole offset, and only the band
            // is spoiled.
            Mask out = whole;
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t i = band.row_start[y]; i < band.row_start[y + 1]; ++i)
                    for (std::uint32_t x = band.first[i]; x <= std::min(band.last[i], w - 1); ++x)
                        out[std::size_t{y} * w + x] = (x + y) % 2 == 0 ? 0x5a : 0;
            // The band now holds a checkerboard of 0x5a and 0. A 0x5a left behind differs from
            // both valid values, so it fails the comparison whatever the offset has there.
            ASSERT_TRUE(me::offset_within(m, w, h, nullptr, d, band, out));
            EXPECT_EQ(out, whole) << "mask " << k << " distance " << d;
        }
    }
    // A band without row_start entries does not fit a canvas of 4 rows, which needs 5 of them, and
    // is refused before it is used.
    maker::contours::Band short_band;
    Mask out(16, 0);
    EXPECT_EQ(me::offset_within(Mask(16, 1), 4, 4, nullptr, 1, short_band, out).error(), "INVALID_MAKER_MASK");
}

// The window around the box must reach twice the radius wherever the canvas goes on: boxes inside,
// at each edge and corner, off the canvas, and radii the window cannot hold. Two bars whose gap
// the closing fills only when the far bar, beyond the box by less than twice the radius, is seen.
TEST(MakerMasks, CloseInABoxEqualsTheWholeClosingThere) {
    // The box names its first and last columns and rows, both included, so {80, 80, 60, 60} is one
    // pixel. Where bars is set, the random mask is replaced by two solid bars.
    struct Case {
        const char* name;
        std::uint32_t w, h;
        mm::Box box;
        double radius;
        bool bars = false;
    };
    const Case cases[] = {
        {"inside", 160, 120, {60, 90, 40, 70}, 4.5},
        {"inside, radius near the margin", 160, 120, {70, 75, 55, 60}, 9.0},
        {"at the left and top edges", 160, 120, {0, 20, 0, 15}, 6.2},
        {"at the right and bottom edges", 160, 120, {140, 159, 100, 119}, 6.2},
        {"one pixel", 160, 120, {80, 80, 60, 60}, 3.0},
        {"the whole canvas", 90, 70, {0, 89, 0, 69}, 5.0},
        {"a narrow canvas", 200, 24, {90, 110, 2, 20}, 7.0},
        {"a gap between bars", 100, 40, {33, 33, 10, 30}, 6.0, true},
        {"a radius past the window", 40, 30, {10, 20, 10, 20}, 25.0},
        {"no radius", 60, 40, {10, 20, 10, 20}, 0.0},
        {"a box past the canvas", 60, 40, {50, 70, 10, 20}, 3.0},
        {"an empty box", 60, 40, {20, 10, 10, 20}, 3.0},
    };
    for (const Case& c : cases) {
        for (unsigned seed : {3u, 41u}) {
            Mask m = random_mask(c.w, c.h, seed, 0.03);
            // The gap is columns 31 to 40, 10 wide, which a radius of 6 closes because 2 * 6 = 12.
            // The box is column 33 and the far bar starts at 41, 8 columns on: a window reaching
            // only one radius would end at 39 and leave the gap open.
            if (c.bars)
                for (std::uint32_t y = 0; y < c.h; ++y)
                    for (std::uint32_t x = 0; x < c.w; ++x) m[std::size_t{y} * c.w + x] = x <= 30 || x >= 41;
            const Mask whole = mm::close(m, c.w, c.h, c.radius, nullptr).value();
            const Mask boxed = mm::close_in_box(m, c.w, c.h, c.radius, c.box, nullptr).value();
            ASSERT_EQ(boxed.size(), whole.size()) << c.name;
            // A box the canvas holds, closed by a radius its window holds: nothing set outside the box.
            const bool windowed = c.box.x0 <= c.box.x1 && c.box.y0 <= c.box.y1 && c.box.x1 < c.w && c.box.y1 < c.h &&
                                  c.radius > 0 && 2 * std::ceil(c.radius) + 2 < std::max(c.w, c.h);
            for (std::uint32_t y = 0; y < c.h; ++y)
                for (std::uint32_t x = 0; x < c.w; ++x) {
                    const std::size_t i = std::size_t{y} * c.w + x;
                    const bool in = x >= c.box.x0 && x <= c.box.x1 && y >= c.box.y0 && y <= c.box.y1;
                    // Outside the box a windowed result is clear even where the input mask was
                    // set, so it can be used only within the box.
                    const std::uint8_t want = windowed && !in ? 0 : whole[i];
                    ASSERT_EQ(boxed[i], want) << c.name << " seed " << seed << " at " << x << "," << y;
                }
        }
    }
}

// The closing of a mask whose set pixels fill a small part of the canvas is worked out on a window
// around them: the same pixels as growing and shrinking the whole canvas, for shapes in the middle,
// at each edge and corner, a single pixel, shapes whose window is most of the canvas, radii past
// the canvas and no set pixel at all.
TEST(MakerMasks, ClosingOfASmallShapeEqualsTheWholeCanvasClosing) {
    // The shape box limits where specks are kept. The last case has its start after its end, which
    // makes the copying loops below do nothing and leaves the mask blank.
    struct Case {
        const char* name;
        std::uint32_t w, h;
        mm::Box shape;  // specks inside this box only
        double radius;
    };
    const Case cases[] = {
        {"in the middle", 200, 150, {80, 120, 60, 90}, 4.5},
        {"at the left and top edges", 200, 150, {0, 30, 0, 25}, 6.2},
        {"at the right and bottom edges", 200, 150, {170, 199, 120, 149}, 6.2},
        {"a single pixel", 200, 150, {100, 100, 70, 70}, 3.0},
        {"a window of most of the canvas", 120, 100, {15, 105, 10, 90}, 5.0},
        {"the whole canvas", 90, 70, {0, 89, 0, 69}, 3.5},
        {"a radius past the canvas", 60, 40, {20, 30, 15, 25}, 45.0},
        {"a narrow canvas", 300, 20, {140, 160, 5, 15}, 7.0},
        {"nothing set", 80, 60, {1, 0, 1, 0}, 4.0},
    };
    for (const Case& c : cases)
        for (unsigned seed : {5u, 77u}) {
            const Mask specks = random_mask(c.w, c.h, seed, 0.08);
            Mask m(specks.size(), 0);
            for (std::size_t y = c.shape.y0; y <= c.shape.y1 && y < c.h; ++y)
                for (std::size_t x = c.shape.x0; x <= c.shape.x1 && x < c.w; ++x) m[y * c.w + x] = specks[y * c.w + x];
            // The random specks may be clear at this one pixel, which would turn the case into a
            // second blank mask, so it is set by hand.
            if (std::string(c.name) == "a single pixel") m[c.shape.y0 * c.w + c.shape.x0] = 1;
            // The reference grows and then shrinks the full canvas with offset itself, with no
            // window, so a window that is too small shows up as a difference.
            const Mask grown = me::offset(m, c.w, c.h, nullptr, c.radius).value();
            const Mask whole = me::offset(grown, c.w, c.h, nullptr, -c.radius).value();
            EXPECT_EQ(mm::close(m, c.w, c.h, c.radius, nullptr).value(), whole) << c.name << " seed " << seed;
        }

    // Sparse shapes whose later rows start right of everything above: the window must reach them.
    std::vector<std::pair<std::size_t, std::size_t>> diagonal;
    // Thirty single pixels from (10, 10) to (39, 39), each one column right of the row above. A
    // window whose right edge came from the first set row would stop at column 10 and lose the
    // rest.
    for (std::size_t i = 10; i < 40; ++i) diagonal.emplace_back(i, i);
    struct Sparse {
        const char* name;
        std::uint32_t w, h;
        std::vector<std::pair<std::size_t, std::size_t>> set;  // (x, y)
        double radius;
    };
    // Points are given as x and y, and the loop below turns them into y * w + x. In the first case
    // the pixel at column 40 lies far beyond what the row above it suggests.
    const Sparse sparse[] = {
        {"a lone pixel right of the row above", 64, 64, {{2, 2}, {40, 3}}, 1.0},
        {"a stroke down and to the right", 100, 100, diagonal, 1.5},
        {"a speck below and right of a blob", 80, 80, {{10, 10}, {11, 10}, {10, 11}, {11, 11}, {60, 50}}, 2.0},
    };
    for (const Sparse& c : sparse) {
        Mask m(std::size_t{c.w} * c.h, 0);
        for (const auto& [x, y] : c.set) m[y * c.w + x] = 1;
        const Mask grown = me::offset(m, c.w, c.h, nullptr, c.radius).value();
        const Mask whole = me::offset(grown, c.w, c.h, nullptr, -c.radius).value();
        EXPECT_EQ(mm::close(m, c.w, c.h, c.radius, nullptr).value(), whole) << c.name;
    }
}

// Expected pixels follow from pixel centres at half coordinates, with points exactly on an edge
// counted as inside.
TEST(MakerMasks, ShapesAtTheirEdges) {
    // disc of radius 0: only a centre that is a pixel centre
    EXPECT_EQ(text(mm::disc(3, 2, 1.5, 0.5, 0, nullptr).value()), "010000");
    EXPECT_EQ(count(mm::disc(3, 2, 1.4, 0.5, 0, nullptr).value()), 0u);
    // radius 1 around a pixel centre takes the four side neighbours, not the corners
    EXPECT_EQ(text(mm::disc(3, 3, 1.5, 1.5, 1, nullptr).value()), "010111010");
    // a disc far off the canvas and a huge one
    EXPECT_EQ(count(mm::disc(8, 8, -100, 3, 50, nullptr).value()), 0u);
    EXPECT_EQ(count(mm::disc(8, 8, 4, 4, 1e6, nullptr).value()), 64u);
    // rounded with radius 0 is the closed rectangle, edges included
    EXPECT_EQ(text(mm::rounded(4, 3, 0.5, 0.5, 2.5, 1.5, 0, nullptr).value()), "111011100000");
    // a radius beyond half the shorter side gives a stadium: round ends, straight sides
    const Mask stadium = mm::rounded(12, 5, 0, 0, 12, 5, 100, nullptr).value();
    EXPECT_EQ(drawn(stadium, 12), drawn({".##########.",
                                         "############",
                                         "############",
                                         "############",
                                         ".##########."}));
    // a hexagon at rotation 0 has flat top and bottom edges: its first and last rows are runs of
    // equal length, symmetric about the centre
    const Mask hex = mm::regular_polygon(40, 30, 40, 30, 6, 0, 0, nullptr).value();
    std::vector<std::size_t> runs;
    // Cuts the mask into its 30 rows of 40 pixels and counts each, so the shape can be judged by
    // the first and last rows that hold something.
    for (int y = 0; y < 30; ++y) runs.push_back(count(Mask(hex.begin() + y * 40, hex.begin() + (y + 1) * 40)));
    const auto first = std::find_if(runs.begin(), runs.end(), [](std::size_t n) { return n > 0; });
    const auto last = std::find_if(runs.rbegin(), runs.rend(), [](std::size_t n) { return n > 0; });
    // A hexagon standing on a corner would begin with a row of few pixels; more than 10 shows a
    // flat edge at the top. The equal count in the last row shows the same at the bottom.
    EXPECT_GT(*first, 10u);
    EXPECT_EQ(*first, *last);
}

// Painting into a shared canvas must give exactly what a full-canvas rectangle ORed in (or masked
// out) gives, also for rectangles thinner than a pixel and ones reaching off the canvas.
TEST(MakerMasks, PaintRoundedEqualsTheFullCanvasRectangle) {
    const std::uint32_t w = 37, h = 23;
    std::mt19937 random(7);
    // On a canvas of 37 by 23 the starts range from -12 to 45 across, and from -7.2 to 27 down
    // after the factor 0.6, so some rectangles miss the canvas altogether.
    std::uniform_real_distribution<double> coord(-12, 45), size(0, 14), corner(0, 4);
    std::bernoulli_distribution setting(0.5);
    for (int k = 0; k < 300; ++k) {
        const double x0 = coord(random), y0 = coord(random) * 0.6;
        // Each fifth rectangle is less than 14 * 0.05 = 0.7 pixels wide, so it may pass between
        // two columns of pixel centres and must then paint nothing.
        const double x1 = x0 + size(random) * (k % 5 == 0 ? 0.05 : 1), y1 = y0 + size(random);
        const double radius = k % 3 == 0 ? 0 : corner(random);
        const bool set = setting(random);
        const Mask before = random_mask(w, h, static_cast<unsigned>(k), 0.2);
        const Mask shape = mm::rounded(w, h, x0, y0, x1, y1, radius, nullptr).value();
        Mask expected = before;
        // Pixels outside the shape keep their earlier value. This separates painting from
        // replacing the canvas, both when setting and when clearing.
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (shape[i]) expected[i] = set ? 1 : 0;
        Mask painted = before;
        ASSERT_TRUE(mm::paint_rounded(painted, w, h, x0, y0, x1, y1, radius, set, nullptr));
        ASSERT_EQ(drawn(painted, w), drawn(expected, w)) << "rectangle " << k << ": " << x0 << " " << y0 << " "
                                                         << x1 << " " << y1 << " radius " << radius;
    }
    Mask m(16, 0);
    EXPECT_EQ(mm::paint_rounded(m, 4, 4, 0, 0, 1, 1, 0, true, std::make_shared<std::atomic<bool>>(true)).error(),
              "Đã hủy dựng Maker.");
    // The canvas has 16 pixels while 4 by 5 needs 20, so the call must refuse and not write past
    // the end.
    EXPECT_EQ(mm::paint_rounded(m, 4, 5, 0, 0, 1, 1, 0, true, nullptr).error(), "INVALID_MAKER_MASK");
    EXPECT_EQ(mm::paint_rounded(m, 4, 4, 0, 0, NAN, 1, 0, true, nullptr).error(), "INVALID_MAKER_MASK");
}

// A disc drawn within a clip mask must set exactly the full-canvas disc's pixels that the clip
// holds, on top of what was set, also for discs reaching off the canvas.
TEST(MakerMasks, DiscWithinAClipEqualsTheDiscAndTheClip) {
    const std::uint32_t w = 41, h = 29;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coord(-8, 48), radius(0, 12);
    for (int k = 0; k < 60; ++k) {
        const double cx = coord(random), cy = coord(random) * 0.7, r = radius(random);
        const Mask before = random_mask(w, h, static_cast<unsigned>(k), 0.1);
        Mask clip = random_mask(w, h, static_cast<unsigned>(k + 100), 0.3);
        // Gives the set clip pixels the values 1, 2 and 3 by position. The clip must be read as
        // zero or nonzero; a test for exactly 1 would lose two thirds of it.
        for (std::size_t i = 0; i < clip.size(); ++i) clip[i] *= static_cast<std::uint8_t>(1 + i % 3);
        const Mask disc = mm::disc(w, h, cx, cy, r, nullptr).value();
        Mask expected = before;
        // A disc pixel the clip does not hold keeps what was there before. The clip limits what is
        // drawn and erases nothing.
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (disc[i] && clip[i]) expected[i] = 1;
        Mask drawn_in = before;
        ASSERT_TRUE(mm::add_disc_within(drawn_in, clip, w, h, cx, cy, r, nullptr));
        ASSERT_EQ(drawn(drawn_in, w), drawn(expected, w)) << "disc " << k << ": " << cx << " " << cy << " " << r;
    }
    Mask m(16, 0);
    const Mask clip(16, 1);
    EXPECT_EQ(mm::add_disc_within(m, clip, 4, 4, 1, 1, 1, std::make_shared<std::atomic<bool>>(true)).error(),
              "Đã hủy dựng Maker.");
    // A clip of 15 bytes does not cover the 16 pixels and is refused; in the next check the canvas
    // serving as its own clip is refused as well.
    EXPECT_EQ(mm::add_disc_within(m, Mask(15, 1), 4, 4, 1, 1, 1, nullptr).error(), "INVALID_MAKER_MASK");
    EXPECT_EQ(mm::add_disc_within(m, m, 4, 4, 1, 1, 1, nullptr).error(), "INVALID_MAKER_MASK");
}

TEST(MakerMasks, FillCleanAndOutside) {
    const Mask ring = from_rows({".....",
                                 ".###.",
                                 ".#.#.",
                                 ".###.",
                                 "....."});
    EXPECT_EQ(mm::fill(ring, 5, 5, nullptr).value(), from_rows({".....", ".###.", ".###.", ".###.", "....."}));
    // The bay of this shape is open to the right edge of the canvas. It is therefore not a hole,
    // and filling must leave the shape unchanged.
    const Mask c_shape = from_rows({"####.",
                                    "#....",
                                    "####."});
    EXPECT_EQ(mm::fill(c_shape, 5, 3, nullptr).value(), c_shape);

    // A 7-pixel island and a 7-pixel hole go with a minimum of 8; the 8-pixel ones stay.
    const Mask small = from_rows({"..................",
                                  ".#######..........",
                                  "..................",
                                  "........########..",
                                  "..................",
                                  "..................",
                                  "##################",
                                  "#.......#........#",
                                  "##################"});
    const Mask cleaned = mm::clean(small, 18, 9, 8, nullptr).value();
    EXPECT_EQ(drawn(cleaned, 18), drawn({"..................",
                                         "..................",
                                         "..................",
                                         "........########..",
                                         "..................",
                                         "..................",
                                         "##################",
                                         "#########........#",
                                         "##################"}));
    // With a minimum of 1 neither the islands nor the holes are too small, so nothing changes.
    EXPECT_EQ(mm::clean(small, 18, 9, 1, nullptr).value(), small);

    // The background label also fills an area enclosed by the object: that area is not outside.
    const std::vector<std::int16_t> labels = {0, 0, 0, 0, 0,  //
                                              0, 1, 1, 1, -1, //
                                              0, 1, 0, 1, 0,  //
                                              0, 1, 1, 1, 0};
    EXPECT_EQ(text(mm::outside(labels, 5, 4, 0, nullptr).value()), "11111" "10001" "10001" "10001");
}

TEST(MakerMasks, RefusalsAndCancel) {
    // Raised before a call is made, so the steps must notice it without another thread taking
    // part.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    const Mask big(4097, 1);
    const std::vector<std::int16_t> labels(4097, 0);
    const std::vector<Point> tri = {{0, 0}, {4, 0}, {0, 4}};
    using R = maker::Result<Mask>;
    // The table holds one reason for refusal per entry. The cancelled square still reports
    // INVALID_MAKER_MASK, so regular_polygon looks at this argument before the cancel flag.
    const std::vector<std::pair<std::string, R>> refused = {
        {"disc 4097", mm::disc(4097, 1, 0, 0, 1, nullptr)},
        {"disc negative", mm::disc(4, 4, 0, 0, -1, nullptr)},
        {"disc NaN", mm::disc(4, 4, NAN, 0, 1, nullptr)},
        {"rounded 4097", mm::rounded(1, 4097, 0, 0, 1, 1, 0, nullptr)},
        {"rounded inf", mm::rounded(4, 4, 0, 0, INFINITY, 1, 0, nullptr)},
        {"polygon 4097", mm::polygon(4097, 1, tri, nullptr)},
        {"polygon two points", mm::polygon(4, 4, {{0, 0}, {1, 1}}, nullptr)},
        {"polygon too many", mm::polygon(4, 4, std::vector<Point>(16385, Point{1, 1}), nullptr)},
        {"polygon NaN", mm::polygon(4, 4, {{0, 0}, {NAN, 1}, {2, 2}}, nullptr)},
        {"square", mm::regular_polygon(8, 8, 8, 8, 4, 0, 0, nullptr)},
        {"square cancelled", mm::regular_polygon(8, 8, 8, 8, 4, 0, 0, cancel)},
        {"regular 4097", mm::regular_polygon(4097, 8, 8, 8, 6, 0, 0, nullptr)},
        {"fill 4097", mm::fill(big, 4097, 1, nullptr)},
        {"fill length", mm::fill(Mask(5, 0), 2, 2, nullptr)},
        {"clean 4097", mm::clean(big, 1, 4097, 8, nullptr)},
        {"clean NaN", mm::clean(Mask(4, 0), 2, 2, NAN, nullptr)},
        {"close 4097", mm::close(big, 4097, 1, 1, nullptr)},
        {"close NaN", mm::close(Mask(4, 0), 2, 2, NAN, nullptr)},
        {"outside 4097", mm::outside(labels, 4097, 1, 0, nullptr)},
        {"outside length", mm::outside(labels, 2, 2, 0, nullptr)},
    };
    for (const auto& [name, r] : refused) {
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "INVALID_MAKER_MASK") << name;
    }
    // A step never writes into the mask it reads.
    Mask own(16, 1), other;
    // Closing needs three separate buffers: the input, the result and the grown mask in between.
    // The last entry shares only the latter two and is refused just the same.
    const std::vector<std::pair<std::string, maker::Result<maker::Done>>> aliased = {
        {"fill into itself", mm::fill_into(own, 4, 4, nullptr, own)},
        {"clean into itself", mm::clean_into(own, 4, 4, 8, nullptr, own)},
        {"close into itself", mm::close_into(own, 4, 4, 1, nullptr, own, other)},
        {"close grown into itself", mm::close_into(own, 4, 4, 1, nullptr, other, own)},
        {"close into its own scratch", mm::close_into(own, 4, 4, 1, nullptr, other, other)},
    };
    for (const auto& [name, r] : aliased) {
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "INVALID_MAKER_MASK") << name;
    }
    EXPECT_EQ(own, Mask(16, 1));
    // The inputs are valid except for the disc, whose 4097 side was refused above. With the flag
    // raised it reports the cancel instead, so disc looks at the flag before the size, unlike
    // regular_polygon with its count of 4.
    const std::vector<std::pair<std::string, R>> stopped = {
        {"disc", mm::disc(4097, 1, 0, 0, 1, cancel)},
        {"rounded", mm::rounded(4, 4, 0, 0, 1, 1, 0, cancel)},
        {"polygon", mm::polygon(4, 4, tri, cancel)},
        {"hexagon", mm::regular_polygon(8, 8, 8, 8, 6, 0, 0, cancel)},
        {"fill", mm::fill(Mask(4, 0), 2, 2, cancel)},
        {"clean", mm::clean(Mask(4, 0), 2, 2, 8, cancel)},
        {"close", mm::close(Mask(4, 0), 2, 2, 1, cancel)},
        {"outside", mm::outside({0, 0, 0, 0}, 2, 2, 0, cancel)},
    };
    for (const auto& [name, r] : stopped) {
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "Đã hủy dựng Maker.") << name;
    }
}

}  // namespace
