#pragma once
// Corrections of the vectorised picture and the mask morphology they share with the product
// builders: the user's edit list is replayed on a copy of the label image, and a mask grows or
// shrinks by an exact Euclidean distance in pixels.
#include "common/job_slot.hpp"
#include "common/json.hpp"
#include "maker/contours.hpp"
#include "maker/input.hpp"
#include "maker/result.hpp"
#include "maker/vectorize.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace maker::edit {

inline constexpr const char* kInvalidMask = "INVALID_MAKER_MASK";
inline constexpr const char* kTooManyEdits = "TOO_MANY_MAKER_EDITS";
inline constexpr const char* kStaleSnapshot = "STALE_MAKER_SNAPSHOT";
inline constexpr const char* kInvalidEdit = "INVALID_MAKER_EDIT";
inline constexpr const char* kPatchOnBorder =
    "Chỗ này là nền BÊN NGOÀI hình, vá vào là đặc cả ảnh. Chỉ vá được khe hở / lỗ nằm lọt trong hình.";
inline constexpr const char* kPatchNoColour = "Không tìm được màu bao quanh để vá.";
inline constexpr const char* kPatchSameColour = "Chỗ này vốn đã là màu đó rồi.";

inline constexpr std::size_t kMaxEdits = 100;
// The undo history keeps at most this many states, and while it keeps more than one, at most
// this many bytes of them (two bytes per label, every state counted as a full copy).
inline constexpr std::size_t kMaxHistory = 20;
inline constexpr std::size_t kMaxHistoryBytes = 25'165'824;

// One element of the request's edit list; an absent field and a JSON null are the same.
struct Edit {
    std::string cmd;  // brush, paint, patch, patchall, erase, frame, cutline or undo
    std::optional<double> x, y;  // the clicked pixel: column and row
    std::optional<std::int16_t> ci;  // palette index to paint with
    bool cut = false;  // the affected pixels lose their colour instead of taking one
    std::optional<double> rad;  // gap radius of patchall
    std::optional<std::vector<double>> pts;  // polyline x0, y0, x1, y1, ...
    std::optional<double> wpx;  // stroke width
    std::optional<std::vector<double>> box;  // two opposite corners of the frame
    std::optional<std::string> shape;  // rect or ellipse
    std::optional<std::string> mode;  // keep (clear outside) or remove (clear inside)
};

// Nothing when the value is not an object of the edit's keys with values of their types.
std::optional<Edit> read_edit(const common::Json& value);
// The checks an edit must pass against the picture before it runs.
bool validate(const Edit& edit, const vectorize::Snapshot& snapshot);

// Replays the request's edits, in order, on a copy of the snapshot's labels and traces every
// palette colour's regions again from the result; the snapshot itself is not changed.
Result<vectorize::Snapshot> apply_edits(const vectorize::Snapshot& snapshot, const input::Request& request,
                                        const common::CancelFlag& cancel);

// Squared one-dimensional distance transform: d[q] = min over p of (q - p)^2 + f[p], by the lower
// envelope of parabolas.
std::vector<double> edt1d(const std::vector<double>& f);

// Grows the mask (distance > 0) or shrinks it (distance < 0) by the Euclidean distance in pixels:
// growing sets every pixel within the distance of a set pixel, shrinking keeps the set pixels
// farther than the distance from every unset one.
Result<contours::Mask> offset(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                              const common::CancelFlag& cancel, double distance);
// The same into the caller's buffer (not the mask itself), whose memory is reused: many offsets on
// one canvas then take their memory once. On a failure its contents are unspecified.
Result<Done> offset_into(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                         const common::CancelFlag& cancel, double distance, contours::Mask& result);

// The same offset written only at the pixels of the band's spans, the rest of the buffer left as
// it is: a caller whose buffer (of the mask's size) already holds what this offset gives outside
// the band gets the whole result for the cost of the band.
Result<Done> offset_within(const contours::Mask& mask, std::uint32_t width, std::uint32_t height,
                           const common::CancelFlag& cancel, double distance, const contours::Band& band,
                           contours::Mask& result);

// (label, count) pairs in the order first met.
using Tally = std::vector<std::pair<std::int16_t, std::uint64_t>>;
// The label with the highest count; among equal counts the smallest colour, and no colour (-1)
// only when it outnumbers every colour. Nothing for an empty tally.
std::optional<std::int16_t> most(const Tally& tally);

}  // namespace maker::edit
