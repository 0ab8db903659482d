# The resources of valdrin.exe, included from the top-level CMakeLists.txt
# for a Windows build: version information, an icon and an application
# manifest, compiled by the toolchain's resource compiler (windres) from
# packaging/windows/valdrin.rc.in. The version is project()'s, the
# copyright notice LICENSE's (VALDRIN_NOTICE, read by the top-level file:
# the one `valdrin --version` shows), and the icon is made from the pixel
# grid packaging/windows/valdrin_icon.txt by packaging/windows/make_icon.py,
# so the build needs python3.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VALDRIN_WINDOWS_SOURCE ${PROJECT_SOURCE_DIR}/packaging/windows)
set(VALDRIN_WINDOWS_BINARY ${PROJECT_BINARY_DIR}/windows)

# A version resource holds four numbers.
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()
set(VALDRIN_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
string(REPLACE "," "." VALDRIN_VERSION_DOTS "${VALDRIN_VERSION_COMMAS}")

string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ (.*), all rights reserved\\.$" "\\1"
       VALDRIN_VENDOR "${VALDRIN_NOTICE}")

set(VALDRIN_ICON ${VALDRIN_WINDOWS_BINARY}/valdrin.ico)
set(VALDRIN_MANIFEST ${VALDRIN_WINDOWS_BINARY}/valdrin.manifest)
configure_file(${VALDRIN_WINDOWS_SOURCE}/valdrin.manifest.in ${VALDRIN_MANIFEST} @ONLY)
configure_file(${VALDRIN_WINDOWS_SOURCE}/valdrin.rc.in ${VALDRIN_WINDOWS_BINARY}/valdrin.rc @ONLY)
add_custom_command(OUTPUT ${VALDRIN_ICON}
                   COMMAND Python3::Interpreter ${VALDRIN_WINDOWS_SOURCE}/make_icon.py
                           ${VALDRIN_WINDOWS_SOURCE}/valdrin_icon.txt ${VALDRIN_ICON}
                   DEPENDS ${VALDRIN_WINDOWS_SOURCE}/make_icon.py
                           ${VALDRIN_WINDOWS_SOURCE}/valdrin_icon.txt
                   COMMENT "Making the icon of valdrin.exe")
set_source_files_properties(${VALDRIN_WINDOWS_BINARY}/valdrin.rc PROPERTIES
                            OBJECT_DEPENDS "${VALDRIN_ICON};${VALDRIN_MANIFEST}")
target_sources(valdrin PRIVATE ${VALDRIN_WINDOWS_BINARY}/valdrin.rc ${VALDRIN_ICON})
