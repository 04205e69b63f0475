/*
 * Turns the outcome of an evaluation into text: `describe` puts a fixed prefix before the name
 * that `status_name` looks up.
 */
#include "solid/status.hpp"

namespace solid {

// Every view returned points at a string literal, so it stays valid for the whole run.
std::string_view status_name(Status status) {
    switch (status) {
        case Status::NoError: return "NoError";
        case Status::NonFiniteVertex: return "NonFiniteVertex";
        case Status::NotManifold: return "NotManifold";
        case Status::VertexOutOfBounds: return "VertexOutOfBounds";
        case Status::PropertiesWrongLength: return "PropertiesWrongLength";
        case Status::MissingPositionProperties: return "MissingPositionProperties";
        case Status::MergeVectorsDifferentLengths: return "MergeVectorsDifferentLengths";
        case Status::MergeIndexOutOfBounds: return "MergeIndexOutOfBounds";
        case Status::TransformWrongLength: return "TransformWrongLength";
        case Status::RunIndexWrongLength: return "RunIndexWrongLength";
        case Status::FaceIDWrongLength: return "FaceIDWrongLength";
        case Status::InvalidConstruction: return "InvalidConstruction";
        case Status::ResultTooLarge: return "ResultTooLarge";
        case Status::InvalidTangents: return "InvalidTangents";
        case Status::Cancelled: return "Cancelled";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "Unknown";
}

// The view is copied into a string before it is joined; NotManifold gives "manifold3d status:
// NotManifold".
std::string describe(Status status) { return "manifold3d status: " + std::string(status_name(status)); }

}  // namespace solid
