# Helpers shared by every directory.
#
# Sources are found by name so that adding a file needs no list edit:
#   foo.cpp          portable code, every build
#   foo_win32.cpp    Windows-only code (the thin seams over the Win32 API)
#   foo_posix.cpp    the native build's form of the same seam
#   foo_test.cpp     GoogleTest cases, linked into the directory's test program
#   foo_bench.cpp    Google Benchmark programs (bench preset)
#   foo_fuzz.cpp     libFuzzer targets (fuzz preset)

# Every ctest case has a time-out, so that a test that hangs fails instead of
# stopping the run. The values are generous for a loaded 2-core machine (the
# spooler printer's installation under Wine has taken four minutes under load):
#   VX_TEST_TIMEOUT          a directory's test program (vx_add_test_program)
#   VX_PROGRAM_TEST_TIMEOUT  one run of a program or script (stand-ins, pages)
#   fuzz targets             their time budget plus VX_FUZZ_TIMEOUT_MARGIN
set(VX_TEST_TIMEOUT 1500)
set(VX_PROGRAM_TEST_TIMEOUT 900)
set(VX_FUZZ_TIMEOUT_MARGIN 300)

# vx_sources(<out-var> <dir>...): the library sources of the given directories
# for the current target.
function(vx_sources out)
  set(result "")
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    foreach(f ${files})
      if(f MATCHES "_(test|bench|fuzz)\\.cpp$")
        continue()
      endif()
      if(f MATCHES "_win32\\.cpp$" AND NOT VX_WINDOWS)
        continue()
      endif()
      if(f MATCHES "_posix\\.cpp$" AND VX_WINDOWS)
        continue()
      endif()
      list(APPEND result ${f})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vx_test_sources(<out-var> <dir>...): the *_test.cpp files, with the same
# _win32/_posix rule applied to test names (foo_win32_test.cpp).
function(vx_test_sources out)
  set(result "")
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    foreach(f ${files})
      if(f MATCHES "_win32_test\\.cpp$" AND NOT VX_WINDOWS)
        continue()
      endif()
      if(f MATCHES "_posix_test\\.cpp$" AND VX_WINDOWS)
        continue()
      endif()
      list(APPEND result ${f})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Test programs learn where the source tree and the build's bin folder are
# from their environment at run time (testing/test_paths.h), never from a
# compile definition: a path on the compiler's command line would make every
# checkout compile its own copy of each test file, where the shared compiler
# cache serves one for all. vx_test_environment(<out-var>) gives the ctest
# ENVIRONMENT entries; a test that runs a test program adds them.
function(vx_test_environment out)
  set(${out} "VX_SOURCE_DIR=${CMAKE_SOURCE_DIR};VX_BIN_DIR=${CMAKE_BINARY_DIR}/bin" PARENT_SCOPE)
endfunction()

# A test program's *_test.cpp files compile in batches, one translation unit
# per batch of up to VX_TEST_BATCH files of one folder (0 or 1: each file on
# its own). Most of a test file's compile time is GoogleTest's headers and
# templates and the project headers it shares with its neighbours, so a
# batch of eight costs about what three single files do, and the largest
# folders (up to some thirty test files) take one batch each: the 21 test
# files of render/graphics in one unit took 9.9 s of processor time under
# mingw-w64, in three batches of seven 15.6 s. Files of one batch share a
# translation unit: their file-local names (anonymous namespaces, statics)
# must differ, and helpers two of them need live in a shared test header. A
# batch includes its files by paths relative to itself, so the batch
# compiles the same in every checkout (the shared compiler cache).
if(NOT DEFINED VX_TEST_BATCH)
  set(VX_TEST_BATCH 32)
endif()

# Library and program sources compile in batches too: up to VX_LIB_BATCH
# files of one folder per translation unit (0 or 1: each file on its own).
# Most of a library file's compile time, too, is the headers it shares with
# its neighbours (and the debug information of what they declare). vx_finish()
# batches the sources of every target, test files included. In the Windows
# builds the files that see windows.h (foo_win32.cpp, and any file that
# includes a Windows header or a project header that does) batch apart from
# the portable ones, so that no Windows macro reaches portable code; the
# includes are read when cmake runs (a file that comes to include windows.h
# moves at the next configure). A source with properties of its own
# (options, definitions, dependencies, generated) stays alone, and so does
# anything outside the source tree.
if(NOT DEFINED VX_LIB_BATCH)
  set(VX_LIB_BATCH 8)
endif()

# vx_windows_headers(<out-var>): the names of the project's headers that
# include a Windows header, directly or through another project header.
function(vx_windows_headers out)
  get_property(done GLOBAL PROPERTY VX_WINDOWS_HEADERS_DONE)
  if(done)
    get_property(result GLOBAL PROPERTY VX_WINDOWS_HEADERS)
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  file(GLOB tops LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/*)
  set(headers "")
  foreach(top ${tops})
    get_filename_component(name ${top} NAME)
    if(IS_DIRECTORY ${top} AND NOT name MATCHES "^(build|out|\\..*)$")
      file(GLOB_RECURSE found ${top}/*.h)
      list(APPEND headers ${found})
    endif()
  endforeach()
  set(result "")
  set(pending "")
  foreach(h ${headers})
    get_filename_component(n ${h} NAME)
    file(STRINGS ${h} inc REGEX "^[ \t]*#[ \t]*include")
    set(inc_${n} "${inc}")
    list(APPEND pending ${n})
    if(inc MATCHES "${VX_WINDOWS_INCLUDE}" OR n MATCHES "_win32\\.h$")
      list(APPEND result ${n})
    endif()
  endforeach()
  # Grow the set until no header joins it.
  set(grown TRUE)
  while(grown)
    set(grown FALSE)
    foreach(n ${pending})
      if(n IN_LIST result)
        continue()
      endif()
      foreach(w ${result})
        string(FIND "${inc_${n}}" "${w}" at)
        if(NOT at EQUAL -1 AND "${inc_${n}}" MATCHES "[\"</]${w}[\">]")
          list(APPEND result ${n})
          set(grown TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY VX_WINDOWS_HEADERS ${result})
  set_property(GLOBAL PROPERTY VX_WINDOWS_HEADERS_DONE TRUE)
  set(${out} ${result} PARENT_SCOPE)
endfunction()
set(VX_WINDOWS_INCLUDE "<(windows|winsock2|ws2tcpip|commctrl|commdlg|shlobj|shellapi|objbase|winspool|wingdi|winuser|mmsystem|iphlpapi|icm|richedit|process)\\.h>")

# vx_is_windows_source(<out-var> <file>): whether the file sees windows.h.
function(vx_is_windows_source out f)
  set(${out} FALSE PARENT_SCOPE)
  if(f MATCHES "_win32(_test)?\\.cpp$")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${f} inc REGEX "^[ \t]*#[ \t]*include")
  if(inc MATCHES "${VX_WINDOWS_INCLUDE}")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  vx_windows_headers(windows_headers)
  foreach(w ${windows_headers})
    if("${inc}" MATCHES "[\"</]${w}[\">]")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# vx_batch_target_sources(<target>): the target's *.cpp sources replaced by
# batches (the *_test.cpp files of a test program that vx_add_test_program
# did not make, in batches of VX_TEST_BATCH).
function(vx_batch_target_sources t)
  get_target_property(dir ${t} SOURCE_DIR)
  get_target_property(bin ${t} BINARY_DIR)
  get_target_property(srcs ${t} SOURCES)
  set(result "")
  set(groups "")
  foreach(s ${srcs})
    if(s MATCHES "^\\$<" OR NOT s MATCHES "\\.cpp$" OR s MATCHES "_(fuzz|bench)\\.cpp$")
      list(APPEND result ${s})
      continue()
    endif()
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${dir})
    set(own FALSE)
    foreach(prop COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES OBJECT_DEPENDS GENERATED
                 SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(v ${abs} TARGET_DIRECTORY ${t} ${prop})
      if(v)
        set(own TRUE)
      endif()
    endforeach()
    vx_test_keeps_optimization(keep ${abs})
    if(own OR keep OR NOT abs MATCHES "^${CMAKE_SOURCE_DIR}/" OR abs MATCHES "^${CMAKE_BINARY_DIR}/")
      list(APPEND result ${s})
      continue()
    endif()
    get_filename_component(folder ${abs} DIRECTORY)
    set(kind portable)
    if(abs MATCHES "_test\\.cpp$")
      set(kind test)
    elseif(VX_WINDOWS)
      vx_is_windows_source(win ${abs})
      if(win)
        set(kind windows)
      endif()
    endif()
    string(MAKE_C_IDENTIFIER "${folder}_${kind}" key)
    if(NOT key IN_LIST groups)
      list(APPEND groups ${key})
      set(files_${key} "")
    endif()
    list(APPEND files_${key} ${abs})
  endforeach()
  set(batch_dir ${bin}/${t}_batches)
  set(index 0)
  foreach(key ${groups})
    set(files ${files_${key}})
    list(LENGTH files n)
    set(size ${VX_LIB_BATCH})
    set(suffix "")
    if(key MATCHES "_test$")
      set(size ${VX_TEST_BATCH})
      set(suffix _test)
    endif()
    if(n EQUAL 1 OR size LESS 2)
      list(APPEND result ${files})
      continue()
    endif()
    math(EXPR batches "(${n} + ${size} - 1) / ${size}")
    math(EXPR per "(${n} + ${batches} - 1) / ${batches}")
    list(GET files -1 last)
    set(content "")
    set(count 0)
    foreach(f ${files})
      file(RELATIVE_PATH rel ${batch_dir} ${f})
      string(APPEND content "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
      if(count EQUAL per OR f STREQUAL last)
        set(batch ${batch_dir}/batch${index}${suffix}.cpp)
        file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
        list(APPEND result ${batch})
        math(EXPR index "${index} + 1")
        set(content "")
        set(count 0)
      endif()
    endforeach()
  endforeach()
  set_property(TARGET ${t} PROPERTY SOURCES ${result})
endfunction()

# Tests that make windows run, in the win64 tree, each under an X server of
# its own and in a Wine prefix of its own (scripts/with-display,
# scripts/wine-own-prefix): a prefix's desktop process stays on the display
# of its first window, so two such tests in one prefix had to run one at a
# time; with a prefix each they run side by side. A registration puts
# VX_WINDOW_TEST_COMMAND before the program (after scripts/with-simulator,
# before scripts/with-wine-font and scripts/wine-run). The test starts once
# the prefix's desktop has taken a first window (VX_WINDOW_READY,
# scripts/wine-window-ready), which restarts a prefix that came up unable to
# make any.
set(VX_WINDOW_TEST_PLACE ${CMAKE_SOURCE_DIR}/scripts/with-display ${CMAKE_SOURCE_DIR}/scripts/wine-own-prefix)
set(VX_WINDOW_READY)
if(VX_TESTS AND VX_TARGET STREQUAL "win64")
  add_executable(window_ready ${CMAKE_SOURCE_DIR}/testing/window_ready_win32.cpp)
  set(VX_WINDOW_READY ${CMAKE_SOURCE_DIR}/scripts/wine-window-ready $<TARGET_FILE:window_ready>)
endif()
set(VX_WINDOW_TEST_COMMAND ${VX_WINDOW_TEST_PLACE} ${VX_WINDOW_READY})

# vx_add_test_program(<name> SOURCES ... LIBS ... [ENV k=v ...] [LABELS ...] [TIMEOUT s]
#                     [NEEDS_DISPLAY] [SHARDS n] [WINE_SHARDS n] [COST s])
# One program per directory, run as one ctest case (a Wine start per test
# case would cost more than the tests); TIMEOUT defaults to VX_TEST_TIMEOUT.
# NEEDS_DISPLAY: Windows tests that make windows run under
# VX_WINDOW_TEST_COMMAND (Xvfb; skipped, 77, only when Xvfb is missing).
# SHARDS n (Linux trees) and WINE_SHARDS n (win64): a long program runs as n
# ctest cases <name>_shard1 ... <name>_shardN instead, each a share of the
# test cases (GoogleTest's GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), so that
# ctest -j runs them side by side. COST: about the seconds the program (all
# shards) takes, so that ctest starts the long cases first.
function(vx_add_test_program name)
  if(NOT VX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NEEDS_DISPLAY" "TIMEOUT;SHARDS;WINE_SHARDS;COST" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  if(VX_SANITIZE MATCHES "thread" AND name IN_LIST VX_TSAN_SKIP)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})   # in batches: vx_finish()
  target_link_libraries(${name} PRIVATE ${T_LIBS} vx_test_paths GTest::gmock GTest::gtest_main)
  # A Windows program runs under the cross-compiling emulator (scripts/wine-run).
  set(command ${name} --gtest_brief=1)
  set(skip)
  if(VX_WINDOWS)
    if(T_NEEDS_DISPLAY AND VX_TARGET STREQUAL "win64")
      set(command ${VX_WINDOW_TEST_COMMAND} ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${name}> --gtest_brief=1)
      set(skip SKIP_RETURN_CODE 77)
    endif()
    set(shards ${T_WINE_SHARDS})
  else()
    set(shards ${T_SHARDS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${VX_TEST_TIMEOUT})
  endif()
  vx_test_environment(env)
  list(APPEND env ${T_ENV})
  if(NOT shards OR shards LESS 2)
    add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ${skip})
    if(T_COST)
      set_tests_properties(${name} PROPERTIES COST ${T_COST})
    endif()
    return()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR n "${i} + 1")
    add_test(NAME ${name}_shard${n} COMMAND ${command} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${name}_shard${n} PROPERTIES
                         ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
                         LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ${skip})
    if(T_COST)
      math(EXPR cost "${T_COST} / ${shards}")
      set_tests_properties(${name}_shard${n} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# vx_add_language_window_tests(<prefix> <program> <gtest filter>)
# Runs the windows tests of <program> once more in German, Japanese and
# Arabic (ctest <prefix>_de, _ja, _ar; VEXOR_TEST_LANGUAGE names the
# language), each under VX_WINDOW_TEST_COMMAND. The prefix has no fonts of the
# Arabic or Japanese editions of Windows: the Arabic run has the dialog faces
# replaced by an installed face with the Arabic script, the Japanese run the
# Japanese dialog face by the installed proportional Gothic
# (scripts/with-wine-font). win64 only.
function(vx_add_language_window_tests prefix program filter)
  if(NOT VX_TESTS OR NOT VX_TARGET STREQUAL "win64")
    return()
  endif()
  vx_test_environment(env)
  foreach(lang de ja ar)
    set(face)
    if(lang STREQUAL "ar")
      set(face ${CMAKE_SOURCE_DIR}/scripts/with-wine-font "DejaVu Sans")
    elseif(lang STREQUAL "ja")
      set(face ${CMAKE_SOURCE_DIR}/scripts/with-wine-font --replace "MS UI Gothic" IPAPGothic)
    endif()
    # The faces are replaced in the test's own prefix, before its desktop
    # comes up (scripts/with-wine-font lets the prefix's Wine server end).
    add_test(NAME ${prefix}_${lang}
             COMMAND ${VX_WINDOW_TEST_PLACE} ${face} ${VX_WINDOW_READY} ${CMAKE_SOURCE_DIR}/scripts/wine-run
                     $<TARGET_FILE:${program}> --gtest_filter=${filter} --gtest_brief=1
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${prefix}_${lang} PROPERTIES SKIP_RETURN_CODE 77
                         TIMEOUT ${VX_PROGRAM_TEST_TIMEOUT}
                         ENVIRONMENT "${env};VEXOR_TEST_LANGUAGE=${lang};VEXOR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
  endforeach()
endfunction()

# vx_add_fuzzer(<name> SOURCE <file> LIBS ... [CORPUS dir] [SECONDS n])
function(vx_add_fuzzer name)
  if(NOT VX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SOURCE;CORPUS;SECONDS" "LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCE})
  set_property(GLOBAL APPEND PROPERTY VX_FUZZERS ${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  # A short run each: make test runs all the targets one after the other
  # beside the builds, within its time on a two-core machine.
  if(NOT F_SECONDS)
    set(F_SECONDS 12)
  endif()
  # New inputs go to the build tree; the seeds in the repository stay as they are.
  set(work ${CMAKE_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=20
           ${work} ${F_CORPUS})
  math(EXPR timeout "${F_SECONDS} + ${VX_FUZZ_TIMEOUT_MARGIN}")
  # Label fuzz: the native tree holds the tests too (ctest -L fuzz / -LE fuzz).
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS fuzz)
  # <name>_seeds: one pass over the seeds must enter every function the
  # source names on its "// Seeds reach:" line, so that a target cannot stop
  # at the framing of its input unnoticed.
  get_filename_component(source ${F_SOURCE} ABSOLUTE)
  file(STRINGS ${source} reach REGEX "^// Seeds reach: ")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  string(REGEX REPLACE "^// Seeds reach: " "" reach "${reach}")
  separate_arguments(reach UNIX_COMMAND "${reach}")
  if(NOT reach)
    # The check fails, naming what is missing.
    set(reach --missing-reach-line)
  endif()
  if(NOT F_CORPUS)
    set(F_CORPUS -)
  endif()
  add_test(NAME ${name}_seeds COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-seed-check $<TARGET_FILE:${name}> ${F_CORPUS}
           ${reach})
  set_tests_properties(${name}_seeds PROPERTIES TIMEOUT ${VX_PROGRAM_TEST_TIMEOUT} LABELS fuzz)
endfunction()

# vx_add_benchmark(<name> SOURCES ... LIBS ...)
function(vx_add_benchmark name)
  if(NOT VX_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# What make test's builds cost. Most of the compile time is the test
# programs' own code: gtest's macros make large functions, and under the
# sanitizers -O2 -g spends four times as long on them as -Og -g1, and clang
# with ASan half as long again at -O0 -g1 as at -Og (line tables: reports
# and backtraces still name file and line). The code under test keeps the
# preset's flags; only the *_test.cpp files (the test bodies, never a library
# or a deliverable) compile with VX_TEST_OPTIMIZE.
# (-DVX_TEST_OPTIMIZE= keeps the preset's own flags for them too.) In the
# Windows tree the test bodies go without line tables (a tenth of their
# compile time with mingw-w64): a failed check names its file and line
# itself, and nothing under Wine here reads them; the code under test keeps
# the preset's. (-DVX_TEST_OPTIMIZE="-O0 -g" for a debugger.)
if(NOT DEFINED VX_TEST_OPTIMIZE)
  if(VX_WINDOWS)
    set(VX_TEST_OPTIMIZE -O0 -g0)
  else()
    set(VX_TEST_OPTIMIZE -O0 -g1)
  endif()
endif()

# Test files whose own code does the heavy work (a reference model asked
# about every pixel of many pages): at -O0 under the sanitizers their tests
# took minutes, at the preset's flags seconds (the stroke test 90 s against
# 4.5 s with clang's ASan and UBSan). They keep the preset's flags and
# compile on their own, outside the batches. Paths from the source tree.
set(VX_TEST_KEEP_OPTIMIZATION
    render/graphics/stroker_test.cpp
    render/raster/shape_spans_test.cpp
    render/images/image_copy_test.cpp
    render/scan_lines/scan_line_test.cpp
    render/job/warning_page_test.cpp
    render/codecs/word_delta_rows_test.cpp)

# vx_test_keeps_optimization(<out-var> <absolute file>)
function(vx_test_keeps_optimization out file)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
  if(rel IN_LIST VX_TEST_KEEP_OPTIMIZATION)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Test programs whose code starts no thread: ThreadSanitizer has nothing to
# look at in them, so the tsan preset neither builds nor runs them (the
# native preset runs them under ASan and UBSan, the win64 preset under Wine).
# A program that comes to start threads, or to test code that does, leaves
# this list.
set(VX_TSAN_SKIP twain_tests framework_tests vexorcl_tests molbyfm_tests)

# GoogleTest's header is read once per test program, as a precompiled
# header (VX_TEST_PCH, on by default), where every test file of the program
# and every batch of them would each read it again: some 1.5 to 3 seconds of
# each translation unit's processor time in all three tested trees. Only
# the sources compiled with VX_TEST_OPTIMIZE take it (the header is compiled
# with their flags; clang refuses one made under other optimization flags):
# the files that keep the preset's flags and a test program's non-test
# sources read the header as before. The force-included header is one every
# test file includes anyway. Under ccache (the developers' shared cache) the
# precompiled header is cacheable only with the sloppiness set below, which
# the test programs' compiler launcher gets.
option(VX_TEST_PCH "test programs read GoogleTest's header precompiled" ON)

# vx_test_program_pch(<target>)
function(vx_test_program_pch t)
  get_target_property(dir ${t} SOURCE_DIR)
  get_target_property(bin ${t} BINARY_DIR)
  get_target_property(srcs ${t} SOURCES)
  set(users "")
  set(others "")
  foreach(s ${srcs})
    if(s MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${s})
      set(s ${dir}/${s})
    endif()
    if(s MATCHES "_test\\.cpp$")
      vx_test_keeps_optimization(keep ${s})
      if(NOT keep OR NOT VX_TEST_OPTIMIZE)
        list(APPEND users ${s})
        continue()
      endif()
    endif()
    list(APPEND others ${s})
  endforeach()
  list(LENGTH users n)
  if(n LESS 2)
    return()   # one file gains nothing from it
  endif()
  target_precompile_headers(${t} PRIVATE <gtest/gtest.h>)
  if(others)
    set_source_files_properties(${others} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  set(pch_source ${bin}/CMakeFiles/${t}.dir/cmake_pch.hxx.cxx)
  if(VX_TEST_OPTIMIZE)
    set_property(SOURCE ${pch_source} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS ${VX_TEST_OPTIMIZE})
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${t} PROPERTY CXX_COMPILER_LAUNCHER
                 ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                 ${CMAKE_CXX_COMPILER_LAUNCHER})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      set_property(SOURCE ${pch_source} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS -Xclang -fno-pch-timestamp)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${t} PRIVATE -fpch-preprocess)
    endif()
  endif()
endfunction()

# vx_all_targets(<out-var> <dir>): every target defined in dir and below.
function(vx_all_targets out dir)
  get_property(result DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vx_all_targets(sub_targets ${sub})
    list(APPEND result ${sub_targets})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vx_link_closure(<out-var> <target>...): the given targets and every target
# they link, directly or through other targets.
function(vx_link_closure out)
  set(result "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    if(t IN_LIST result)
      continue()
    endif()
    list(APPEND result ${t})
    get_target_property(imported ${t} IMPORTED)
    set(links "")
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(imported AND prop STREQUAL "LINK_LIBRARIES")
        continue()
      endif()
      get_target_property(l ${t} ${prop})
      if(l)
        list(APPEND links ${l})
      endif()
    endforeach()
    foreach(l ${links})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(NOT l MATCHES "^\\$<" AND TARGET ${l})
        list(APPEND pending ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vx_finish(): called once after every directory is read.
# - every target's sources compile in batches (VX_TEST_BATCH, VX_LIB_BATCH);
# - *_test.cpp sources and GoogleTest compile with VX_TEST_OPTIMIZE;
# - the tsan and fuzz presets build only what their tests run: static and
#   object libraries leave the default target (what a test program or fuzz
#   target links is still built), and in the fuzz preset so do the programs
#   that are not fuzz targets.
function(vx_finish)
  # GoogleTest's own code is test code too.
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t} AND VX_TEST_OPTIMIZE)
      set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS ${VX_TEST_OPTIMIZE})
    endif()
  endforeach()
  vx_all_targets(targets ${CMAKE_SOURCE_DIR})
  get_property(fuzzers GLOBAL PROPERTY VX_FUZZERS)
  # The fuzzers' coverage instrumentation (-fsanitize=fuzzer-no-link) is for
  # what a fuzz target links; the tests, GoogleTest and the programs no fuzz
  # target links compile without it (with it, they took about a seventh
  # longer to compile under ASan).
  if(VX_FUZZ)
    vx_link_closure(fuzzed ${fuzzers})
  endif()
  # The seed check tells entered from missed functions: with no seeds at all,
  # the band codec's target still packs and unpacks (its empty input), but
  # never reaches the repeat runs its seeds do.
  if(VX_FUZZ AND TARGET packed_band_fuzz)
    add_test(NAME fuzz_seed_check_names_what_no_seed_reaches
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-seed-check $<TARGET_FILE:packed_band_fuzz> -
                     rm::PackBandBitmap rm::ChunkCoder::RepeatAt)
    set_tests_properties(fuzz_seed_check_names_what_no_seed_reaches PROPERTIES
                         TIMEOUT ${VX_PROGRAM_TEST_TIMEOUT} LABELS fuzz
                         PASS_REGULAR_EXPRESSION "no seed of packed_band_fuzz reaches rm::ChunkCoder::RepeatAt"
                         FAIL_REGULAR_EXPRESSION "reaches rm::PackBandBitmap")
  endif()
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(NOT imported)
      vx_batch_target_sources(${t})
    endif()
    # The mingw test programs (*_tests) link with lld (scripts/mingw-lld):
    # GNU ld took 3-18 s for each, lld well under one. The deliverables and
    # the other programs keep GNU ld.
    if(VX_WINDOWS AND NOT imported AND type STREQUAL "EXECUTABLE" AND t MATCHES "_tests$")
      target_link_options(${t} PRIVATE "SHELL:-wrapper ${CMAKE_SOURCE_DIR}/scripts/mingw-lld")
    endif()
    if(VX_FUZZ AND NOT imported AND NOT t IN_LIST fuzzed)
      set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
    endif()
    if(VX_TEST_OPTIMIZE)
      get_target_property(dir ${t} SOURCE_DIR)
      get_target_property(srcs ${t} SOURCES)
      foreach(s ${srcs})
        if(s MATCHES "_test\\.cpp$")
          if(NOT IS_ABSOLUTE ${s})
            set(s ${dir}/${s})
          endif()
          vx_test_keeps_optimization(keep ${s})
          if(keep)
            continue()
          endif()
          set_property(SOURCE ${s} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS ${VX_TEST_OPTIMIZE})
        endif()
      endforeach()
    endif()
    if(VX_TEST_PCH AND NOT imported AND type STREQUAL "EXECUTABLE")
      vx_test_program_pch(${t})
    endif()
    if(VX_SANITIZE MATCHES "thread" OR (VX_FUZZ AND NOT VX_TESTS))
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
        set_property(TARGET ${t} PROPERTY EXCLUDE_FROM_ALL TRUE)
      elseif(VX_FUZZ AND NOT VX_TESTS AND type STREQUAL "EXECUTABLE" AND NOT t IN_LIST fuzzers)
        set_property(TARGET ${t} PROPERTY EXCLUDE_FROM_ALL TRUE)
      endif()
    endif()
  endforeach()
endfunction()
