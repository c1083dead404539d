# The tests of the Windows build, run under wine through CMAKE_CROSSCOMPILING_EMULATOR:
# the tests of the system-independent layers, in process, and the Windows platform
# layer's own. The Linux tests that drive the built binary or use POSIX (fork,
# terminals, setpriv) stay with the Linux build; the .exe is tested end to end apart.
find_package(GTest CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
include(${PROJECT_SOURCE_DIR}/cmake/test_programs.cmake)

add_library(maskpair_test_support STATIC
  support/convert_one_file.cpp
  support/expected_bmp.cpp
  support/png_chunks.cpp
  support/reference_png.cpp
  support/windows/temp_dir.cpp
)
target_include_directories(maskpair_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(maskpair_test_support PUBLIC GTest::gtest PNG::PNG ZLIB::ZLIB maskpair_png_builder
  maskpair_app maskpair_platform PRIVATE maskpair_warnings)

set(MASKPAIR_WINDOWS_TESTS
  bitmap_test.cpp
  compose_mask_pair_test.cpp
  conversion_test.cpp
  windows/windows_batch_test.cpp
  windows/windows_platform_test.cpp
  windows/windows_pngsuite_test.cpp
)
foreach(source ${MASKPAIR_WINDOWS_TESTS})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE maskpair_app maskpair_test_support maskpair_test_main PNG::PNG
    maskpair_warnings)
  # One CTest test per program: every start of a program under wine costs time. The
  # batch's program runs once for each code page below instead.
  if(NOT name STREQUAL "windows_batch_test")
    maskpair_add_test_program(${name})
  endif()
endforeach()
# The batch again under the ANSI code pages whose best-fit look-alikes differ: 1252
# (English), 949 (Korean), 936 (Chinese) and 932 (Japanese). Wine takes the code page
# from LANG, for a locale the machine has (scripts/setup.sh makes them).
foreach(locale en_US.UTF-8 ko_KR.UTF-8 zh_CN.UTF-8 ja_JP.UTF-8)
  add_test(NAME windows_batch_test_${locale} COMMAND windows_batch_test --gtest_filter=WindowsBatch.*)
  set_tests_properties(windows_batch_test_${locale} PROPERTIES TIMEOUT 300 ENVIRONMENT LANG=${locale})
endforeach()
foreach(name windows_batch_test windows_platform_test)
  target_compile_definitions(${name} PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
endforeach()

# The console text through the real platform layer, looked at from outside the
# program: redirected bytes, and what a console of each code page shows.
add_executable(console_probe windows/console_probe.cpp)
target_link_libraries(console_probe PRIVATE maskpair_platform maskpair_warnings)
# The same with UTF-8 as its ANSI code page.
add_executable(console_probe_utf8 windows/console_probe.cpp windows/utf8_code_page.rc)
target_link_libraries(console_probe_utf8 PRIVATE maskpair_platform maskpair_warnings)
set_source_files_properties(windows/utf8_code_page.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/utf8_code_page.manifest)
add_test(NAME console_text COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/console_text.sh
  $<TARGET_FILE:console_probe> $<TARGET_FILE:console_probe_utf8>)
set_tests_properties(console_text PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE ${MASKPAIR_SKIPPED_STATUS})

# What a dialog of another program shows, read from its windows: the folder
# browser's title under a code page other than 932 (windows_exe_test runs it).
add_executable(window_text_probe windows/window_text_probe.cpp)
target_link_libraries(window_text_probe PRIVATE maskpair_platform maskpair_warnings)

# Ctrl+C while interruptions are held off, on a console, looked at from outside.
add_executable(interruption_probe windows/interruption_probe.cpp)
target_link_libraries(interruption_probe PRIVATE maskpair_platform maskpair_warnings)
target_compile_definitions(interruption_probe PRIVATE NOMINMAX WIN32_LEAN_AND_MEAN)
add_test(NAME interruptions COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/interruptions.sh
  $<TARGET_FILE:interruption_probe>)
set_tests_properties(interruptions PROPERTIES TIMEOUT 120)

# A cmd.exe planted in the chosen folder, which the pause must never run
# (windows_exe_test puts it there).
add_executable(planted_interpreter windows/planted_interpreter.cpp)
target_link_libraries(planted_interpreter PRIVATE maskpair_warnings)

# A program started as a service or a build tool starts it: a console nobody sees
# (windows_exe_test: the pause must not wait there).
add_executable(no_window_launcher windows/no_window_launcher.cpp)
target_link_libraries(no_window_launcher PRIVATE maskpair_warnings shell32)

# Another program holding a file open (windows_exe_test: a temporary of a live run).
add_executable(hold_open_probe windows/hold_open_probe.cpp)
target_link_libraries(hold_open_probe PRIVATE maskpair_warnings)
target_link_libraries(hold_open_probe PRIVATE shell32)
# A program saving a picture and keeping it open for writing, for the watch's case.
add_executable(write_open_probe windows/write_open_probe.cpp)
target_link_libraries(write_open_probe PRIVATE maskpair_warnings shell32)
