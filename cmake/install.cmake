# The install (`cmake --install`, `make install PREFIX=...`, DESTDIR honoured) and the Debian
# package made of it (`make deb`, with CPack). Under the prefix:
#   bin/bbs-ad                  the program
#   share/bbs-ad/plax.bin       the picture; the folder is the program's working directory
#   share/bbs-ad/ghost-meadow.toml  the built-in ad as an ad file, for a sysop to begin from
#   share/man/man1/bbs-ad.1.gz  the manual page
#   share/doc/bbs-ad/copyright  the licences of the program and of what it holds
#   libexec/bbs-ad/bbs-ad-ssh   the command sshd forces on the show's guest
#   share/bbs-ad/contrib/       inetd.conf and ssh/bbs-ad.conf: what a sysop adds to the system's
#                               own configuration, to serve by inetd or SSH
#   share/bbs-ad/web/           the web page and the xterm.js files it loads, when built
# and the socket and service units of contrib/ where systemd finds them (install_contrib.cmake).
# The files of contrib/ name the places of an install under /usr/local; install_contrib.cmake
# installs them with the prefix in those places, so that they work as they stand.

install(TARGETS bbs-ad RUNTIME DESTINATION bin)
install(FILES ${CMAKE_SOURCE_DIR}/art/plax.bin ${CMAKE_SOURCE_DIR}/art/ghost-meadow.toml
  DESTINATION share/bbs-ad)
# The manual page compressed as man reads it, without a time stamp, so that a build is the same
# byte for byte.
install(CODE "execute_process(COMMAND gzip -9 --no-name --stdout ${CMAKE_SOURCE_DIR}/docs/bbs-ad.1
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/bbs-ad.1.gz COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_BINARY_DIR}/bbs-ad.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/package/copyright DESTINATION share/doc/bbs-ad)
# The web page, ready for `websockify --web`: the page of contrib/web and the xterm.js files it
# loads, put in the build tree by scripts/build-web.sh from the npm packages the lock file pins
# (scripts/install-deps.sh web, which make install and make deb run first). install_contrib.cmake
# installs it, and the unit that serves it, only when it is there.
set(BBS_AD_WEB_PAGE ${CMAKE_BINARY_DIR}/web)
if(EXISTS ${CMAKE_SOURCE_DIR}/build/npm/web/node_modules/@xterm/xterm/lib/xterm.mjs)
  add_custom_target(web_page ALL
    COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/build-web.sh ${BBS_AD_WEB_PAGE} VERBATIM)
else()
  message(STATUS "The web page and its unit are left out of the install: its npm packages are "
    "not there (scripts/install-deps.sh web)")
endif()
install(CODE "set(BBS_AD_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(BBS_AD_STAGING_DIR \"${CMAKE_BINARY_DIR}/contrib-installed\")
  set(BBS_AD_WEB_PAGE \"${BBS_AD_WEB_PAGE}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_contrib.cmake)

# make deb: bbs-ad_VERSION_ARCH.deb, installed under /usr, the program stripped, its dependencies
# read from it by dpkg-shlibdeps. CPACK_SET_DESTDIR installs with the prefix /usr (CPACK_INSTALL_PREFIX)
# into the package's staging folder as DESTDIR, so that the units name /usr, not that folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bbs-ad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ghost Meadow BBS advertisement, a colour text show")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "An 80 x 25 colour text show: the board's picture, a scrolling marquee,
a prompt with a line editor and two credit lines, played in the terminal it
starts in or served to callers by telnet (systemd socket units or inetd), SSH
and a web page. See bbs-ad(1).")
set(CPACK_PACKAGE_CONTACT "Ghost Meadow BBS <sysop@ghost-meadow.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "openssh-server, websockify")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# The maintainer scripts: the units told to systemd on install, stopped and disabled on removal,
# their records gone on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/package/postinst ${CMAKE_SOURCE_DIR}/package/prerm
  ${CMAKE_SOURCE_DIR}/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
