# Every third-party library comes from Debian's packages (scripts/setup.sh).
# Found once here; targets link what they use.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# The embedded interpreter must be the system's Python, which has Debian's
# numpy, torch and OpenCV; a pyenv Python earlier on PATH does not.
set(Python3_ROOT_DIR /usr CACHE PATH "")
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "")
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Embed NumPy)
set(VXAI_PYTHON ${Python3_EXECUTABLE})

find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(tinyxml2 REQUIRED)
find_package(tl-expected REQUIRED)
find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(zstd REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(OpenImageIO CONFIG REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc dnn)
find_package(Ceres REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(Boost REQUIRED COMPONENTS python311 numpy311)
find_package(civetweb CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SDL2 REQUIRED)
find_package(BZip2 REQUIRED)

# OpenColorIO 2.1's CMake package points at a non-existent /include on Debian.
pkg_check_modules(OCIO REQUIRED IMPORTED_TARGET OpenColorIO)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(OPENCL REQUIRED IMPORTED_TARGET OpenCL)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample libavfilter libavdevice)

# Header-only libraries without a package file.
add_library(vxai_asio INTERFACE)
target_compile_definitions(vxai_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vxai_asio INTERFACE Threads::Threads)
add_library(vxai::asio ALIAS vxai_asio)

add_library(vxai_glm INTERFACE)
add_library(vxai::glm ALIAS vxai_glm)

add_library(vxai_lodepng INTERFACE)
target_link_libraries(vxai_lodepng INTERFACE lodepng)
add_library(vxai::lodepng ALIAS vxai_lodepng)
