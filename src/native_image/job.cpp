/*
 * Runs one local image job at a time, either segmenting a picture by points or enlarging it. The
 * process function checks the request, decodes its pixels, claims the slot in the shared state and
 * hands a Job to the blocking pool, then waits for the answer. Meanwhile cancel and progress reach
 * the running job through the same slot, each under its lock. The slot is freed by a Guard that is
 * armed with the claim and released when the work ends, whether it succeeds, fails or throws.
 */
#include "native_image/job.hpp"

#include "common/base64.hpp"
#include "common/blocking_pool.hpp"
#include "common/uuid.hpp"
#include "local_image/enhance.hpp"
#include "local_image/runtime.hpp"
#include "resources/loader.hpp"

#include <atomic>
#include <memory>
#include <span>
#include <system_error>

namespace native_image {
namespace {

constexpr std::uint64_t kSamSide = 1280;
constexpr std::uint64_t kEnlargeSide = 640;
// Limits on the base64 text, just above what the largest picture needs: 1280 x 1280 x 4 bytes
// encode to 8,738,136 characters, and 640 x 640 x 4 bytes to 2,184,536.
constexpr std::size_t kSamText = 8'800'000;
constexpr std::size_t kEnlargeText = 2'200'000;

// The action later becomes part of a resource name, so only these spellings may get as far as the
// loader.
bool known_action(std::string_view action) {
    return action == "sam" || action == "scale2x" || action == "noise1_scale2x" || action == "noise3_scale2x";
}

// A view without a copy: the string must outlive the span and stay unchanged.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Owns all that the work needs, since it moves to another thread; the flag and the counter are
// shared with the slot's entry.
struct Job {
    Connection connection;
    std::string action;
    std::size_t width = 0;
    std::size_t height = 0;
    std::string pixels;
    std::vector<local_image::Point> points;
    bool segment = false;
    common::CancelFlag cancel;
    common::ProgressCounter progress;
    Places places;
};

// The folders and the runtime library are checked first, so a missing one is reported before any
// model is loaded.
storage::Result<ImageSource> run_job(Job job) {
    if (job.places.data_root.empty()) return error(kNoDataDir);
    if (job.places.resource_dir.empty()) return error(kNoResourceDir);
    const std::filesystem::path library = local_image::runtime_library(job.places.resource_dir);
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined counts as a missing
    // runtime.
    if (!std::filesystem::is_regular_file(library, ec)) return error(kNoRuntime);

    const resources::Places where{job.places.data_root, job.places.resource_dir};
    const resources::ServiceConnection connection = job.connection.for_loader();
    auto load = [&](const std::string& name) { return resources::load(where, connection, name, job.cancel); };

    const std::atomic<bool>& flag = *job.cancel;
    // Each variant holds either a result or a failure text. The pointers below point into them, so
    // both must live until the answer is encoded.
    std::variant<std::vector<std::uint8_t>, std::string> segmented;
    std::variant<local_image::Picture, std::string> enlarged;
    std::size_t width = job.width, height = job.height;
    const std::vector<std::uint8_t>* pixels = nullptr;
    const std::string* failure = nullptr;
    if (job.segment) {
        storage::Result<std::string> encoder = load(kEncoderResource);
        if (const storage::StoreError* e = storage::error_of(encoder)) return *e;
        storage::Result<std::string> decoder = load(kDecoderResource);
        if (const storage::StoreError* e = storage::error_of(decoder)) return *e;
        segmented = local_image::segment(library, bytes_of(std::get<std::string>(encoder)),
                                         bytes_of(std::get<std::string>(decoder)), job.width, job.height,
                                         bytes_of(job.pixels), job.points, flag);
        if (auto* text = std::get_if<std::string>(&segmented)) failure = text;
        else pixels = &std::get<std::vector<std::uint8_t>>(segmented);
    } else {
        storage::Result<std::string> model = load(kEnlargerPrefix + job.action);
        if (const storage::StoreError* e = storage::error_of(model)) return *e;
        // Takes the raw counter pointer, which stays valid because the job owns a share of it for
        // the whole call.
        const auto count_tiles = [counter = job.progress.get()](std::size_t done, std::size_t total) {
            counter->set({static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total)});
        };
        enlarged = local_image::enhance(library, bytes_of(std::get<std::string>(model)), job.width, job.height,
                                        bytes_of(job.pixels), flag, count_tiles);
        if (auto* text = std::get_if<std::string>(&enlarged)) {
            failure = text;
        } else {
            const local_image::Picture& picture = std::get<local_image::Picture>(enlarged);
            // Enlarging changes the size, so the answer takes it from the result; a segmented
            // picture keeps the size of its input.
            width = picture.width;
            height = picture.height;
            pixels = &picture.rgba;
        }
    }
    if (failure) return error(*failure);
    return ImageSource{width, height,
                       common::base64_encode({reinterpret_cast<const char*>(pixels->data()), pixels->size()})};
}

}  // namespace

storage::StoreError error(std::string message) {
    return storage::StoreError{storage::codes::kLocalImageFailed, std::move(message)};
}

// An unarmed guard does nothing, so a request refused as busy cannot free the slot of the job that
// holds it. Comparing the identifier likewise limits the reset to the guard's own job.
Guard::~Guard() {
    if (!armed_ || !slot_) return;
    auto lock = slot_->lock();
    if (lock.poisoned()) return;
    if (*lock && (*lock)->job_id == job_id_) lock->reset();
}

storage::Result<ImageSource> process(LocalImageState& state, Request request, const Places& places) {
    const bool segment = request.action == "sam";
    const std::uint64_t side = segment ? kSamSide : kEnlargeSide;
    const ImageSource& image = request.image;
    // The text length is checked before decoding, which bounds the memory a request can make the
    // decoder use.
    if (!known_action(request.action) || image.width < 8 || image.height < 8 || image.width > side ||
        image.height > side || image.rgba.size() > (segment ? kSamText : kEnlargeText) ||
        !common::uuid::parse(request.job_id))
        return error(kBadParameters);
    const std::size_t width = static_cast<std::size_t>(image.width);
    const std::size_t height = static_cast<std::size_t>(image.height);
    if (segment) {
        if (auto refused = local_image::validate_points(width, height, request.points)) return error(*refused);
    } else if (!request.points.empty()) {
        return error(kPointsOnlyForSam);
    }
    std::optional<std::string> pixels = common::base64_decode_strict(image.rgba);
    if (!pixels) return error(kBadImageData);
    // A 640 x 480 picture must decode to exactly 1,228,800 bytes. The side limits above keep this
    // product small.
    if (pixels->size() != width * height * 4) return error(kWrongImageSize);
    // Frees the encoded text before the long work, so it is not held beside the decoded pixels.
    request.image.rgba.clear();
    request.image.rgba.shrink_to_fit();

    // Everything that can fail by allocation happens before the slot is stored, so a claim that
    // fails never leaves the slot busy.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto progress = std::make_shared<common::JobProgress>();
    auto guard = std::make_shared<Guard>(state.job, request.job_id);
    common::RunningJob entry{request.job_id, flag, progress};
    {
        // The check for a running job, the claim and the arming share one lock, so two requests
        // cannot both find the slot empty. It is released before the work starts; otherwise cancel
        // and progress would wait for the whole job.
        auto lock = state.job->lock();
        if (lock.poisoned()) return error(kUnavailable);
        if (*lock) return error(kBusy);
        lock->start(std::move(entry));
        guard->arm();
    }

    Job job{std::move(request.connection), std::move(request.action), width, height, std::move(*pixels),
            std::move(request.points), segment, flag, progress, places};
    try {
        auto done = common::spawn_blocking([guard = std::move(guard), job = std::move(job)]() mutable {
            // The guard leaves this frame before the answer is handed back, also when the work
            // throws, so a caller holding the answer finds the slot free.
            std::shared_ptr<Guard> held = std::move(guard);
            auto answer = run_job(std::move(job));
            held.reset();
            return answer;
        });
        // Blocks the caller until the work ends. An exception from starting it or from the work
        // itself becomes the interrupted error.
        return done.get();
    } catch (...) {
        return error(kInterrupted);
    }
}

// Only raises the flag: the slot stays taken, and new requests are refused as busy, until the job
// ends and its guard lets go.
storage::Status cancel(LocalImageState& state, std::string_view job_id) {
    auto lock = state.job->lock();
    if (lock.poisoned()) return error(kUnavailable);
    // Only the running job: an image cancel is sent for a job the page knows is in its run, and a
    // cancel of any other identifier changes nothing, also for a later job of that identifier.
    if (*lock && (*lock)->job_id == job_id) (*lock)->cancel->store(true, std::memory_order_relaxed);
    // Also the answer when no job matched, so success does not mean that something was cancelled.
    return std::nullopt;
}

storage::Result<std::optional<common::JobProgress::Count>> progress(LocalImageState& state, std::string_view job_id) {
    auto lock = state.job->lock();
    if (lock.poisoned()) return error(kUnavailable);
    // As with the cancel, only the running job answers, byte for byte.
    if (!*lock || (*lock)->job_id != job_id || !(*lock)->progress) return std::optional<common::JobProgress::Count>();
    // Only enlarging updates the counter; a segmenting job keeps answering with its initial value.
    return std::optional<common::JobProgress::Count>((*lock)->progress->read());
}

}  // namespace native_image
