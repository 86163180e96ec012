# Every third-party library comes from Debian's packages (scripts/setup.sh).
# Each library is found in the CMakeLists.txt of the targets that link it; the
# ones here serve the whole tree (the build itself, the tests of every folder).

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# The embedded interpreter must be the system's Python, which has Debian's
# numpy, torch and OpenCV; a pyenv Python earlier on PATH does not. The build
# (model making) and the integration tests run the same interpreter.
set(Python3_ROOT_DIR /usr CACHE PATH "")
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "")
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Embed NumPy)
set(VXAI_PYTHON ${Python3_EXECUTABLE})

# OpenColorIO is the independent reference of the colour tests in most folders.
# Its CMake package (2.1) points at a non-existent /include on Debian.
pkg_check_modules(OCIO REQUIRED IMPORTED_TARGET GLOBAL OpenColorIO)

# Header-only libraries without a package file.
add_library(vxai_asio INTERFACE)
target_compile_definitions(vxai_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vxai_asio INTERFACE Threads::Threads)
add_library(vxai::asio ALIAS vxai_asio)

add_library(vxai_glm INTERFACE)
add_library(vxai::glm ALIAS vxai_glm)

# lodepng (PNG coding of the OpenFX plug-in's pictures) ships a library
# without a package file.
find_library(VXAI_LODEPNG_LIBRARY lodepng REQUIRED)
add_library(lodepng::lodepng UNKNOWN IMPORTED GLOBAL)
set_target_properties(lodepng::lodepng PROPERTIES IMPORTED_LOCATION ${VXAI_LODEPNG_LIBRARY})
