/*
 * Reduces an RGBA picture to a small palette and one palette index per pixel, with -1 for
 * transparent pixels. The main function denoises the picture, clusters a sample of its opaque
 * pixels in Lab space, labels every opaque pixel with its nearest centre and takes the palette
 * colours from the averages of the labelled pixels. The label map is then cleaned by merging
 * near-equal colours, majority smoothing and removal of small patches. Labels index the palette,
 * so a step that drops entries must renumber the labels with it. The random draws start from a
 * fixed state, so equal input gives equal output.
 */
#include "maker/quantize.hpp"

#include "maker/cancel.hpp"
#include "maker/numeric.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace maker::quantize {
namespace {

// Also used directly, without a draw, to choose the first centre: divided by 2147483647 it is
// about 0.488, so of 1000 samples number 488 is taken.
constexpr std::uint64_t kSeedState = 0x3E7EB180;
constexpr int kMaxIterations = 26;
// Compared with the movement of all centres added together, so the more clusters there are, the
// less each may still move.
constexpr double kConverged = 0.25;

// The clustering's pseudo-random draws. The product is taken in doubles on purpose: large
// products lose their low bits, and the sequence is defined by exactly these steps.
class Sequence {
public:
    // The result runs from 0 to 1 with both ends possible, since the masked state can equal the
    // divisor. Code that turns it into an index must therefore clamp.
    double draw() {
        const double t = static_cast<double>(state_) * 1103515245.0 + 12345.0;
        state_ = numeric::trunc_u64(t) & 0x7FFFFFFF;
        return static_cast<double>(state_) / 2147483647.0;
    }

private:
    std::uint64_t state_ = kSeedState;
};

// The squared distance, without a root: comparisons come out the same, and the seeding wants the
// square itself as its weight.
double distance(const Lab& p, const Lab& c) {
    const double dl = static_cast<double>(p.L) - static_cast<double>(c.L);
    const double da = static_cast<double>(p.a) - static_cast<double>(c.a);
    const double db = static_cast<double>(p.b) - static_cast<double>(c.b);
    return dl * dl + da * da + db * db;
}

// Needs at least one centre. The strict comparison gives a tie to the lowest index, which keeps
// labelling repeatable when two centres coincide.
std::size_t nearest(const Lab& p, const std::vector<Lab>& centres) {
    std::size_t best = 0;
    double best_d = distance(p, centres[0]);
    for (std::size_t j = 1; j < centres.size(); ++j) {
        const double d = distance(p, centres[j]);
        if (d < best_d) best_d = d, best = j;
    }
    return best;
}

// A picture holds far fewer colours than pixels, and neighbours mostly share one: a value worked
// out from a pixel's colour alone is kept in a small table indexed by a hash of the colour, so a
// colour met again costs one look-up. A slot holds the last colour hashed to it.
template <typename T>
class ColourCache {
public:
    template <typename Make>
    const T& get(std::uint32_t rgb, const Make& make) {
        // The product wraps at 32 bits and its top 14 bits choose one of 16384 slots.
        const std::uint32_t slot = (rgb * 2654435761u) >> (32 - kBits);
        // Keys are stored one higher so that zero can mean an empty slot; otherwise black would
        // match a slot never filled. A colour has 24 bits, so adding one cannot wrap.
        if (keys_[slot] != rgb + 1) {
            keys_[slot] = rgb + 1;
            values_[slot] = make();
        }
        // A later colour may overwrite the same slot, so callers copy the value before asking
        // again.
        return values_[slot];
    }

private:
    static constexpr unsigned kBits = 14;
    std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(std::size_t{1} << kBits, 0);  // colour + 1
    std::vector<T> values_ = std::vector<T>(std::size_t{1} << kBits);
};

// Alpha is left out, so pixels that differ only in alpha share a cache entry; pure red gives
// 0xFF0000.
std::uint32_t rgb_at(const std::vector<std::uint8_t>& image, std::size_t i) {
    return std::uint32_t{image[i * 4]} << 16 | std::uint32_t{image[i * 4 + 1]} << 8 | image[i * 4 + 2];
}

// The cube root grows too steep near zero, so a straight line takes over there; at the threshold
// both give about 0.2069, so there is no jump.
double f_lab(double t) { return t > 0.008856451679 ? numeric::cbrt(t) : 7.787037 * t + 0.137931034; }

void sort2(std::uint8_t& a, std::uint8_t& b) {
    const std::uint8_t lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

// The 5th smallest of nine values, by the classic 19-exchange network.
std::uint8_t median9(std::array<std::uint8_t, 9> p) {
    sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
    sort2(p[0], p[1]); sort2(p[3], p[4]); sort2(p[6], p[7]);
    sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
    sort2(p[0], p[3]); sort2(p[5], p[8]); sort2(p[4], p[7]);
    sort2(p[3], p[6]); sort2(p[1], p[4]); sort2(p[2], p[5]);
    // The smaller value goes to the first argument, so the reversed pairs with p[4] before p[2]
    // are intended and must not be put in index order.
    sort2(p[4], p[7]); sort2(p[4], p[2]); sort2(p[6], p[4]);
    sort2(p[4], p[2]);
    // The exchanges settle only the middle slot; the other eight are not left fully sorted.
    return p[4];
}

Result<Done> denoise_pass(std::vector<std::uint8_t>& image, std::uint32_t width, std::uint32_t height,
                          const common::CancelFlag& cancel) {
    // The medians read this copy, so a pixel already filtered does not feed into its neighbours
    // within the same pass.
    const std::vector<std::uint8_t> input = image;
    const std::size_t stride = std::size_t{width} * 4;
    // Border pixels lack a full 3 by 3 window and keep their values. Adding one to y, rather than
    // subtracting one from the height, avoids unsigned wrap at height zero.
    for (std::uint32_t y = 1; y + 1 < height; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        for (std::uint32_t x = 1; x + 1 < width; ++x) {
            const std::size_t at = y * stride + std::size_t{x} * 4;
            // Each colour channel gets its own median, so the result may be a mix that no
            // neighbour had. Alpha is left alone.
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint8_t* up = &input[at - stride + c];
                const std::uint8_t* mid = &input[at + c];
                const std::uint8_t* down = &input[at + stride + c];
                image[at + c] = median9({up[-4], up[0], up[4], mid[-4], mid[0], mid[4], down[-4], down[0], down[4]});
            }
        }
    }
    return Done{};
}

// Keeps the entries that carry pixels, counted afresh, and renumbers the labels.
void prune(std::vector<std::int16_t>& labels, std::vector<Color>& palette) {
    // The counts in the palette are stale by now, because smoothing and despeckling moved pixels
    // between labels without updating them.
    std::vector<std::uint64_t> counts(palette.size(), 0);
    for (std::int16_t l : labels)
        if (l >= 0) ++counts[static_cast<std::size_t>(l)];
    std::vector<std::int16_t> renumber(palette.size(), -1);
    std::vector<Color> kept;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (counts[i] == 0) continue;
        // Survivors keep their relative order: counts of 5, 0 and 3 give new numbers 0, -1 and 1.
        // The -1 is never written to a pixel, since an entry that any pixel uses has a count above
        // zero.
        renumber[i] = static_cast<std::int16_t>(kept.size());
        kept.push_back(palette[i]);
        kept.back().n = counts[i];
    }
    for (std::int16_t& l : labels)
        if (l >= 0) l = renumber[static_cast<std::size_t>(l)];
    palette = std::move(kept);
}

std::int16_t background_of(const std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                           const std::vector<Color>& palette) {
    std::vector<std::uint64_t> border(palette.size(), 0);
    // Corner pixels are seen twice, once with their row and once with their column.
    auto see = [&](std::size_t at) {
        if (labels[at] >= 0) ++border[static_cast<std::size_t>(labels[at])];
    };
    // Height and width must not be zero, or the index arithmetic wraps; quantize has already
    // failed for a picture without opaque pixels.
    for (std::uint32_t x = 0; x < width; ++x) {
        see(x);
        see(std::size_t{height - 1} * width + x);
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        see(std::size_t{y} * width);
        see(std::size_t{y} * width + width - 1);
    }
    std::int16_t best = -1;
    double best_score = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Touching the border outweighs area: 100 border sightings and 10,000 pixels score 305,
        // while 10 sightings and 400,000 pixels score 230.
        const double score = 3.0 * static_cast<double>(border[i]) + 0.0005 * static_cast<double>(palette[i].n);
        // The first entry is taken whatever its score, and a tie keeps the lower index. An empty
        // palette gives -1.
        if (best < 0 || score > best_score) best = static_cast<std::int16_t>(i), best_score = score;
    }
    return best;
}

}  // namespace

std::string hex_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    // The high half of the byte comes first and small values keep their leading zero: 255, 128, 0
    // gives "#ff8000".
    for (std::uint8_t v : {r, g, b}) {
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    }
    return out;
}

common::Json to_json(const Color& color) {
    return common::Json{{"b", color.b}, {"g", color.g}, {"hex", color.hex}, {"n", color.n}, {"r", color.r}};
}

common::Json to_json(const std::vector<Color>& palette) {
    common::Json out = common::Json::array();
    for (const Color& c : palette) out.push_back(to_json(c));
    return out;
}

// Undoes the sRGB transfer curve, giving 0 to 1. Byte values up to 10 fall on the straight part,
// from 11 on the power applies.
float linear_channel(std::uint8_t v) {
    const double c = static_cast<double>(v) / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : numeric::pow((c + 0.055) / 1.055, 2.4));
}

namespace {

// A channel has only 256 values, so the power is worked out once for each. Filling the table
// through linear_channel keeps its Lab values equal to those of lab_of.
struct LinearTable {
    std::array<float, 256> v;
    LinearTable() {
        for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = linear_channel(static_cast<std::uint8_t>(i));
    }
};

// Goes through XYZ, dividing x and z by the D65 white point (y needs no division). White thus
// gives 1 on all three axes, hence L 100 with a and b at about 0.
Lab lab_from_linear(double r, double g, double b) {
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
    const double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883;
    const double fx = f_lab(x), fy = f_lab(y), fz = f_lab(z);
    return {static_cast<float>(116 * fy - 16), static_cast<float>(500 * (fx - fy)), static_cast<float>(200 * (fy - fz))};
}

}  // namespace

Lab lab_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return lab_from_linear(linear_channel(r), linear_channel(g), linear_channel(b));
}

// Joins palette entries whose channels all differ by at most 2, the smaller into the larger, and
// renumbers the labels to match.
void merge(std::vector<std::int16_t>& labels, std::vector<Color>& palette) {
    if (palette.size() < 2) return;
    std::vector<std::size_t> order(palette.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Visiting large entries first makes them the ones that others join; the stable sort keeps
    // palette order between equal counts.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return palette[a].n > palette[b].n; });
    auto close = [](int a, int b) { return a - b <= 2 && b - a <= 2; };
    std::vector<std::size_t> kept;                        // in the order of keeping
    std::vector<std::size_t> into(palette.size(), 0);     // the kept entry each one joined
    bool merged = false;
    for (std::size_t i : order) {
        bool joined = false;
        for (std::size_t k : kept) {
            const Color &a = palette[i], &b = palette[k];
            // Candidates are compared with the original colour of a kept entry, not with a running
            // average, so chains do not creep: with reds 10, 12 and 14 and 10 the largest, 12
            // joins it and 14 stays apart.
            if (close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b)) {
                into[i] = k;
                joined = merged = true;
                break;
            }
        }
        if (!joined) {
            into[i] = i;
            kept.push_back(i);
        }
    }
    if (!merged) return;
    std::vector<std::int16_t> renumber(palette.size(), -1);
    std::vector<Color> next;
    // The new palette follows the old palette order, not the order by size used for joining.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (into[i] != i) continue;
        renumber[i] = static_cast<std::int16_t>(next.size());
        std::uint64_t n = 0, r = 0, g = 0, b = 0;
        for (std::size_t j = 0; j < palette.size(); ++j) {
            if (into[j] != i) continue;
            // Colours are weighted by pixel count: 100 pixels of red 10 and 50 of red 12 average
            // 1600 / 150, about 10.67.
            n += palette[j].n;
            r += palette[j].r * palette[j].n;
            g += palette[j].g * palette[j].n;
            b += palette[j].b * palette[j].n;
        }
        const double divisor = n == 0 ? 1.0 : static_cast<double>(n);
        Color c;
        c.n = n;
        c.r = numeric::channel_u8(static_cast<double>(r) / divisor);
        c.g = numeric::channel_u8(static_cast<double>(g) / divisor);
        c.b = numeric::channel_u8(static_cast<double>(b) / divisor);
        c.hex = hex_of(c.r, c.g, c.b);
        next.push_back(std::move(c));
    }
    // Needs a second loop, because an entry may join one with a higher index whose new number was
    // not yet known above. Kept entries point to themselves, so one step always reaches the final
    // entry.
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (into[i] != i) renumber[i] = renumber[into[i]];
    for (std::int16_t& l : labels)
        if (l >= 0) l = renumber[static_cast<std::size_t>(l)];
    palette = std::move(next);
}

Result<Done> majority(std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                      std::size_t palette_length, const common::CancelFlag& cancel) {
    // Votes are read from this copy, so the outcome does not depend on the order in which pixels
    // are visited.
    const std::vector<std::int16_t> input = labels;
    // Shared by all pixels to avoid an allocation for each; it must be all zero again before the
    // next pixel. Every label has to be below palette_length.
    std::vector<std::uint32_t> counts(palette_length, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (cancelled(cancel)) return fail(kCancelled);
        // The window is cut off at the picture's edge, so a corner pixel votes with four pixels
        // instead of nine.
        const std::uint32_t y0 = y == 0 ? 0 : y - 1, y1 = y + 1 < height ? y + 1 : y;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = std::size_t{y} * width + x;
            const std::int16_t own = input[at];
            // Transparent pixels never take a colour, and they cast no vote for their neighbours.
            if (own < 0) continue;
            const std::uint32_t x0 = x == 0 ? 0 : x - 1, x1 = x + 1 < width ? x + 1 : x;
            // Inside a patch of one label nothing can beat the pixel's own.
            bool uniform = true;
            for (std::uint32_t yy = y0; yy <= y1 && uniform; ++yy)
                for (std::uint32_t xx = x0; xx <= x1; ++xx)
                    if (input[std::size_t{yy} * width + xx] != own) {
                        uniform = false;
                        break;
                    }
            if (uniform) continue;
            for (std::uint32_t yy = y0; yy <= y1; ++yy)
                for (std::uint32_t xx = x0; xx <= x1; ++xx) {
                    const std::int16_t l = input[std::size_t{yy} * width + xx];
                    if (l >= 0) ++counts[static_cast<std::size_t>(l)];
                }
            // Starting from the pixel's own label and asking for strictly more votes means that a
            // tie leaves it unchanged. Between other labels with equal votes the lowest index
            // wins.
            std::size_t winner = static_cast<std::size_t>(own);
            std::uint32_t winner_count = counts[winner];
            for (std::size_t i = 0; i < palette_length; ++i)
                if (counts[i] > winner_count) winner = i, winner_count = counts[i];
            labels[at] = static_cast<std::int16_t>(winner);
            // Only the counters touched by this window are reset, which is cheaper than clearing
            // the whole palette's worth.
            for (std::uint32_t yy = y0; yy <= y1; ++yy)
                for (std::uint32_t xx = x0; xx <= x1; ++xx) {
                    const std::int16_t l = input[std::size_t{yy} * width + xx];
                    if (l >= 0) counts[static_cast<std::size_t>(l)] = 0;
                }
        }
    }
    return Done{};
}

// Gives each patch smaller than minimum_size the label it shares the most pixel edges with. It
// first finds all patches, then decides for each, and writes last.
Result<Done> despeckle(std::vector<std::int16_t>& labels, std::uint32_t width, std::uint32_t height,
                       std::uint64_t minimum_size, const common::CancelFlag& cancel) {
    const std::size_t count = std::size_t{width} * height;
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    // Components by flood fill in raster order; `members` lists each component's pixels together
    // (it doubles as the fill queue), `starts` where each one begins.
    std::vector<std::uint32_t> component(count, kNone);
    std::vector<std::uint32_t> members;
    members.reserve(count);
    std::vector<std::uint32_t> starts;
    for (std::size_t seed = 0; seed < count; ++seed) {
        if (seed % 4096 == 0 && cancelled(cancel)) return fail(kCancelled);
        if (component[seed] != kNone) continue;
        const std::uint32_t id = static_cast<std::uint32_t>(starts.size());
        const std::int16_t label = labels[seed];
        starts.push_back(static_cast<std::uint32_t>(members.size()));
        // Marked on entry to the queue, not on leaving it, so that no pixel is queued twice.
        component[seed] = id;
        members.push_back(static_cast<std::uint32_t>(seed));
        // The list grows while it is walked, so the loop uses an index and reads the size anew
        // each time; an iterator could be invalidated. Only edge neighbours are followed, so
        // pixels touching at a corner belong to separate patches.
        for (std::size_t q = starts.back(); q < members.size(); ++q) {
            const std::uint32_t p = members[q];
            const std::uint32_t x = p % width, y = p / width;
            auto visit = [&](std::uint32_t n) {
                if (component[n] == kNone && labels[n] == label) {
                    component[n] = id;
                    members.push_back(n);
                }
            };
            if (x > 0) visit(p - 1);
            if (x + 1 < width) visit(p + 1);
            if (y > 0) visit(p - width);
            if (y + 1 < height) visit(p + width);
        }
    }
    // A closing entry, so that starts[id + 1] is the end of the last patch too.
    starts.push_back(static_cast<std::uint32_t>(members.size()));

    // Tallies of the neighbouring labels of each small component. A tally lists labels in the order
    // in which a raster scan of the pixels (neighbours left, right, up, down) first meets them; the
    // members are in fill order, so each label remembers the earliest such place it was seen at.
    struct Entry {
        std::int16_t label;
        std::uint32_t count;
        std::uint64_t first;
    };
    // Changes are held back until all patches are judged, so each decision sees the labels as they
    // were on entry and does not depend on the order of patches.
    std::vector<std::pair<std::uint32_t, std::int16_t>> decisions;
    std::vector<Entry> tally;
    for (std::uint32_t id = 0; id + 1 < starts.size(); ++id) {
        if (id % 4096 == 0 && cancelled(cancel)) return fail(kCancelled);
        const std::uint32_t begin = starts[id], end = starts[id + 1];
        const std::int16_t label = labels[members[begin]];
        // A patch of exactly minimum_size stays, and so does any transparent one.
        if (end - begin >= minimum_size || label < 0) continue;
        tally.clear();
        for (std::uint32_t q = begin; q < end; ++q) {
            const std::uint32_t p = members[q];
            const std::uint32_t x = p % width, y = p / width;
            auto look = [&](bool inside, std::uint32_t n, std::uint64_t slot) {
                if (!inside) return;
                const std::int16_t l = labels[n];
                if (l < 0 || l == label) return;
                // Orders sightings by pixel, then by direction: the upper neighbour of pixel 10
                // gets place 42.
                const std::uint64_t place = std::uint64_t{p} * 4 + slot;
                for (Entry& e : tally)
                    if (e.label == l) {
                        ++e.count;
                        e.first = std::min(e.first, place);
                        return;
                    }
                tally.push_back({l, 1, place});
            };
            // The neighbour's index is computed even beyond the edge, where it may wrap or fall
            // outside; the first argument makes look return before using it.
            look(x > 0, p - 1, 0);
            look(x + 1 < width, p + 1, 1);
            look(y > 0, p - width, 2);
            look(y + 1 < height, p + width, 3);
        }
        // A patch bordered only by transparency or the picture's edge has no label to take and
        // keeps its own.
        if (tally.empty()) continue;
        // With the earliest sighting in front and a strict comparison below, equal counts go to
        // the label met first.
        std::sort(tally.begin(), tally.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
        const Entry* best = &tally[0];
        for (const Entry& e : tally)
            if (e.count > best->count) best = &e;
        decisions.push_back({id, best->label});
    }
    for (auto [id, label] : decisions)
        for (std::uint32_t q = starts[id]; q < starts[id + 1]; ++q) labels[members[q]] = label;
    return Done{};
}

Result<Quantized> quantize(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                           std::uint64_t k, std::uint64_t denoise, std::uint64_t smooth, double min_area,
                           const common::CancelFlag& cancel) {
    const std::size_t count = std::size_t{width} * height;
    if (rgba.size() != count * 4) return fail("INVALID_IMAGE_LENGTH");
    Quantized out;
    // 1. Transparency.
    std::vector<std::uint8_t> opaque(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Alpha 128 and above counts as opaque, 127 and below as transparent; there is no partial
        // coverage after this.
        opaque[i] = rgba[i * 4 + 3] >= 128;
        if (!opaque[i]) out.transparent = true;
    }
    // 2. Denoise, 3. alpha of the working image.
    std::vector<std::uint8_t> image(rgba.begin(), rgba.end());
    for (std::uint64_t pass = 0; pass < denoise; ++pass)
        if (auto r = denoise_pass(image, width, height, cancel); !r) return fail(r.error());
    for (std::size_t i = 0; i < count; ++i) image[i * 4 + 3] = opaque[i] ? 255 : 0;
    // 4. Lab of every opaque pixel, in raster order.
    const LinearTable table;
    // Runs parallel to lab: entry m holds the picture index of the pixel whose Lab value is
    // lab[m]. The indices ascend, which the labelling relies on.
    std::vector<std::uint32_t> pixels;
    std::vector<Lab> lab;
    ColourCache<Lab> lab_cache;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 4096 == 0 && cancelled(cancel)) return fail(kCancelled);
        if (!opaque[i]) continue;
        pixels.push_back(static_cast<std::uint32_t>(i));
        lab.push_back(lab_cache.get(rgb_at(image, i), [&] {
            return lab_from_linear(table.v[image[i * 4]], table.v[image[i * 4 + 1]], table.v[image[i * 4 + 2]]);
        }));
    }
    // 5.
    if (pixels.empty()) return fail(kEmptyImage);
    // 6. Samples, 7. cluster count.
    const std::size_t n = pixels.size();
    // Thins large pictures evenly: 100,000 opaque pixels give a step of 3 and 33,334 samples. The
    // division rounds down, so just under 60,000 pixels are still all used.
    const std::size_t step = std::max<std::size_t>(1, n / 30000);
    std::vector<Lab> samples;
    for (std::size_t i = 0; i < n; i += step) samples.push_back(lab[i]);
    const std::size_t ns = samples.size();
    // There are no more clusters than samples, except that a single sample still allows two; the
    // spare one stays empty and is dropped from the palette.
    const std::size_t clusters = std::min<std::size_t>(static_cast<std::size_t>(std::min<std::uint64_t>(k, 1u << 16)),
                                                       std::max<std::size_t>(ns, 2));
    // 8., 9. Seeding.
    Sequence sequence;
    auto sample_at = [&](double r) {
        // A draw of exactly 1 would give index ns, one past the end, hence the clamp.
        return std::min(static_cast<std::size_t>(numeric::trunc_u64(r * static_cast<double>(ns))), ns - 1);
    };
    std::vector<Lab> centres;
    centres.push_back(samples[sample_at(static_cast<double>(kSeedState) / 2147483647.0)]);
    // Infinity makes the first centre's distance replace every entry.
    std::vector<float> nearest_d(ns, std::numeric_limits<float>::infinity());
    for (std::size_t c = 1; c < clusters; ++c) {
        if (cancelled(cancel)) return fail(kCancelled);
        double total = 0;
        for (std::size_t s = 0; s < ns; ++s) {
            // Only the newest centre is measured, as the smallest distance to the earlier ones is
            // already stored.
            const double d = distance(samples[s], centres[c - 1]);
            if (static_cast<double>(nearest_d[s]) > d) nearest_d[s] = static_cast<float>(d);
            total += nearest_d[s];
        }
        // Picks a sample with a chance in proportion to its squared distance, which spreads the
        // centres out: for distances 0, 1 and 3 a draw of 0.5 aims at 2, and the running sum
        // passes it at the third sample.
        const double target = sequence.draw() * total;
        std::size_t chosen = ns - 1;
        double running = 0;
        for (std::size_t s = 0; s < ns; ++s) {
            running += nearest_d[s];
            if (running >= target) {
                chosen = s;
                break;
            }
        }
        centres.push_back(samples[chosen]);
    }
    // 10. Iterations.
    std::vector<std::uint32_t> assigned(ns);
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        if (cancelled(cancel)) return fail(kCancelled);
        std::vector<double> sum_l(clusters, 0), sum_a(clusters, 0), sum_b(clusters, 0);
        std::vector<std::uint64_t> members(clusters, 0);
        for (std::size_t s = 0; s < ns; ++s) {
            const std::size_t j = nearest(samples[s], centres);
            sum_l[j] += samples[s].L;
            sum_a[j] += samples[s].a;
            sum_b[j] += samples[s].b;
            ++members[j];
        }
        double shift = 0;
        for (std::size_t j = 0; j < clusters; ++j) {
            if (members[j] == 0) {
                // A centre that attracted no sample restarts at a drawn one. This move is not
                // added to the shift, so it does not hold off convergence.
                centres[j] = samples[sample_at(sequence.draw())];
                continue;
            }
            const double m = static_cast<double>(members[j]);
            const double ml = sum_l[j] / m, ma = sum_a[j] / m, mb = sum_b[j] / m;
            const Lab& c = centres[j];
            // Must come before the assignment below, because c refers to the same centre and would
            // already show the new values.
            shift += std::abs(ml - c.L) + std::abs(ma - c.a) + std::abs(mb - c.b);
            centres[j] = {static_cast<float>(ml), static_cast<float>(ma), static_cast<float>(mb)};
        }
        if (shift < kConverged) break;
    }
    // 11. Labelling.
    out.labels.assign(count, -1);
    // Palette colours come from these sums over the denoised pixels' own channels, not from
    // converting the Lab centres back.
    std::vector<std::uint64_t> sum_r(clusters, 0), sum_g(clusters, 0), sum_bl(clusters, 0), pixel_count(clusters, 0);
    // Valid only because the centres no longer change: the stored index then depends on the colour
    // alone.
    ColourCache<std::uint32_t> nearest_cache;
    for (std::size_t i = 0, next = 0; i < count; ++i) {
        if (i % 4096 == 0 && cancelled(cancel)) return fail(kCancelled);
        // Both indices rise together, so one comparison tells whether pixel i is the next opaque
        // one; the others keep -1.
        if (next >= n || pixels[next] != i) continue;
        const std::size_t j = nearest_cache.get(
            rgb_at(image, i), [&] { return static_cast<std::uint32_t>(nearest(lab[next], centres)); });
        ++next;
        out.labels[i] = static_cast<std::int16_t>(j);
        sum_r[j] += image[i * 4];
        sum_g[j] += image[i * 4 + 1];
        sum_bl[j] += image[i * 4 + 2];
        ++pixel_count[j];
    }
    // 12. Palette.
    std::vector<std::int16_t> renumber(clusters, -1);
    for (std::size_t j = 0; j < clusters; ++j) {
        if (pixel_count[j] == 0) continue;
        renumber[j] = static_cast<std::int16_t>(out.palette.size());
        const double d = static_cast<double>(pixel_count[j]);
        Color c;
        c.n = pixel_count[j];
        c.r = numeric::channel_u8(static_cast<double>(sum_r[j]) / d);
        c.g = numeric::channel_u8(static_cast<double>(sum_g[j]) / d);
        c.b = numeric::channel_u8(static_cast<double>(sum_bl[j]) / d);
        c.hex = hex_of(c.r, c.g, c.b);
        out.palette.push_back(std::move(c));
    }
    for (std::int16_t& l : out.labels)
        if (l >= 0) l = renumber[static_cast<std::size_t>(l)];
    // 13.-15. Merge, majority, despeckle.
    merge(out.labels, out.palette);
    for (std::uint64_t pass = 0; pass < smooth; ++pass)
        if (auto r = majority(out.labels, width, height, out.palette.size(), cancel); !r) return fail(r.error());
    const double fraction = min_area / 100;
    // The percentage is squared, as for a side length, and then scaled by 0.01: 1000 by 1000
    // pixels with min_area 10 gives 1,000,000 * 0.01 * 0.01 = 100 pixels.
    const std::uint64_t minimum = numeric::round_u64(static_cast<double>(width) * static_cast<double>(height) *
                                                     (fraction * fraction) * 0.01);
    if (minimum > 2) {
        // The second pass sees the patches as the first one left them, so specks that have grown
        // together are measured at their new size.
        for (int pass = 0; pass < 2; ++pass)
            if (auto r = despeckle(out.labels, width, height, minimum, cancel); !r) return fail(r.error());
        // Smooths the outlines again after patches changed label, at most twice, and not at all
        // when smooth is 0.
        for (std::uint64_t pass = 0; pass < std::min<std::uint64_t>(smooth, 2); ++pass)
            if (auto r = majority(out.labels, width, height, out.palette.size(), cancel); !r) return fail(r.error());
    }
    // 16. Pruning, 17. background.
    prune(out.labels, out.palette);
    out.background = out.transparent ? std::int16_t{-1} : background_of(out.labels, width, height, out.palette);
    return out;
}

}  // namespace maker::quantize
