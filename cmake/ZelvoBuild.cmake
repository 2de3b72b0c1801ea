# Build-wide settings and the helpers every subsystem folder uses.

# A unity build roughly halves a clean build of many small Qt units; ccache keeps rebuilds cheap.
if(NOT DEFINED CMAKE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)

find_program(ZELVO_CCACHE ccache)
if(ZELVO_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${ZELVO_CCACHE}")
endif()

find_program(ZELVO_MOLD mold)
if(ZELVO_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # On by default in GCC since C++14; Clang 14 still asks for it.
    add_compile_options(-fsized-deallocation)
    # GCC does not count fields that a designated initializer leaves out; Clang 14 warns of them.
    add_compile_options(-Wno-missing-field-initializers)
    # GCC's libbacktrace, which names the frames of a crash report, misreads Clang 14's DWARF 5.
    add_compile_options(-gdwarf-4)
endif()
add_compile_definitions(QT_DISABLE_DEPRECATED_UP_TO=0x060000)

# Each test program linking every static library it uses, with the sanitizers' data, came to some
# 70 MB, and the test build to 11 GB. The test scripts build the subsystems as shared libraries.
option(ZELVO_SHARED_LIBS "Build the subsystem libraries as shared libraries" OFF)
if(ZELVO_SHARED_LIBS)
    set(ZELVO_LIBRARY_TYPE SHARED)
    # An installed program finds them in its own lib/zelvo.
    set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib/zelvo")
else()
    set(ZELVO_LIBRARY_TYPE STATIC)
endif()

if(ZELVO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer cannot be combined with AddressSanitizer, hence a build of its own.
option(ZELVO_TSAN "Build with ThreadSanitizer (excludes ZELVO_SANITIZE)" OFF)
if(ZELVO_TSAN)
    if(ZELVO_SANITIZE)
        message(FATAL_ERROR "ZELVO_TSAN and ZELVO_SANITIZE exclude each other: use separate build folders")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# zelvo_use_project_moc(<folder>)
# Gives every target of <folder> and its subfolders that runs AUTOMOC a moc that is passed only
# the project's include folders (cmake/moc.sh.in). Called for the source root after all targets.
function(zelvo_use_project_moc dir)
    if(dir STREQUAL PROJECT_SOURCE_DIR)
        get_target_property(ZELVO_QT_MOC Qt6::moc LOCATION)
        configure_file("${PROJECT_SOURCE_DIR}/cmake/moc.sh.in" "${PROJECT_BINARY_DIR}/moc.sh" @ONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                             WORLD_READ WORLD_EXECUTE)
    endif()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE "${PROJECT_BINARY_DIR}/moc.sh")
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        zelvo_use_project_moc("${subdir}")
    endforeach()
endfunction()

# zelvo_add_library(<name> [UI] DEPS <targets...>)
# Builds the library zelvo_<name> (static unless ZELVO_SHARED_LIBS) from every source file in the
# calling folder (not in subfolders). Includes name the folder ("foundation/ttreefilernode.h"), so
# the source root is the include root.
function(zelvo_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(NOT sources)
        # A folder whose first files are still to come.
        set(empty "${CMAKE_CURRENT_BINARY_DIR}/zelvo_${name}_empty.cpp")
        file(CONFIGURE OUTPUT "${empty}" CONTENT "")
        set(sources "${empty}")
    endif()
    add_library(zelvo_${name} ${ZELVO_LIBRARY_TYPE} ${sources})
    set_property(GLOBAL APPEND PROPERTY ZELVO_LIBRARIES zelvo_${name})
    target_include_directories(zelvo_${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(zelvo_${name} PUBLIC ${ARG_DEPS})
endfunction()

# The compile options of test code: UndefinedBehaviorSanitizer's checks doubled the compile time of
# a test program. They watch the program's own code, in the libraries; the tests' own code runs
# under AddressSanitizer only.
function(zelvo_test_compile_options target)
    if(ZELVO_SANITIZE)
        get_target_property(opts ${target} COMPILE_OPTIONS)
        list(TRANSFORM opts REPLACE "^-fsanitize=address,undefined$" "-fsanitize=address")
        list(REMOVE_ITEM opts "-fno-sanitize-recover=undefined")
        set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${opts})
    endif()
endfunction()

# zelvo_test_sources(<target> <files...>)
# Adds test sources to a test program. Each .cpp may include its own "<name>.moc"; a header with
# Q_OBJECT is included as "moc_<name>.cpp" by the source that uses it. moc follows the project's
# includes but not Qt's: AUTOMOC had it read every Qt header a test includes, which took longer
# than compiling the test with the precompiled header. Sources also start with the tests'
# precompiled header (tests/common/testpch.h).
function(zelvo_test_sources target)
    set(mocdir "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
    set(pch "${PROJECT_BINARY_DIR}/tests/common/pch")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Clang is told which header to load: the one with Qt Widgets for a program that links
        # them, the one with Qt Gui for the others. Qt Network changes what QtTest declares, and a
        # program without Qt Gui would get its application class wrong: those parse the header.
        # The choice needs the program's macros from everything it links, which a source's own
        # options cannot ask for; a file generated per program can.
        set(defs "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
        set(kind "$<IF:$<IN_LIST:QT_WIDGETS_LIB,${defs}>,widgets,core>")
        set(parse "$<OR:$<IN_LIST:QT_NETWORK_LIB,${defs}>,$<NOT:$<IN_LIST:QT_GUI_LIB,${defs}>>>")
        set(choice "${CMAKE_CURRENT_BINARY_DIR}/${target}_testpch.rsp")
        get_property(chosen GLOBAL PROPERTY ZELVO_PCH_CHOSEN_${target})
        if(NOT chosen)
            # TARGET comes last: named before CONTENT, it made CMake 3.25 abort (std::bad_alloc).
            file(GENERATE OUTPUT "${choice}" CONTENT
                 "$<IF:${parse},-include ${pch}/testpch.h,-include-pch ${pch}/${kind}.pch>\n"
                 TARGET ${target})
            set_property(GLOBAL PROPERTY ZELVO_PCH_CHOSEN_${target} ON)
        endif()
        set(options "@${choice}")
        set(depends "${choice};${pch}/core.pch;${pch}/widgets.pch")
    else()
        set(options "-include;${pch}/testpch.h")
        set(depends "${pch}/testpch.h.gch/core.gch;${pch}/testpch.h.gch/widgets.gch")
    endif()
    foreach(file IN LISTS ARGN)
        get_filename_component(file "${file}" ABSOLUTE)
        get_filename_component(name "${file}" NAME_WE)
        get_filename_component(ext "${file}" LAST_EXT)
        if(ext STREQUAL ".cpp")
            set(moc "${mocdir}/${name}.moc")
            set(include "")
            set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES
                COMPILE_OPTIONS "${options}" OBJECT_DEPENDS "${depends}")
        else()
            set(moc "${mocdir}/moc_${name}.cpp")
            file(RELATIVE_PATH include "${PROJECT_SOURCE_DIR}" "${file}")
            set(include "-f${include}")
            set_source_files_properties("${moc}" TARGET_DIRECTORY ${target} PROPERTIES
                HEADER_FILE_ONLY ON)
        endif()
        add_custom_command(OUTPUT "${moc}"
            COMMAND Qt6::moc --no-notes "-I${PROJECT_SOURCE_DIR}" "-I${PROJECT_BINARY_DIR}/generated"
                    --output-dep-file --dep-file-path "${moc}.d" ${include} "${file}" -o "${moc}"
            DEPENDS "${file}" Qt6::moc DEPFILE "${moc}.d" VERBATIM)
        target_sources(${target} PRIVATE "${file}" "${moc}")
    endforeach()
    target_include_directories(${target} PRIVATE "${mocdir}")
    add_dependencies(${target} zelvo_testpch)
endfunction()

# zelvo_add_tests(<folder> DEPS <targets...> [UI_TESTS <units...> UI_DEPS <targets...>])
# One executable per tests/<folder>/tst_<unit>.cpp, named tst_<folder>_<unit> and registered with ctest.
# More sources of a program are added with zelvo_test_sources.
# Every test links DEPS; only the units named in UI_TESTS (tests of widget code) also link UI_DEPS,
# so that a test of engine code which reaches for a widget fails to build.
# Widget tests run on the offscreen platform so that no display is needed; the XDG folders point
# into the build folder so that tests never touch the user's own settings.
function(zelvo_add_tests folder)
    cmake_parse_arguments(ARG "" "" "DEPS;UI_TESTS;UI_DEPS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    foreach(unit IN LISTS ARG_UI_TESTS)
        if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tst_${unit}.cpp")
            message(FATAL_ERROR "zelvo_add_tests(${folder}): no tst_${unit}.cpp for UI_TESTS")
        endif()
    endforeach()
    foreach(src IN LISTS tests)
        get_filename_component(unit "${src}" NAME_WE)
        string(REGEX REPLACE "^tst_" "" unit "${unit}")
        set(target tst_${folder}_${unit})
        add_executable(${target})
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
        zelvo_test_sources(${target} "${src}")
        target_link_libraries(${target} PRIVATE ${ARG_DEPS} zelvo_testcommon Qt6::Test)
        if(unit IN_LIST ARG_UI_TESTS)
            target_link_libraries(${target} PRIVATE ${ARG_UI_DEPS})
        endif()
        zelvo_test_compile_options(${target})
        add_test(NAME ${target} COMMAND ${target})
        # die_after_fork=0: Qt starts a child process with a fork that shares the parent's memory
        # until the child execs (CLONE_VM | CLONE_VFORK), and the thread checker then counts the
        # parent itself as forked from many threads: any thread a test starts after it would end it.
        set_tests_properties(${target} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZELVO_NO_WIZARD=1;ZELVO_UPDATE_INDEX=;ZELVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};ZELVO_LANGUAGE_DIR=${PROJECT_BINARY_DIR}/bin;XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-home/config;XDG_DATA_HOME=${PROJECT_BINARY_DIR}/test-home/data;XDG_CACHE_HOME=${PROJECT_BINARY_DIR}/test-home/cache;XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/test-home/runtime;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=${PROJECT_SOURCE_DIR}/cmake/tsan-suppressions.txt;QTEST_FUNCTION_TIMEOUT=1200000"
            # Safety nets only: a program takes minutes on a loaded two-core machine.
            TIMEOUT 1500)
        list(FIND ZELVO_LONG_TESTS ${target} longIndex)
        if(longIndex GREATER -1)
            # ctest starts the costliest first, the longest of the list before the rest.
            math(EXPR cost "1000 - ${longIndex}")
            set_tests_properties(${target} PROPERTIES COST ${cost})
        endif()
    endforeach()
endfunction()

# zelvo_lazy_libraries(<target> <shared library files...>)
# Links <target> with stand-ins of those libraries instead of the libraries (cmake/lazylibrary.py):
# each is loaded at the first call of one of its functions, so that a start that calls none of
# them loads neither them nor the libraries they need. Only their functions can be used.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_library(zelvo_lazyload STATIC "${CMAKE_CURRENT_LIST_DIR}/lazylibrary.h"
                                  "${CMAKE_CURRENT_LIST_DIR}/lazylibrary.cpp")
set_target_properties(zelvo_lazyload PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
target_link_libraries(zelvo_lazyload PRIVATE ${CMAKE_DL_LIBS})
function(zelvo_lazy_libraries target)
    if(NOT ARGN)
        message(FATAL_ERROR "zelvo_lazy_libraries(${target}): no library files")
    endif()
    # The stand-ins are written for x86-64 alone: elsewhere the libraries are linked as usual.
    if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        target_link_libraries(${target} PRIVATE ${ARGN})
        return()
    endif()
    foreach(library IN LISTS ARGN)
        get_filename_component(name "${library}" NAME_WE)
        set(stub "zelvo_lazy_${name}")
        if(NOT TARGET ${stub})
            set(source "${PROJECT_BINARY_DIR}/lazylibraries/${name}.cpp")
            add_custom_command(OUTPUT "${source}"
                COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/lazylibrary.py"
                        "${library}" "${source}"
                DEPENDS "${PROJECT_SOURCE_DIR}/cmake/lazylibrary.py" "${library}" VERBATIM)
            add_library(${stub} STATIC "${source}")
            set_target_properties(${stub} PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF AUTOMOC OFF)
            target_include_directories(${stub} PRIVATE "${PROJECT_SOURCE_DIR}/cmake")
            target_link_libraries(${stub} PRIVATE zelvo_lazyload)
        endif()
        target_link_libraries(${target} PRIVATE ${stub})
    endforeach()
endfunction()
