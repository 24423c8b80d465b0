# The UI's faces go into the build's asset folder, where the UI renderer reads
# them at start-up: DejaVu Sans and Sans Mono from the system's fonts-dejavu-core,
# Klee One from fonts-klee (read only when a project's texts hold characters
# DejaVu lacks, Japanese among them), and the icon font that scripts/setup
# fetched into .cache/fonts/ (never committed). A missing file is reported
# here; the program then falls back.
set(PL_BUILD_ASSETS_DIR ${CMAKE_BINARY_DIR}/Assets)
set(PL_UI_FONT_DIR ${PL_BUILD_ASSETS_DIR}/fonts)
foreach(_font
    /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    /usr/share/fonts/truetype/klee/KleeOne-Regular.ttf
    ${CMAKE_SOURCE_DIR}/.cache/fonts/fa-solid-900.ttf)
  get_filename_component(_name ${_font} NAME)
  if(EXISTS ${_font})
    configure_file(${_font} ${PL_UI_FONT_DIR}/${_name} COPYONLY)
  else()
    message(STATUS "UI font ${_font} is missing (run scripts/setup); the editor falls back without it")
    file(REMOVE ${PL_UI_FONT_DIR}/${_name})
  endif()
endforeach()
