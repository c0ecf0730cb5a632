# Installing Noticor like a Linux program: the program in bin/, the manual page
# in share/man/man1, the sample board and the systemd units in
# share/noticor/examples; and a Debian package of the same (`make package`).
include(GNUInstallDirs)

set(NOTICOR_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/noticor/examples)

install(TARGETS noticor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages compressed; -n keeps the package reproducible.
find_program(NOTICOR_GZIP gzip)
set(NOTICOR_MANPAGE ${PROJECT_SOURCE_DIR}/man/noticor.1)
if(NOTICOR_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/noticor.1.gz
    COMMAND ${NOTICOR_GZIP} -9n -c ${NOTICOR_MANPAGE} > ${PROJECT_BINARY_DIR}/noticor.1.gz
    DEPENDS ${NOTICOR_MANPAGE}
    COMMENT "Compressing the manual page")
  add_custom_target(noticor_manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/noticor.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/noticor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${NOTICOR_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The sample board, without the NEWS files that a demo or daily run built in
# the source tree: those belong to whoever ran it, not to the package.
install(FILES ${PROJECT_SOURCE_DIR}/examples/noticor.cfg DESTINATION ${NOTICOR_EXAMPLES_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/news DESTINATION ${NOTICOR_EXAMPLES_DIR}
  REGEX "/NEWSG?$" EXCLUDE
  REGEX "/\\.noticor-" EXCLUDE)
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/systemd/noticor-daily.service
  ${PROJECT_SOURCE_DIR}/examples/systemd/noticor-daily.timer
  DESTINATION ${NOTICOR_EXAMPLES_DIR}/systemd)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME noticor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Noticor")
set(CPACK_PACKAGE_CONTACT "Noticor maintainer <noticor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "news door for bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION
  "Noticor keeps the dated news bulletins of a PCBoard or GAP bulletin-board\n\
system and builds the plain and ANSI NEWS display files that the host shows\n\
its callers. A nightly run expires old entries and rebuilds those files; a\n\
systemd timer for it comes with the examples.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Noticor maintainer <noticor@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what dpkg-shlibdeps finds the program linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The checks of the installed layout. They need no test library, so they run
# wherever ctest does.
enable_testing()
add_test(NAME install_files
  COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/tests/install/install_files_test.sh
          ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
add_test(NAME manual_page
  COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/tests/install/manual_page_test.sh
          ${PROJECT_SOURCE_DIR}/man/noticor.1 $<TARGET_FILE:noticor>)
set_tests_properties(manual_page PROPERTIES SKIP_RETURN_CODE 77)
# The install and cpack's own build step both run the build tool in this tree.
set_tests_properties(install_files PROPERTIES RESOURCE_LOCK noticor_build_tree)
# A sanitizer build is no program to package.
if(NOT NOTICOR_SANITIZE)
  add_test(NAME debian_package
    COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/tests/install/debian_package_test.sh ${PROJECT_BINARY_DIR})
  # dpkg takes one package operation at a time on the machine.
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 RESOURCE_LOCK "dpkg;noticor_build_tree" TIMEOUT 600)
endif()
