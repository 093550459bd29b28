# Run by `cmake --install` (see install.cmake): installs the files of contrib/ with "/usr/local/"
# in their paths replaced by the prefix, each staged in BBS_AD_STAGING_DIR first, in a folder of
# its own for each place installed to, so that installs of one tree side by side never meet.
# DESTDIR is honoured by file(INSTALL) and stays out of the paths the files name.
#
# The units go where systemd finds them: lib/systemd/system under /usr and /usr/local, which it
# reads, and /etc/systemd/system for any other prefix. The web page's units (its bridge, and the
# socket the bridge calls) go only with the page it serves (BBS_AD_WEB_PAGE, when the build made
# it), never a bridge that cannot start.

string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
string(MD5 place "$ENV{DESTDIR}|${prefix}")
set(contrib "${BBS_AD_SOURCE_DIR}/contrib")

if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(unit_dir "${prefix}/lib/systemd/system")
else()
  set(unit_dir "/etc/systemd/system")
endif()

# install_contrib(SOURCE DESTINATION [PROGRAM]): DESTINATION absolute, without DESTDIR.
function(install_contrib source destination)
  file(READ "${source}" text)
  string(REPLACE "/usr/local/" "${prefix}/" text "${text}")
  get_filename_component(name "${source}" NAME)
  set(staged "${BBS_AD_STAGING_DIR}/${place}/${destination}/${name}")
  file(WRITE "${staged}" "${text}")
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if("${ARGN}" STREQUAL "PROGRAM")
    list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  file(INSTALL DESTINATION "${destination}" TYPE FILE PERMISSIONS ${permissions}
    FILES "${staged}")
  # file(INSTALL) lists what it installs for install_manifest.txt in this function's scope.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

set(web_page_built FALSE)
if(EXISTS "${BBS_AD_WEB_PAGE}/index.html")
  set(web_page_built TRUE)
  file(INSTALL DESTINATION "${prefix}/share/bbs-ad" TYPE DIRECTORY FILES "${BBS_AD_WEB_PAGE}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

file(GLOB units "${contrib}/*.socket" "${contrib}/*.service")
set(left_out "")
foreach(unit IN LISTS units)
  get_filename_component(name "${unit}" NAME)
  if(name MATCHES "^bbs-ad-(web|bridge)[.@]" AND NOT web_page_built)
    list(APPEND left_out "${name}")
    continue()
  endif()
  install_contrib("${unit}" "${unit_dir}")
endforeach()
if(left_out)
  list(JOIN left_out ", " left_out)
  message(STATUS "Left out: the web page and its units (${left_out}): the build did not make the "
    "page (scripts/install-deps.sh web, then build again)")
endif()
if(NOT unit_dir STREQUAL "${prefix}/lib/systemd/system")
  message(STATUS "The systemd units are in ${unit_dir}, where systemd finds them: "
    "systemctl daemon-reload, then systemctl enable --now bbs-ad.socket")
endif()
install_contrib("${contrib}/inetd.conf" "${prefix}/share/bbs-ad/contrib")
install_contrib("${contrib}/ssh/bbs-ad.conf" "${prefix}/share/bbs-ad/contrib/ssh")
install_contrib("${contrib}/ssh/bbs-ad-ssh" "${prefix}/libexec/bbs-ad" PROGRAM)

# A board's own ads: /etc/bbs-ad/ads/, where `--ad /etc/bbs-ad/ads` finds them, installed empty,
# and beside it the built-in ad as an ad file, its picture named where this install put it, for
# the sysop to copy into the folder and make their own.
set(empty_ads "${BBS_AD_STAGING_DIR}/${place}/ads")
file(REMOVE_RECURSE "${empty_ads}")
file(MAKE_DIRECTORY "${empty_ads}")
file(INSTALL DESTINATION "/etc/bbs-ad" TYPE DIRECTORY FILES "${empty_ads}"
  DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)
file(READ "${BBS_AD_SOURCE_DIR}/art/ghost-meadow.toml" example)
string(REPLACE "picture = \"plax.bin\"" "picture = \"${prefix}/share/bbs-ad/plax.bin\""
  example "${example}")
set(staged_example "${BBS_AD_STAGING_DIR}/${place}/etc/ghost-meadow.toml")
file(WRITE "${staged_example}" "${example}")
file(INSTALL DESTINATION "/etc/bbs-ad" TYPE FILE
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${staged_example}")
