# cmake --build build --target package: build/studentdb_VERSION_amd64.deb,
# or on the Windows build build-windows/studentdb-VERSION-win64.zip.
#
# What a package holds is installed as the component studentdb_package,
# left out of a plain `cmake --install`, so the package alone gets the
# compressed manual page and Debian's documents, and no test program or
# test library (GoogleTest's own install rules among them) gets in.
set(STUDENTDB_PACKAGE_COMPONENT studentdb_package)

set(CPACK_PACKAGE_NAME studentdb)
set(CPACK_PACKAGE_VENDOR "The studentdb authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a small list of student records")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_COMPONENTS_ALL ${STUDENTDB_PACKAGE_COMPONENT})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
# No source package: the repository is the source.
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # Unpacked anywhere, the folder holds all the program needs: the .exe is
  # linked statically.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME studentdb-${PROJECT_VERSION}-win64)
  # It unpacks into a folder of its own, named as the zip.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(TARGETS studentdb RUNTIME DESTINATION .
    COMPONENT ${STUDENTDB_PACKAGE_COMPONENT} EXCLUDE_FROM_ALL)
  # The texts as Windows opens them with a double-click: .txt, CRLF line
  # ends. The README is the Windows one, which speaks of Windows paths and
  # consoles and names nothing outside the zip.
  configure_file(${PROJECT_SOURCE_DIR}/docs/windows-readme.txt ${PROJECT_BINARY_DIR}/package/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/package/LICENSE.txt
    @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/package/README.txt ${PROJECT_BINARY_DIR}/package/LICENSE.txt
    DESTINATION . COMPONENT ${STUDENTDB_PACKAGE_COMPONENT} EXCLUDE_FROM_ALL)
else()
  include(${PROJECT_SOURCE_DIR}/cmake/package_tools.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_tools.cmake)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The studentdb authors <studentdb@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A menu on the terminal to add, edit, list and delete up to 100 student
records (name, age, department), kept in one binary file of fixed 132-byte
records that several copies of the program can share. The records go out as
CSV or JSON and come back from CSV, and a file from a DOS machine is read in
its own character set.")
  # Directories as Debian has them, whatever the umask of the build.
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # The manual page and the changelog compressed as Debian asks: the most
  # compression, and no name or time in the gzip header, so the same
  # sources give the same bytes.
  set(docs ${PROJECT_BINARY_DIR}/package)
  add_custom_command(OUTPUT ${docs}/studentdb.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/studentdb.1 ${docs}/studentdb.1
    COMMAND gzip -9nf ${docs}/studentdb.1
    DEPENDS ${PROJECT_SOURCE_DIR}/studentdb.1
    COMMENT "Compressing the manual page" VERBATIM)
  add_custom_command(OUTPUT ${docs}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md -DOUTPUT=${docs}/changelog
      "-DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
      -P ${PROJECT_SOURCE_DIR}/cmake/news_to_changelog.cmake
    COMMAND gzip -9nf ${docs}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_SOURCE_DIR}/cmake/news_to_changelog.cmake
    COMMENT "Making the package's changelog from NEWS.md" VERBATIM)
  add_custom_command(OUTPUT ${docs}/copyright
    COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${docs}/copyright
      -P ${PROJECT_SOURCE_DIR}/cmake/license_to_copyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/license_to_copyright.cmake
    COMMENT "Making the package's copyright file from LICENSE" VERBATIM)
  add_custom_target(studentdb_package_documents ALL
    DEPENDS ${docs}/studentdb.1.gz ${docs}/changelog.gz ${docs}/copyright)

  install(TARGETS studentdb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT ${STUDENTDB_PACKAGE_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES ${docs}/studentdb.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT ${STUDENTDB_PACKAGE_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES ${docs}/copyright ${docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/studentdb
    COMPONENT ${STUDENTDB_PACKAGE_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/studentdb.bash
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME studentdb
    COMPONENT ${STUDENTDB_PACKAGE_COMPONENT} EXCLUDE_FROM_ALL)
endif()

include(CPack)
