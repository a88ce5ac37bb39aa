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

# rv_host_module(NAME LIBRARY ENTRY DEPS... [IN_PROGRAM file...]): a host that the program opens
# as a module, from the folder of the calling list file: LIBRARY of every .cpp there but ENTRY
# and the IN_PROGRAM files, which the program itself builds (for the module and for the tests
# that drive the host in-process; what it calls of the rest of the program is left to whoever
# links it), and the module NAME.so of ENTRY and LIBRARY, built where the program looks.
function(rv_host_module name library entry)
  cmake_parse_arguments(ARG "" "" "IN_PROGRAM" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${entry})
  foreach(in_program ${ARG_IN_PROGRAM})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${in_program})
  endforeach()
  add_library(${library} STATIC ${sources})
  set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  rv_layer_includes(${library} host)
  target_link_libraries(${library} PUBLIC ${ARG_UNPARSED_ARGUMENTS})

  add_library(${name} MODULE ${entry})
  target_link_libraries(${name} PRIVATE ${library})
  rv_layer_includes(${name} host)
  target_compile_definitions(${name} PRIVATE RETROVIEW_VERSION="${PROJECT_VERSION}")
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${host_module_build_dir})
  install(TARGETS ${name} LIBRARY DESTINATION ${RETROVIEW_MODULE_DIR})
endfunction()
