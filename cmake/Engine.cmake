# ---- Folders, in the order of the layers -------------------------------------------------------
# Every folder of src/ is named here once, and the build, the tests and the layering test take the
# order from here. A folder includes and links only itself, platform, and the folders before it that
# its own deliverable links; platform includes nothing outside itself. The layering test holds the
# includes to this, zul_check_flavours (below) the links across the two flavours. The groups:
#   flavoured  the engine base, compiled twice (below), linked by the game and by the converter
#   game       the subsystems of the game program: zul2 alone links them, with the game flavour
#   check      the converter library: zarvelapi alone links it, with the checking flavour
#   alone      a deliverable of its own that stands on platform only (launcher, text hook)
# The checking switch changes the layout of task, type and reference records, so a program that
# linked both flavours would break without a word: what the converter and the game both read (file
# formats) lives in a flavoured folder, never in a game folder. Programs (programs/) come last and
# may include any folder; what they link is checked by zul_check_flavours below.
set(ZUL_FLAVOURED_FOLDERS base script task)
set(ZUL_GAME_FOLDERS app render world environment sound game gameplay menus net)
set(ZUL_CHECK_FOLDERS converter)
set(ZUL_ALONE_FOLDERS launcher texthook)
set(ZUL_FOLDERS platform ${ZUL_FLAVOURED_FOLDERS} ${ZUL_GAME_FOLDERS} ${ZUL_CHECK_FOLDERS}
    ${ZUL_ALONE_FOLDERS})
# The deliverables on each side, beside the folder libraries of that side.
set(ZUL_GAME_TARGETS zul2)
set(ZUL_CHECK_TARGETS zarvelapi)

# The folders that <folder> may include, itself and platform among them.
function(zul_folder_uses folder out)
  list(FIND ZUL_FOLDERS ${folder} index)
  if(index LESS 0)
    message(FATAL_ERROR "zul_folder_uses: '${folder}' is not in ZUL_FOLDERS (cmake/Engine.cmake)")
  endif()
  if(folder IN_LIST ZUL_FLAVOURED_FOLDERS)
    set(groups ZUL_FLAVOURED_FOLDERS)
  elseif(folder IN_LIST ZUL_GAME_FOLDERS)
    set(groups ZUL_FLAVOURED_FOLDERS ZUL_GAME_FOLDERS)
  elseif(folder IN_LIST ZUL_CHECK_FOLDERS)
    set(groups ZUL_FLAVOURED_FOLDERS ZUL_CHECK_FOLDERS)
  else()
    set(groups)  # platform and the folders that stand alone
  endif()
  set(uses platform)
  foreach(group ${groups})
    foreach(other ${${group}})
      list(FIND ZUL_FOLDERS ${other} other_index)
      if(other_index LESS index)
        list(APPEND uses ${other})
      endif()
    endforeach()
  endforeach()
  list(APPEND uses ${folder})
  list(REMOVE_DUPLICATES uses)
  set(${out} ${uses} PARENT_SCOPE)
endfunction()

# The whole rule as one line for the layering test: "folder:used,used folder:used,...".
function(zul_layering_rules out)
  set(rules)
  foreach(folder ${ZUL_FOLDERS})
    zul_folder_uses(${folder} uses)
    string(REPLACE ";" "," uses "${uses}")
    list(APPEND rules "${folder}:${uses}")
  endforeach()
  string(REPLACE ";" " " rules "${rules}")
  set(${out} "${rules}" PARENT_SCOPE)
endfunction()

# ---- Flavours ----------------------------------------------------------------------------------
# The flavoured folders (base, script, task) are compiled twice from the same sources:
#   <name>_check  the converter library's flavour: assertions, allocator pads, ids, statistics
#   <name>_game   the game program's flavour: reduced allocator, assertions compiled out
# Q_CHECKING selects the flavour inside the code. Every .cpp of the folder is part of the library,
# so a new module needs no edit here.
function(zul_engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  if(NOT name IN_LIST ZUL_FLAVOURED_FOLDERS)
    message(FATAL_ERROR "${name} is not a flavoured folder: add it to ZUL_FLAVOURED_FOLDERS in "
                        "cmake/Engine.cmake, or build it with zul_library")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(flavour check game)
    # A folder whose modules are not written yet still gives a (header-only) target to link.
    if(NOT sources)
      add_library(${name}_${flavour} INTERFACE)
      target_include_directories(${name}_${flavour} INTERFACE ${PROJECT_SOURCE_DIR}/src)
      continue()
    endif()
    add_library(${name}_${flavour} STATIC ${sources})
    target_include_directories(${name}_${flavour} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(ZUL_LTO_ACTIVE)
      target_compile_options(${name}_${flavour} PRIVATE -flto=auto -ffat-lto-objects)
    endif()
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

# A program, library or benchmark optimised whole at link time in release builds (ZUL_LTO_ACTIVE):
# its own sources and the engine libraries' intermediate form are compiled together.
function(zul_link_time_optimised target)
  if(ZUL_LTO_ACTIVE)
    target_compile_options(${target} PRIVATE -flto=auto -ffat-lto-objects)
    target_link_options(${target} PRIVATE -flto=auto)
  endif()
endfunction()

# A plain (single-flavour) library of every .cpp in the calling folder and its sub-folders.
function(zul_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(name IN_LIST ZUL_FLAVOURED_FOLDERS)
    message(FATAL_ERROR "${name} is a flavoured folder (ZUL_FLAVOURED_FOLDERS): "
                        "build it with zul_engine_library")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Tests of one folder: every *_test.cpp in the calling folder, built once per flavour against
# <lib>_check and <lib>_game (FLAVOURED), or once against plain libraries (LIBS). Tests that share
# something only one of them may use at a time (LOCK) never run side by side.
function(zul_tests name)
  cmake_parse_arguments(ARG "" "LOCK" "FLAVOURED;LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  if(ARG_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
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
    # One label per test through discovery (a list there is cut at its first ";"); further
    # labels go on the folder's tests as a whole.
    # The OpenGL driver keeps memory until exit: tests/lsan.supp names its modules, which the
    # device layer keeps loaded so that they can be named.
    set(environment ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    if(ARG_LOCK)
      list(APPEND environment RESOURCE_LOCK ${ARG_LOCK})
    endif()
    gtest_discover_tests(${exe} TEST_PREFIX "${flavour}." DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name}"
                         ${environment})
  endforeach()
endfunction()

# ---- The flavour check, run once every target is defined ---------------------------------------
# Every target is walked through what it links; configuration stops where one target comes to reach
# both sides: the checking side (<folder>_check, the check folders' libraries, ZUL_CHECK_TARGETS) and
# the game side (<folder>_game, the game folders' libraries, ZUL_GAME_TARGETS). A new folder or
# program is covered as soon as it is named in the lists at the top.

# Every buildsystem target defined in dir and the directories below it.
function(zul_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zul_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project targets that target names on its link lines. Generator expressions are read as if
# every condition held ($<LINK_ONLY:x>, $<LINK_LIBRARY:feature,x>, $<$<CONFIG:c>:x>), which can
# only make the check stricter. Imported targets (SDL2, GoogleTest...) are left out: they link
# nothing of ours.
function(zul_direct_links target out)
  set(items)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(linked ${target} LINK_LIBRARIES)
    if(linked)
      list(APPEND items ${linked})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND items ${interface})
  endif()
  string(REGEX REPLACE "\\$<[A-Za-z0-9_]+:" ";" items "${items}")
  string(REGEX REPLACE "[>,]" ";" items "${items}")
  set(links)
  foreach(item ${items})
    string(REGEX REPLACE "^:" "" item "${item}")
    if(NOT item OR NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(NOT imported)
      list(APPEND links ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# "check", "game" or "" for one target by its name.
function(zul_flavour_side target out)
  set(side "")
  foreach(folder ${ZUL_FLAVOURED_FOLDERS})
    if(target STREQUAL "${folder}_check")
      set(side check)
    elseif(target STREQUAL "${folder}_game")
      set(side game)
    endif()
  endforeach()
  if(target IN_LIST ZUL_CHECK_FOLDERS OR target IN_LIST ZUL_CHECK_TARGETS)
    set(side check)
  elseif(target IN_LIST ZUL_GAME_FOLDERS OR target IN_LIST ZUL_GAME_TARGETS)
    set(side game)
  endif()
  set(${out} ${side} PARENT_SCOPE)
endfunction()

# A chain of links from target to the first target of the given side, as "a -> b -> c".
function(zul_flavour_path target side out)
  set(queue ${target})
  set(seen ${target})
  set(path_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    zul_flavour_side(${current} current_side)
    if(current_side STREQUAL side)
      string(REPLACE ";" " -> " path "${path_${current}}")
      set(${out} "${path}" PARENT_SCOPE)
      return()
    endif()
    zul_direct_links(${current} links)
    foreach(next ${links})
      if(NOT next IN_LIST seen)
        list(APPEND seen ${next})
        list(APPEND queue ${next})
        set(path_${next} ${path_${current}} ${next})
      endif()
    endforeach()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The sides that target reaches through its links, its own side included.
function(zul_flavour_sides target out)
  set(queue ${target})
  set(seen ${target})
  set(sides)
  while(queue)
    list(POP_FRONT queue current)
    zul_flavour_side(${current} side)
    list(APPEND sides ${side})
    zul_direct_links(${current} links)
    foreach(next ${links})
      if(NOT next IN_LIST seen)
        list(APPEND seen ${next})
        list(APPEND queue ${next})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES sides)
  set(${out} ${sides} PARENT_SCOPE)
endfunction()

function(zul_check_flavours)
  zul_all_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    zul_flavour_sides(${target} sides_${target})
  endforeach()
  # Report where the sides meet, not every target that inherits the meeting from a link (unless
  # the meeting lies on a cycle of links, where every member inherits it).
  set(mixed)
  set(meetings)
  foreach(target ${targets})
    if(NOT "check" IN_LIST sides_${target} OR NOT "game" IN_LIST sides_${target})
      continue()
    endif()
    list(APPEND mixed ${target})
    set(inherited FALSE)
    zul_direct_links(${target} links)
    foreach(link ${links})
      if("check" IN_LIST sides_${link} AND "game" IN_LIST sides_${link})
        set(inherited TRUE)
      endif()
    endforeach()
    if(NOT inherited)
      list(APPEND meetings ${target})
    endif()
  endforeach()
  if(mixed AND NOT meetings)
    set(meetings ${mixed})
  endif()
  set(report)
  foreach(target ${meetings})
    zul_flavour_path(${target} check check_path)
    zul_flavour_path(${target} game game_path)
    string(APPEND report "\n  ${target} reaches the checking side (${check_path})"
                         " and the game side (${game_path})")
  endforeach()
  if(report)
    message(FATAL_ERROR "Flavours mixed. The checking switch changes the layout of task, type and "
                        "reference records, so one program links one flavour only: the converter "
                        "the checking flavour, the game the game flavour (cmake/Engine.cmake)."
                        "${report}")
  endif()
endfunction()

cmake_language(DEFER CALL zul_check_flavours)

# ---- Python ------------------------------------------------------------------------------------
# One interpreter runs every generator and build script: Debian's, which scripts/setup.sh equips
# with numpy and PIL. Another python3 first on PATH (a pyenv one, a virtual environment) lacks
# them; the generators' first lines name the same interpreter, so that the README's commands run
# as written.
set(ZUL_PYTHON /usr/bin/python3)
execute_process(COMMAND ${ZUL_PYTHON} -c "import numpy, PIL" RESULT_VARIABLE zul_python_result
                OUTPUT_QUIET ERROR_QUIET)
if(NOT zul_python_result EQUAL 0)
  message(FATAL_ERROR "${ZUL_PYTHON} with numpy and PIL is needed to make the game's content: run scripts/setup.sh")
endif()

# ---- Symbol maps -------------------------------------------------------------------------------
# zul_write_map(<target>): after each link, <program>.map beside the program, the symbol table the
# crash report reads (scripts/write-map.py, from nm's output), so that a stripped program still
# names the functions of its stack walk.
function(zul_write_map target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZUL_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/write-map.py $<TARGET_FILE:${target}>
            $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map
    VERBATIM)
endfunction()
