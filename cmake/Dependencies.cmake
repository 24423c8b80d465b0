# Third-party libraries, all from Debian packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(utf8cpp CONFIG QUIET)

add_library(pl_deps INTERFACE)
target_link_libraries(pl_deps INTERFACE Threads::Threads ${CMAKE_DL_LIBS})
if(TARGET utf8cpp)
  target_link_libraries(pl_deps INTERFACE utf8cpp)
else()
  target_include_directories(pl_deps SYSTEM INTERFACE /usr/include/utf8cpp)
endif()
# utf8proc folds letter case and composes characters (NFC) where names are
# compared as a volume that ignores letter case compares file names.
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
target_link_libraries(pl_deps INTERFACE PkgConfig::UTF8PROC)

# Later modules add their packages here (pkg_check_modules(... IMPORTED_TARGET ...)).
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
# libstb gives the picture writer and the resizer. Its image reader and its
# glyph reader and packer are not used: engine/media/ImageFile.cpp and
# engine/media/FontAsset.cpp compile their own, private to those files, so
# the sanitizer builds check inside them.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Its demux library finds an animated WebP's first frame.
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
target_link_libraries(pl_deps INTERFACE PkgConfig::STB PkgConfig::WEBP)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(SHINE REQUIRED IMPORTED_TARGET shine)
# Ogg Vorbis headers are checked before the sound-file library opens them.
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
target_link_libraries(pl_deps INTERFACE PkgConfig::SDL2 PkgConfig::SNDFILE PkgConfig::SAMPLERATE PkgConfig::SHINE
  PkgConfig::VORBIS)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
# The GPU layer runs on OpenGL through libepoxy, in an SDL window or on EGL.
target_link_libraries(pl_deps INTERFACE PkgConfig::EPOXY PkgConfig::EGL PkgConfig::SDL2 PkgConfig::TINYXML)
# Dear ImGui 1.86 draws the editor's interface.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
target_link_libraries(pl_deps INTERFACE PkgConfig::IMGUI)
# The editor shell starts and ends the HTTP library.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# Header only: the online services' JSON bodies and action-list documents.
pkg_check_modules(RAPIDJSON REQUIRED RapidJSON)
