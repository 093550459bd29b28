# Run by `cmake --install` (see install.cmake): installs the files of contrib/ with "/usr/local/"
# in their paths replaced by the prefix, each staged in BBS_AD_STAGING_DIR first, in a folder of
# its own for each place installed to, so that installs of one tree side by side never meet.
# DESTDIR is honoured by file(INSTALL) and stays out of the paths the files name.

string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
string(MD5 place "$ENV{DESTDIR}|${prefix}")

# install_contrib(SOURCE DESTINATION [PROGRAM]): DESTINATION relative to the prefix.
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
  file(INSTALL DESTINATION "${prefix}/${destination}" TYPE FILE PERMISSIONS ${permissions}
    FILES "${staged}")
endfunction()

file(GLOB units "${BBS_AD_CONTRIB_DIR}/*.socket" "${BBS_AD_CONTRIB_DIR}/*.service")
foreach(unit IN LISTS units)
  install_contrib("${unit}" lib/systemd/system)
endforeach()
install_contrib("${BBS_AD_CONTRIB_DIR}/inetd.conf" share/bbs-ad/contrib)
install_contrib("${BBS_AD_CONTRIB_DIR}/ssh/bbs-ad.conf" share/bbs-ad/contrib/ssh)
install_contrib("${BBS_AD_CONTRIB_DIR}/ssh/bbs-ad-ssh" libexec/bbs-ad PROGRAM)

# The web page, built as `make web` builds it (from the npm packages that
# `scripts/install-deps.sh web` installs) into a staging folder of this install's own.
set(page "${BBS_AD_STAGING_DIR}/${place}/share/bbs-ad/web")
execute_process(COMMAND sh "${BBS_AD_CONTRIB_DIR}/../scripts/build-web.sh" "${page}"
  COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${prefix}/share/bbs-ad/web" TYPE DIRECTORY FILES "${page}/")
