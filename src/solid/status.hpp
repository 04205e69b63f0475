#pragma once
// The outcome of evaluating a solid. The names are those the page and the builders' messages
// use, so a failure reads the same whichever layer produced the solid.
#include <string>
#include <string_view>

namespace solid {

enum class Status {
    NoError,
    NonFiniteVertex,
    NotManifold,
    VertexOutOfBounds,
    PropertiesWrongLength,
    MissingPositionProperties,
    MergeVectorsDifferentLengths,
    MergeIndexOutOfBounds,
    TransformWrongLength,
    RunIndexWrongLength,
    FaceIDWrongLength,
    InvalidConstruction,
    ResultTooLarge,
    InvalidTangents,
    Cancelled,
};

std::string_view status_name(Status status);

// "manifold3d status: " and the name: the failure description the builders quote.
std::string describe(Status status);

}  // namespace solid
