# Every outside library the project uses, found once. Targets link the imported
# targets below (PkgConfig::ICU, PkgConfig::CURL, ...).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

# The name the dynamic loader knows a library by ("libcurl.so.4"), from the file the
# development link points to: a library loaded at first use is opened by it, and the
# runtime package provides it.
function(kavrin_soname out library)
  get_filename_component(real "${library}" REALPATH)
  get_filename_component(file "${real}" NAME)
  string(REGEX MATCH "^.*\\.so\\.[0-9]+" soname "${file}")
  if(NOT soname)
    message(FATAL_ERROR "no versioned library name in ${real}")
  endif()
  set(${out} "${soname}" PARENT_SCOPE)
endfunction()

# Libraries loaded at their first use: their headers are used and their library named,
# never linked, so the start does not load them and all they bring.
function(kavrin_first_use_headers target pkg)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${${pkg}_INCLUDE_DIRS})
endfunction()
kavrin_first_use_headers(kavrin_curl_headers CURL)
list(GET CURL_LINK_LIBRARIES 0 curl_path)
kavrin_soname(KAVRIN_CURL_LIBRARY "${curl_path}")
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(ZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# libarchive loads when the PDF engine's download is unpacked (core/models/archive_library.h);
# linked only for tests, as Leptonica below.
list(GET ARCHIVE_LINK_LIBRARIES 0 archive_path)
kavrin_soname(KAVRIN_ARCHIVE_LIBRARY "${archive_path}")
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
# Tesseract is loaded at its first use (core/ocr/tess_library.h): its headers are used and
# its library named, never linked, so the start does not load it and all it brings.
add_library(kavrin_tesseract_headers INTERFACE)
target_include_directories(kavrin_tesseract_headers INTERFACE ${TESSERACT_INCLUDE_DIRS})
string(REGEX MATCH "^[0-9]+" KAVRIN_TESSERACT_MAJOR "${TESSERACT_tesseract_VERSION}")
set(KAVRIN_TESSERACT_LIBRARY "libtesseract.so.${KAVRIN_TESSERACT_MAJOR}")
pkg_check_modules(LEPT REQUIRED IMPORTED_TARGET lept)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
# Leptonica and libtiff load at the first picture decoded (core/picture/lept_library.h); the
# targets stay linked for their users in tests, and the linker keeps them out of a program
# that calls neither directly.
list(GET LEPT_LINK_LIBRARIES 0 lept_path)
kavrin_soname(KAVRIN_LEPT_LIBRARY "${lept_path}")
list(GET TIFF_LINK_LIBRARIES 0 tiff_path)
kavrin_soname(KAVRIN_TIFF_LIBRARY "${tiff_path}")
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
kavrin_first_use_headers(kavrin_hunspell_headers HUNSPELL)
list(GET HUNSPELL_LINK_LIBRARIES 0 hunspell_path)
kavrin_soname(KAVRIN_HUNSPELL_LIBRARY "${hunspell_path}")
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(HARFBUZZ_SUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
kavrin_first_use_headers(kavrin_secret_headers LIBSECRET)
list(GET LIBSECRET_LINK_LIBRARIES 0 secret_path)
kavrin_soname(KAVRIN_SECRET_LIBRARY "${secret_path}")
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui stb)
find_package(OpenGL REQUIRED)

# cpp-httplib: loopback listeners and test fakes.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib)
add_library(kavrin_httplib INTERFACE)
target_include_directories(kavrin_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
if(HTTPLIB_LIBRARY)
  target_link_libraries(kavrin_httplib INTERFACE ${HTTPLIB_LIBRARY})
endif()
target_link_libraries(kavrin_httplib INTERFACE Threads::Threads)
