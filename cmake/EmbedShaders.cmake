# Turns the UI's GLSL sources into a header of named strings, so the editor
# draws its interface without reading shader files.
if(CMAKE_SCRIPT_MODE_FILE)
  set(_out "// Generated from engine/media/shaders by cmake/EmbedShaders.cmake.\n#pragma once\n\n")
  string(APPEND _out "struct EmbeddedShaderSource {\n    const char* name;\n    const char* source;\n};\n\n")
  string(APPEND _out "inline constexpr EmbeddedShaderSource kEmbeddedShaders[] = {\n")
  file(GLOB _files "${SHADER_DIR}/*.glsl")
  list(SORT _files)
  foreach(_f ${_files})
    get_filename_component(_name ${_f} NAME_WE)
    file(READ ${_f} _src)
    string(APPEND _out "    {\"${_name}\", R\"PLGLSL(${_src})PLGLSL\"},\n")
  endforeach()
  string(APPEND _out "};\n")
  file(WRITE "${OUTPUT}.tmp" "${_out}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

file(GLOB PL_EMBEDDED_SHADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/media/shaders/*.glsl)
set(PL_EMBEDDED_SHADER_HEADER ${CMAKE_BINARY_DIR}/generated/engine/media/EmbeddedShaderSources.h)
add_custom_command(
  OUTPUT ${PL_EMBEDDED_SHADER_HEADER}
  COMMAND ${CMAKE_COMMAND} -DSHADER_DIR=${CMAKE_SOURCE_DIR}/engine/media/shaders
          -DOUTPUT=${PL_EMBEDDED_SHADER_HEADER} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedShaders.cmake
  DEPENDS ${PL_EMBEDDED_SHADERS} ${CMAKE_SOURCE_DIR}/cmake/EmbedShaders.cmake
  COMMENT "Embedding the UI shaders")
target_sources(pl_media PRIVATE ${PL_EMBEDDED_SHADER_HEADER})
target_include_directories(pl_media PUBLIC ${CMAKE_BINARY_DIR}/generated)
