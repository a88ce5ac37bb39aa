# rv_module(NAME DIR LAYER layer [DEPS ...] [EXCLUDE regex...]): a static library from every .cpp
# under DIR, which sees only what its layer may include (cmake/layers.cmake).
function(rv_module name dir)
  cmake_parse_arguments(ARG "" "LAYER" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  # A folder inside with a CMakeLists.txt of its own is a module of its own (the window host).
  file(GLOB_RECURSE nested_lists CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  foreach(nested_list ${nested_lists})
    get_filename_component(nested ${nested_list} DIRECTORY)
    set(kept)
    foreach(source ${sources})
      string(FIND "${source}" "${nested}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept ${source})
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  if(NOT sources)
    # A module whose folder has no code yet still builds, as an empty library.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  rv_layer_includes(${name} ${ARG_LAYER})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# rv_test(DIR DEPS... [EXCLUDE regex...]): one GoogleTest binary from every .cpp in tests/DIR
# (test_DIR, a / in DIR written _).
function(rv_test dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" target test_${dir})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE rv_test_support ${ARG_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "RETROVIEW_CORPUS=${RETROVIEW_CORPUS_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
