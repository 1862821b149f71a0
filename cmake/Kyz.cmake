# Helpers shared by every subsystem's CMakeLists.

# kyz_subsystem_library(<name> [DEPS <targets>...])
# One static library per subsystem, from every .cpp/.c below the current source folder.
# Headers live beside their sources and are included from the src/ root
# ("foundation/stl/xpstl_map.h"); include/ holds the exported interface.
function(kyz_subsystem_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A subfolder with a CMakeLists.txt of its own is a library of its own (src/engine/os beside
  # src/engine); its sources stay out of this one.
  file(GLOB_RECURSE nested RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file IN LISTS nested)
    get_filename_component(sub_dir ${list_file} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub_dir}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    # Nothing built here yet: a header-only target keeps the dependants linking.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
endfunction()

# kyz_subsystem_tests(<subsystem> [DEPS <targets>...])
# One GoogleTest executable per subsystem from every *_test.cpp below the current folder,
# registered with CTest and labelled by subsystem (ctest -L <subsystem>).
function(kyz_subsystem_tests sub)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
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
  gtest_discover_tests(${sub}_tests
    PROPERTIES LABELS ${sub}
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
