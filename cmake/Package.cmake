# Debian packages with CPack (scripts/package builds them):
#   ulvo-tools  ulvo --headless, ulvoctl, the resources, man pages, completion
#   ulvo        the window (ulvo-desktop) and the desktop integration
# Library dependencies come from the binaries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ulvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "WZ <apps@wz.no>")
set(CPACK_PACKAGE_VENDOR WZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools)
if(TARGET ulvo-desktop)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://ulvo.no/)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# libcurl (at the first request), SQLite (at the first hit kept offline) and
# ICU (at the first date, pattern or charset) are opened with dlopen, so shlibs cannot see them: the dependencies are
# named here, with the versions their shlibs files ask.
function(ulvo_opened_library_depends out package library soversion)
  set(depends ${package})
  file(GLOB shlibs /var/lib/dpkg/info/${package}*.shlibs)
  if(shlibs)
    list(GET shlibs 0 shlibs)
    file(STRINGS ${shlibs} line REGEX "^${library} ${soversion} ")
    if(line MATCHES "^${library} ${soversion} (.+)$")
      set(depends "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${depends}" PARENT_SCOPE)
endfunction()
ulvo_opened_library_depends(ulvo_curl_depends libcurl4 libcurl 4)
ulvo_opened_library_depends(ulvo_sqlite_depends libsqlite3-0 libsqlite3 0)
string(REGEX MATCH "^[0-9]+" icu_major "${ICU_VERSION}")
ulvo_opened_library_depends(ulvo_icu_depends libicu${icu_major} libicuuc ${icu_major})

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ulvo-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
    "${ulvo_curl_depends}, ${ulvo_sqlite_depends}, ${ulvo_icu_depends}")
# The first line is the synopsis; CPack indents the rest.
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "headless app and command-line tool of the Ulvo weather app
The Ulvo weather app without its window: `ulvo --headless` runs the whole
app driven by commands on standard input, and `ulvoctl` inspects and
drives its stores (favourites, user defaults, offline analytics) and logic
from a shell. Also the app's resources, the demo site and the development
configuration server (`ulvoctl serve`).")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ulvo)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "ulvo-tools (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
    "weather forecasts of Ulvo.no in a window
Weather forecasts of Ulvo.no (hour by hour and long range) in a window with
a side menu, favourite places, a weather news list and sharing, for Linux
desktops and phones. Its texts are Norwegian.")
include(CPack)
