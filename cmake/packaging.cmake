# The release packages, included from the top-level CMakeLists.txt. For
# Windows, a .zip to unpack and double-click: valdrin.exe with a sample
# input.txt beside it, a Portuguese LEIA-ME.txt, its English form
# README.txt (a user's guide, not the developer's README.md) and the
# licence, the text files with CR LF line ends. For Debian, a .deb as Debian
# lays a package out: the program, its manual page, the changelog, the
# copyright file, a user README and the example text. The package checks
# are in .ci/check_packages.
set(VALDRIN_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  # The text files as Windows editors expect them, with CR LF line ends
  # (LEIA-ME.txt keeps its byte order mark, so that Notepad reads it as
  # UTF-8); a line that ends in CR LF already is not given a second CR.
  foreach(pair "packaging/LEIA-ME.txt=LEIA-ME.txt" "LICENSE=LICENSE.txt" "example/input.txt=input.txt"
          "packaging/README-windows.txt=README.txt")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${PROJECT_BINARY_DIR}/zip/${target} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/${source})
    install(FILES ${PROJECT_BINARY_DIR}/zip/${target} DESTINATION .)
  endforeach()
  install(TARGETS valdrin RUNTIME DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  # Compressed as Debian wants them: best compression, no name or time.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)
  foreach(pair "valdrin.1=valdrin.1.gz" "changelog=changelog.gz")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    execute_process(COMMAND gzip -9nc ${VALDRIN_PACKAGING}/${source}
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/deb/${target}
                    RESULT_VARIABLE gzipped)
    if(NOT gzipped EQUAL 0)
      message(FATAL_ERROR "gzip of packaging/${source} failed")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VALDRIN_PACKAGING}/${source})
  endforeach()
  install(TARGETS valdrin RUNTIME DESTINATION bin)
  # As Debian's own strip step does: the compiler's name and version, which
  # the start-up files leave behind, is of no use in the package.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/valdrin\")")
  install(FILES ${PROJECT_BINARY_DIR}/deb/valdrin.1.gz DESTINATION share/man/man1)
  install(FILES ${PROJECT_BINARY_DIR}/deb/changelog.gz ${VALDRIN_PACKAGING}/copyright
                ${VALDRIN_PACKAGING}/README
          DESTINATION share/doc/valdrin)
  install(FILES example/input.txt DESTINATION share/doc/valdrin/examples)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_PACKAGE_NAME valdrin)
set(CPACK_PACKAGE_VENDOR "the Valdrin developers")
set(CPACK_PACKAGE_CONTACT "The Valdrin developers <maintainers@valdrin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encipher and decipher a text file with a typed key")
set(CPACK_PACKAGE_DESCRIPTION
    "Valdrin is a small interactive console program. It reads the words of the
file input.txt in the current directory, combines every character with a
running key byte by exclusive or, and writes the transformed words, each
followed by one space, to output.txt. The key bytes depend only on the key
and on the position, so a second run with the same key deciphers the text,
as long as no enciphered character came out as white space or the byte 26;
the program warns when one did, and when the key leaves the text readable.

The dialogue is in Portuguese. The cipher keeps a text from casual eyes; it
is not meant to withstand a determined attack.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package_time.cmake.in
               ${PROJECT_BINARY_DIR}/package_time.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package_time.cmake)
include(CPack)
