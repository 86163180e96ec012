# Writes OUT, a C++ source holding the SHA-256 of every model file the build
# ships (MODELS, paths separated by "|", each named <model>.onnx), run after the
# models are made: the loader refuses any file whose digest differs.
# Usage: cmake -DMODELS=<a|b|...> -DOUT=<file.cpp> -P model_digests.cmake
string(REPLACE "|" ";" _models "${MODELS}")
set(_rows "")
foreach(model ${_models})
  get_filename_component(_name ${model} NAME_WE)
  file(SHA256 ${model} _digest)
  string(APPEND _rows "    {\"${_name}\", \"${_digest}\"},\n")
endforeach()
set(_text "// Made by model_digests.cmake from the model files of this build.\n\
#include \"models/ModelDigests.h\"\n\n\
namespace vxai::prismind {\n\n\
const std::vector<ModelDigest>& ShippedModelDigests() {\n\
  static const std::vector<ModelDigest> digests = {\n${_rows}  };\n\
  return digests;\n\
}\n\n\
}  // namespace vxai::prismind\n")
# Only a changed list is written, so that an unchanged model recompiles nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${_text}")
