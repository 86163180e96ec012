# Target helpers shared by every library, program and test folder.
#
# A library folder holds include/ (public), src/ (private) and tests/. Every
# sub-folder of tests/ is one test program named <target>_<folder>_tests; test
# sources lying directly in tests/ form <target>_tests. A file named TSAN in a
# test folder puts that test program into the ThreadSanitizer build.
#
# Libraries link what their files include, nothing more: PUBLIC what their
# public headers include, PRIVATE the rest (scripts/check_links.py, run as a
# test, holds every target to that). Warnings and the list of targets for that
# check are set for every target of the tree at the end of the configure step
# (vxai_finish_targets).

set(VXAI_TEST_SUPPORT_DIR ${CMAKE_SOURCE_DIR}/tests/support)

function(vxai_library target)
  cmake_parse_arguments(A "" "ALIAS" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(NOT srcs)
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${srcs} "// this library has no sources yet\n")
  endif()
  add_library(${target} STATIC ${srcs})
  add_library(vxai::${A_ALIAS} ALIAS ${target})
  set_target_properties(${target} PROPERTIES VXAI_KIND library
    VXAI_PUBLIC_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/include
    VXAI_PRIVATE_DIRS ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(VXAI_TSAN)
    # Built only as far as a sanitised test program needs it.
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  vxai_folder_tests(${target} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endfunction()

# The plain build lists each program's tests when the test run starts. A
# sanitised program takes a second or more to start, so a sanitised build
# lists them as each program is linked, beside the rest of the build, instead
# of one after the other before its run can begin; the build then runs them
# with the sanitizers' settings of its environment (the test command sets the
# same ones for the build as for the run).
if(VXAI_ASAN OR VXAI_TSAN)
  set(VXAI_TEST_DISCOVERY POST_BUILD)
else()
  set(VXAI_TEST_DISCOVERY PRE_TEST)
endif()

# Adds one GoogleTest program from the given sources, linked with the test main
# that points every folder of the system at a temporary directory.
function(vxai_test_program name)
  cmake_parse_arguments(A "" "DIR" "SOURCES;LIBS" ${ARGN})
  set(tsan OFF)
  if(A_DIR AND EXISTS ${A_DIR}/TSAN)
    set(tsan ON)
  endif()
  if(VXAI_TSAN AND NOT tsan)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES VXAI_KIND test)
  target_link_libraries(${name} PRIVATE ${A_LIBS} vxai::testing)
  # A SERIAL file in the folder names (as a GoogleTest filter) the tests that
  # must run alone, never beside others: those that hold something to real
  # time on a machine the other tests would load.
  if(A_DIR AND EXISTS ${A_DIR}/SERIAL)
    file(STRINGS ${A_DIR}/SERIAL serial_filter LIMIT_COUNT 1)
    gtest_discover_tests(${name}
      TEST_FILTER "${serial_filter}"
      DISCOVERY_MODE ${VXAI_TEST_DISCOVERY}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
    gtest_discover_tests(${name}
      TEST_FILTER "-${serial_filter}"
      DISCOVERY_MODE ${VXAI_TEST_DISCOVERY}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE ${VXAI_TEST_DISCOVERY}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600)
  endif()
endfunction()

function(vxai_folder_tests target tests_dir)
  if(NOT EXISTS ${tests_dir})
    return()
  endif()
  file(GLOB top_srcs CONFIGURE_DEPENDS ${tests_dir}/*.cpp)
  if(top_srcs)
    vxai_test_program(${target}_tests DIR ${tests_dir} SOURCES ${top_srcs} LIBS ${target})
    if(TARGET ${target}_tests)  # not made in the ThreadSanitizer build without a TSAN file
      target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
      set_target_properties(${target}_tests PROPERTIES VXAI_TESTS_OF ${target})
    endif()
  endif()
  file(GLOB areas LIST_DIRECTORIES true ${tests_dir}/*)
  foreach(area_dir ${areas})
    if(IS_DIRECTORY ${area_dir})
      get_filename_component(area ${area_dir} NAME)
      file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${area_dir}/*.cpp)
      if(srcs)
        set(name ${target}_${area}_tests)
        vxai_test_program(${name} DIR ${area_dir} SOURCES ${srcs} LIBS ${target})
        if(TARGET ${name})
          target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
          set_target_properties(${name} PROPERTIES VXAI_TESTS_OF ${target})
        endif()
      endif()
    endif()
  endforeach()
endfunction()

# Programs are left out of the ThreadSanitizer build.
# The sanitised builds run the programs that integration tests start, so only
# the ThreadSanitizer build leaves them out.
function(vxai_program name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES VXAI_KIND program)
  if(VXAI_TSAN)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  else()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# The compiler warnings of every target of the tree, in one place.
set(VXAI_WARNINGS -Wall -Wextra -Wno-unused-parameter
  # GPU/ColorMath.h passes 8-float vectors between inlined functions; GCC notes
  # an ABI change for such (never exported) signatures.
  -Wno-psabi)
if(VXAI_ASAN OR VXAI_TSAN)
  # The sanitizers' instrumentation makes GCC 12 see uninitialised reads in the
  # standard library (std::regex, std::function) that the plain build does not;
  # the plain build keeps the warning.
  list(APPEND VXAI_WARNINGS -Wno-maybe-uninitialized)
endif()
if(VXAI_WERROR)
  list(APPEND VXAI_WARNINGS -Werror)
endif()

function(_vxai_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _vxai_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_vxai_json_list out)
  set(items)
  foreach(x ${ARGN})
    string(REPLACE "\\" "/" x "${x}")
    string(REPLACE "\"" "'" x "${x}")
    list(APPEND items "\"${x}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

# Whether a path lies in the source tree and not in the build folder.
function(_vxai_in_tree path out)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${path}" NORMALIZE in_source)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
  if(in_source AND NOT in_build)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# In-tree folders of an include-directory list (generator expressions of the
# build interface unwrapped, others dropped).
function(_vxai_tree_dirs out)
  set(dirs)
  foreach(d ${ARGN})
    if(d MATCHES "^\\$<BUILD_INTERFACE:(.*)>$")
      set(d ${CMAKE_MATCH_1})
    endif()
    if(d MATCHES "^\\$<" OR NOT IS_ABSOLUTE "${d}")
      continue()
    endif()
    _vxai_in_tree(${d} inside)
    if(inside)
      list(APPEND dirs ${d})
    endif()
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# Sets the warnings of every target of the tree and writes the list of targets
# with their files and links for scripts/check_links.py.
function(vxai_finish_targets)
  _vxai_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(entries)
  set(all_links)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(srcdir ${t} SOURCE_DIR)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_compile_options(${t} PRIVATE ${VXAI_WARNINGS})
    elseif(NOT type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(kind ${t} VXAI_KIND)
    get_target_property(public_dirs ${t} VXAI_PUBLIC_DIRS)
    get_target_property(private_dirs ${t} VXAI_PRIVATE_DIRS)
    get_target_property(headers ${t} VXAI_HEADERS)
    get_target_property(tests_of ${t} VXAI_TESTS_OF)
    get_target_property(passes_on ${t} VXAI_PASSES_ON)
    get_target_property(links ${t} LINK_LIBRARIES)
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    get_target_property(iinc ${t} INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(srcs ${t} SOURCES)
    foreach(v links iface iinc srcs public_dirs private_dirs headers tests_of passes_on)
      if(NOT ${v})
        set(${v})
      endif()
    endforeach()
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(links ${iface})
    endif()
    if(NOT kind)
      if(type STREQUAL "EXECUTABLE")
        set(kind program)
      elseif(type STREQUAL "INTERFACE_LIBRARY" AND NOT headers AND NOT iinc)
        set(kind wrapper)
      else()
        set(kind library)
      endif()
    endif()
    if(NOT public_dirs AND NOT headers)
      _vxai_tree_dirs(public_dirs ${iinc})
    endif()
    # Its own files: for a library folder everything below include/ and src/,
    # otherwise its sources and the headers beside them and in its public folders.
    set(files ${headers})
    set(public_files ${headers})
    foreach(d ${public_dirs})
      file(GLOB_RECURSE found ${d}/*.h ${d}/*.hpp)
      list(APPEND files ${found})
      list(APPEND public_files ${found})
    endforeach()
    foreach(d ${private_dirs})
      file(GLOB_RECURSE found ${d}/*.h ${d}/*.hpp ${d}/*.cpp ${d}/*.c)
      list(APPEND files ${found})
    endforeach()
    foreach(s ${srcs})
      if(s MATCHES "^\\$<")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${s}")
        set(s ${srcdir}/${s})
      endif()
      _vxai_in_tree(${s} inside)
      if(NOT inside)
        continue()
      endif()
      list(APPEND files ${s})
      get_filename_component(sdir ${s} DIRECTORY)
      file(GLOB beside ${sdir}/*.h ${sdir}/*.hpp)
      list(APPEND files ${beside})
    endforeach()
    list(REMOVE_DUPLICATES files)
    foreach(v links iface files public_files public_dirs private_dirs passes_on)
      _vxai_json_list(j_${v} ${${v}})
    endforeach()
    list(APPEND entries "  {\"name\": \"${t}\", \"kind\": \"${kind}\", \"tests_of\": \"${tests_of}\", \"passes_on\": ${j_passes_on},\n   \"links\": ${j_links},\n   \"interface\": ${j_iface},\n   \"public_dirs\": ${j_public_dirs}, \"private_dirs\": ${j_private_dirs},\n   \"files\": ${j_files},\n   \"public_files\": ${j_public_files}}")
    list(APPEND all_links ${links} ${iface})
  endforeach()
  # Our own targets' aliases (vxai::core for vxai_core) are visible everywhere.
  set(alias_entries)
  list(REMOVE_DUPLICATES all_links)
  foreach(item ${all_links})
    if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(item MATCHES "^[A-Za-z0-9_:.+-]+$" AND TARGET ${item})
      get_target_property(real ${item} ALIASED_TARGET)
      if(real)
        list(APPEND alias_entries "\"${item}\": \"${real}\"")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES alias_entries)
  list(JOIN entries ",\n" j_entries)
  list(JOIN alias_entries ", " j_aliases)
  file(WRITE ${CMAKE_BINARY_DIR}/vxai-targets.json
    "{\"source_dir\": \"${CMAKE_SOURCE_DIR}\",\n \"aliases\": {${j_aliases}},\n \"targets\": [\n${j_entries}\n]}\n")
endfunction()
