# The resident font data, made at build time into bin/fonts beside the module:
# the symbol-set directory (from Python's codec tables), the Line Printer
# bitmap blocks (rendered by a host tool on the native FreeType) and the
# scalable font files that Debian ships, with their list faces.txt.
set(FONTDATA_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FONTS_OUT ${CMAKE_BINARY_DIR}/bin/fonts)
set(VX_SYSTEM_FONTS /usr/share/fonts CACHE PATH "Where Debian's font packages put their files")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

add_custom_command(
  OUTPUT ${FONTS_OUT}/symsets.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FONTS_OUT}
  COMMAND ${Python3_EXECUTABLE} ${FONTDATA_DIR}/make_symbol_sets.py ${FONTS_OUT}/symsets.bin
  DEPENDS ${FONTDATA_DIR}/make_symbol_sets.py
  COMMENT "Symbol-set tables of the resident fonts")

# The renderer runs on the build machine, so it is built with the host
# compiler against the host's FreeType whatever the target is.
find_program(VX_HOST_CXX NAMES c++ g++ REQUIRED)
find_program(VX_PKG_CONFIG NAMES pkg-config REQUIRED)
execute_process(COMMAND ${VX_PKG_CONFIG} --cflags freetype2 OUTPUT_VARIABLE ft_host_cflags
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${VX_PKG_CONFIG} --libs freetype2 OUTPUT_VARIABLE ft_host_libs
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(ft_host_cflags UNIX_COMMAND "${ft_host_cflags}")
separate_arguments(ft_host_libs UNIX_COMMAND "${ft_host_libs}")
set(LP_TOOL ${CMAKE_BINARY_DIR}/host/render_line_printer)
add_custom_command(
  OUTPUT ${LP_TOOL}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${VX_HOST_CXX} -O1 -std=c++17 ${ft_host_cflags} ${FONTDATA_DIR}/render_line_printer.cpp
          -o ${LP_TOOL} ${ft_host_libs}
  DEPENDS ${FONTDATA_DIR}/render_line_printer.cpp
  COMMENT "Host tool: Line Printer renderer")
set(LP_SOURCE_FONT ${VX_SYSTEM_FONTS}/truetype/liberation/LiberationMono-Regular.ttf)
add_custom_command(
  OUTPUT ${FONTS_OUT}/bitmaps.bin
  COMMAND ${LP_TOOL} ${FONTS_OUT}/symsets.bin ${LP_SOURCE_FONT} ${FONTS_OUT}/bitmaps.bin
  DEPENDS ${LP_TOOL} ${FONTS_OUT}/symsets.bin
  COMMENT "Line Printer bitmap fonts")

# The scalable faces: each file once, under its own name.
file(STRINGS ${FONTDATA_DIR}/resident_faces.txt face_lines REGEX "^[0-9]")
set(face_outputs "")
set(faces_txt "")
set(copied "")
foreach(line ${face_lines})
  string(REGEX MATCH "^([0-9]+) (.+)$" _ "${line}")
  set(sel ${CMAKE_MATCH_1})
  set(rel ${CMAKE_MATCH_2})
  get_filename_component(name ${rel} NAME)
  string(APPEND faces_txt "${sel} ${name}\n")
  if(NOT name IN_LIST copied)
    list(APPEND copied ${name})
    if(NOT EXISTS ${VX_SYSTEM_FONTS}/${rel})
      message(FATAL_ERROR "Resident font ${VX_SYSTEM_FONTS}/${rel} is missing: run scripts/setup")
    endif()
    add_custom_command(
      OUTPUT ${FONTS_OUT}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${VX_SYSTEM_FONTS}/${rel} ${FONTS_OUT}/${name}
      DEPENDS ${VX_SYSTEM_FONTS}/${rel})
    list(APPEND face_outputs ${FONTS_OUT}/${name})
  endif()
endforeach()
file(GENERATE OUTPUT ${FONTS_OUT}/faces.txt CONTENT "${faces_txt}")

add_custom_target(resident_font_data ALL
  DEPENDS ${FONTS_OUT}/symsets.bin ${FONTS_OUT}/bitmaps.bin ${face_outputs})
