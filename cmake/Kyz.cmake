# Helpers shared by every subsystem's CMakeLists.

# kyz_library_includes(<target> <PUBLIC|INTERFACE>)
# Gives a library's dependants its own folder and nothing else of the tree. Headers are included
# from the src/ root ("foundation/stl/xpstl_map.h"), platform/ and tools/ from the project root
# ("platform/http/..."), test support from the tests/ root ("support/..."). Each library gets a
# folder in the build tree holding one link to its source folder at that relative place, so that a
# library sees the headers of the libraries it links and no others: an include of a library that
# is not in DEPS does not compile. include/ holds the exported interface.
function(kyz_library_includes target scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "^(src|tests)/(.+)$")
    set(rel ${CMAKE_MATCH_2})
  endif()
  set(stage ${PROJECT_BINARY_DIR}/kyz_include/${target})
  get_filename_component(parent ${stage}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${stage}/${rel} SYMBOLIC)
  target_include_directories(${target} ${scope} ${stage} ${PROJECT_SOURCE_DIR}/include)
endfunction()

# kyz_drop_nested_folders(<list variable>)
# Removes from the list the files below subfolders of the current source folder that have a
# CMakeLists.txt of their own.
macro(kyz_drop_nested_folders var)
  file(GLOB_RECURSE _kyz_nested RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_kyz_list_file IN LISTS _kyz_nested)
    get_filename_component(_kyz_sub_dir ${_kyz_list_file} DIRECTORY)
    list(FILTER ${var} EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_kyz_sub_dir}/")
  endforeach()
endmacro()

# kyz_subsystem_library(<name> [DEPS <targets>...])
# One static library per subsystem, from every .cpp/.c below the current source folder.
# Headers live beside their sources (see kyz_library_includes).
function(kyz_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A subfolder with a CMakeLists.txt of its own builds a target of its own; its sources stay out
  # of this one.
  kyz_drop_nested_folders(srcs)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    # Nothing built here yet: a header-only target keeps the dependants linking.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  kyz_library_includes(${name} ${scope})
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
endfunction()

# kyz_subsystem_tests(<subsystem> [LABEL <label>] [DEPS <targets>...])
# One GoogleTest executable per subsystem from every *_test.cpp below the current folder (plus the
# helpers in its support/ folder), registered with CTest and labelled by subsystem
# (ctest -L <subsystem>), or by LABEL for a nested folder that belongs to its parent's label. Helpers shared with other subsystems live in tests/support
# (kyz_test_support).
function(kyz_subsystem_tests sub)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${sub})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  # A subfolder with a CMakeLists.txt of its own builds a binary of its own (tests/voicemsg/speech
  # beside tests/voicemsg); its tests stay out of this executable.
  kyz_drop_nested_folders(srcs)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${sub}_tests ${srcs} ${support})
  target_include_directories(${sub}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${sub}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${sub}_tests PRIVATE
    KYZ_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KYZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KYZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The tests script the virtual audio device; a test of the sound-server back end sets its own.
  gtest_discover_tests(${sub}_tests
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT KYZ_AUDIO_BACKEND=virtual
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# kyz_file_executables(<kind> [LIBS <targets>...] [LINK_OPTIONS <options>...])
# Every <name>_<kind>.cpp in the current source folder becomes the executable kyz_<kind>_<name>,
# linked with every subsystem library built so far and LIBS. A <name>_<kind>.cmake beside it is
# included with `target` set, to add anchors or more libraries to that target.
function(kyz_file_executables kind)
  cmake_parse_arguments(ARG "" "" "LIBS;LINK_OPTIONS" ${ARGN})
  set(all_libs)
  foreach(sub IN LISTS KYZ_SUBSYSTEMS)
    # The static libraries a subsystem's folder defines (src/engineos defines kyz_engine_os); the
    # shared library of src/package is made of them.
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${sub}/CMakeLists.txt)
      continue()
    endif()
    get_property(libs DIRECTORY ${PROJECT_SOURCE_DIR}/src/${sub} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(lib IN LISTS libs)
      get_target_property(type ${lib} TYPE)
      if(type MATCHES "^(STATIC|INTERFACE)_LIBRARY$")
        list(APPEND all_libs ${lib})
      endif()
    endforeach()
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_${kind}.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_${kind}$" "" name ${stem})
    set(target kyz_${kind}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${all_libs} ${ARG_LIBS})
    if(ARG_LINK_OPTIONS)
      target_link_options(${target} PRIVATE ${ARG_LINK_OPTIONS})
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cmake)
      include(${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cmake)
    endif()
  endforeach()
endfunction()

# kyz_write_layering_data(<file>)
# Writes one line per target defined in this project: name, source folder relative to the project,
# and the project targets it links directly. The layering check (cmake/check_layering.py) reads it,
# so every library, test, benchmark and tool is checked without being listed anywhere.
function(kyz_write_layering_data out)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(all_targets)
  set(lines)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all_targets ${targets})
  endwhile()
  foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    set(deps)
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link IN_LIST all_targets AND NOT link IN_LIST deps)
        list(APPEND deps ${link})
      endif()
    endforeach()
    string(JOIN "," deps_text ${deps})
    list(APPEND lines "${target}\t${rel}\t${deps_text}")
  endforeach()
  list(SORT lines)
  string(JOIN "\n" text ${lines})
  file(WRITE ${out}.tmp "${text}\n")
  file(COPY_FILE ${out}.tmp ${out} ONLY_IF_DIFFERENT)
endfunction()
