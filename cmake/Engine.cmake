# The engine base, script and task folders are compiled twice from the same sources:
#   <name>_check  the converter library's flavour: assertions, allocator pads, ids, statistics
#   <name>_game   the game program's flavour: reduced allocator, assertions compiled out
# Q_CHECKING selects the flavour inside the code. Every .cpp of the folder is part of the library,
# so a new module needs no edit here.
function(zul_engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(flavour check game)
    add_library(${name}_${flavour} STATIC ${sources})
    target_include_directories(${name}_${flavour} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(flavour STREQUAL "check")
      target_compile_definitions(${name}_${flavour} PUBLIC Q_CHECKING=1)
    else()
      target_compile_definitions(${name}_${flavour} PUBLIC Q_CHECKING=0)
    endif()
    set(deps)
    foreach(dep ${ARG_DEPENDS})
      list(APPEND deps ${dep}_${flavour})
    endforeach()
    target_link_libraries(${name}_${flavour} PUBLIC ${deps} ${ARG_LIBS})
  endforeach()
endfunction()

# A plain (single-flavour) library of every .cpp in the calling folder and its sub-folders.
function(zul_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Tests of one folder: every *_test.cpp in the calling folder, built once per flavour against
# <lib>_check and <lib>_game (FLAVOURED), or once against plain libraries (LIBS).
function(zul_tests name)
  cmake_parse_arguments(ARG "" "" "FLAVOURED;LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(ARG_FLAVOURED)
    set(flavours check game)
  else()
    set(flavours plain)
  endif()
  foreach(flavour ${flavours})
    set(exe ${name}_tests_${flavour})
    add_executable(${exe} ${sources})
    set(libs)
    foreach(lib ${ARG_FLAVOURED})
      list(APPEND libs ${lib}_${flavour})
    endforeach()
    target_link_libraries(${exe} PRIVATE ${libs} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${exe} PRIVATE ZUL_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${exe} TEST_PREFIX "${flavour}." DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${name};${ARG_LABELS}")
  endforeach()
endfunction()
