#pragma once
// The SHA-256 of every model file the build shipped, recorded when the build
// made them (models/model_digests.cmake): a model file whose digest is not
// its name's is damaged and never reaches the importer.

#include <vector>

namespace vxai::prismind {

struct ModelDigest {
    const char* name;    // the model's name, its file's name without ".onnx"
    const char* sha256;  // lower-case hex
};

const std::vector<ModelDigest>& ShippedModelDigests();

}  // namespace vxai::prismind
