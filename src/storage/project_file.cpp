/*
 * Turns project files into validated JSON and back. Reading limits the size, parses strictly and
 * then validates; writing validates, serialises and hands the text to the atomic replacement. A
 * failure at one step ends the call before the next.
 */
#include "storage/project_file.hpp"

#include "storage/atomic_file.hpp"
#include "storage/regular_file.hpp"
#include "storage/validation.hpp"

#include <exception>

namespace storage {

Result<std::string> project_text(const common::Json& normalised) {
    try {
        // `Json` keeps its keys sorted; validation has made every string well-formed UTF-8.
        return normalised.dump(2, ' ', false, common::Json::error_handler_t::strict);
    } catch (const std::exception& e) {
        return StoreError{codes::kWriteFailed, e.what()};
    }
}

Result<common::Json> read_project(const std::filesystem::path& path) {
    auto opened = RegularFile::open(path, RegularFile::Links::Follow);
    if (auto* fault = std::get_if<OpenFault>(&opened)) return StoreError{codes::kReadFailed, system_text(fault->error_number)};
    std::string bytes;
    // Reads up to one byte over the limit: 2,097,152 bytes pass, while a larger file yields
    // 2,097,153 and is refused below.
    if (int error = std::get<RegularFile>(opened).read_at_most(kMaxProjectBytes, bytes))
        return StoreError{codes::kReadFailed, system_text(error)};
    if (bytes.size() > kMaxProjectBytes) return StoreError{codes::kInvalidProject, "Dự án vượt quá 2 MiB."};
    common::JsonParseResult parsed = common::parse_json_strict(bytes);
    // The reader's own text would mean nothing to the user.
    if (!parsed.value) return StoreError{codes::kInvalidProject, "Không đọc được JSON dự án."};
    // Answers the validator's result, not the JSON as parsed.
    return validation::validate_project(*parsed.value);
}

Status replace_project(const std::filesystem::path& path, const common::Json& project) {
    // The journal passes in a project that is already normalised, so validation has to accept its
    // own output.
    Result<common::Json> normalised = validation::validate_project(project);
    if (const StoreError* error = error_of(normalised)) return *error;
    Result<std::string> text = project_text(std::get<common::Json>(normalised));
    if (const StoreError* error = error_of(text)) return *error;
    return atomic_file::replace(path, std::get<std::string>(text));
}

}  // namespace storage
