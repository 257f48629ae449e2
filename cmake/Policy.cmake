# Build policy shared by every target: standard, warnings, sanitizers, strict Qt
# defines. Every target links tessaline_policy and nothing sets these elsewhere.
add_library(tessaline_policy INTERFACE)
target_compile_features(tessaline_policy INTERFACE cxx_std_20)
target_compile_options(tessaline_policy INTERFACE -Wall -Wextra -Wpedantic)
if(TESSALINE_WERROR)
    target_compile_options(tessaline_policy INTERFACE -Werror)
endif()
target_compile_definitions(tessaline_policy INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(TESSALINE_SANITIZE)
    target_compile_options(tessaline_policy INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tessaline_policy INTERFACE -fsanitize=address,undefined)
endif()
if(TESSALINE_TSAN)
    if(TESSALINE_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    target_compile_options(tessaline_policy INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(tessaline_policy INTERFACE -fsanitize=thread)
endif()
if(TESSALINE_FUZZ)
    # Every library the fuzz targets link carries coverage feedback and the
    # sanitizers, not only the fuzz executables themselves.
    target_compile_options(tessaline_policy INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(tessaline_policy INTERFACE -fsanitize=address,undefined)
endif()
find_package(Threads REQUIRED)
target_link_libraries(tessaline_policy INTERFACE Threads::Threads)

# tessaline_add_test(name [OWN_MAIN] SOURCES ... LIBS ...): one GoogleTest
# executable, its cases registered with CTest one by one. OWN_MAIN: the sources
# bring main() (a test that needs an application object first).
function(tessaline_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # Helpers shared by the tests of several folders: "support/...".
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    set(main GTest::gtest_main)
    if(ARG_OWN_MAIN)
        set(main "")
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${main}
                                          tessaline_policy)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# tessaline_add_bench(name SOURCES ... LIBS ...): one Google Benchmark executable.
function(tessaline_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark tessaline_policy)
endfunction()

# tessaline_add_fuzzer(name SOURCES ... LIBS ...): one libFuzzer target (clang only).
function(tessaline_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tessaline_policy)
endfunction()

# tessaline_add_subfolders(): adds every subfolder of the current folder that
# has a CMakeLists.txt; tests/, bench/ and fuzz/ mirror the source folders this
# way, and the Qt folders ("app", "views", and the end-to-end tests "e2e")
# join only when the user interface is built.
function(tessaline_add_subfolders)
    file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(dir ${dirs})
        get_filename_component(name ${dir} NAME)
        if(NOT IS_DIRECTORY ${dir} OR NOT EXISTS ${dir}/CMakeLists.txt)
            continue()
        endif()
        if(name MATCHES "^(app|views|e2e)$" AND NOT TESSALINE_GUI)
            continue()
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()
