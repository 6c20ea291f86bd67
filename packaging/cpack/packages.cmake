# The deb and the rpm. Both hold the installed layout under /usr with a stripped executable, and
# in each the executable carries its own package-kind marker, so that the updater installs the
# next version the same way: stamp_package_kind.cmake sets it on the staged copy, after CPack has
# stripped it and before the package is built. The build tree's executable keeps the
# unpackaged marker.
set(MORAVEL_PACKAGE_MAINTAINER "${MORAVEL_VENDOR} <desktop@moravel.app>" CACHE STRING
    "Maintainer field of the deb and rpm packages (name <address>)")

set(CPACK_PACKAGE_NAME "moravel")
set(CPACK_PACKAGE_VENDOR "${MORAVEL_VENDOR}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${MORAVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${MORAVEL_WEBSITE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop app for the ${MORAVEL_PRODUCT_NAME} writing app")
# Wrapped by hand: the package tools show it as it is.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "${MORAVEL_PRODUCT_NAME} shows the ${MORAVEL_PRODUCT_NAME} writing app in a window of its own. It lets"
       "the app save its drafts before every quit, reload or update restart, and adds"
       "a global quick-capture shortcut, a native menu, downloads through a save"
       "dialog, desktop notifications and signed self-updates.")
set(CPACK_GENERATOR "DEB;RPM")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM "SHA256")
# Only the installed layout goes in: a stray absolute install path would escape the prefix.
set(CPACK_ERROR_ON_ABSOLUTE_INSTALL_DESTINATION ON)

# What the stamping script needs at packaging time. The marker tool's path is only known after
# generation, hence a generated file rather than a variable here.
set(CPACK_MORAVEL_EXECUTABLE "${CMAKE_INSTALL_BINDIR}/moravel")
set(CPACK_MORAVEL_TOOL_FILE "${CMAKE_CURRENT_BINARY_DIR}/package_kind_tool.cmake")
file(GENERATE OUTPUT "${CPACK_MORAVEL_TOOL_FILE}"
     CONTENT "set(MORAVEL_PACKAGE_KIND_TOOL [==[$<TARGET_FILE:moravel-package-kind>]==])\n")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/stamp_package_kind.cmake")

# deb: library dependencies computed by dpkg-shlibdeps. The updater asks pkexec, then zenity or
# kdialog and sudo, for the rights to install an update, and checks releases against the system's
# certificate authorities. The icon cache and the desktop database are refreshed by the triggers
# of the packages that own them, so no maintainer scripts are needed.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, pkexec | policykit-1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog")

# rpm: rpmbuild computes the library requirements itself. The package owns its files only, not
# the shared directories they sit in.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Editors")
set(CPACK_RPM_PACKAGE_URL "${MORAVEL_WEBSITE_URL}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The launcher entry and the icon theme expect the system prefix: not relocatable.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(_shared_dirs /usr/share/applications /usr/share/metainfo /usr/share/icons /usr/share/icons/hicolor
    /usr/share/icons/hicolor/scalable /usr/share/icons/hicolor/scalable/apps)
foreach(_size IN ITEMS 16 32 48 64 128 256)
  list(APPEND _shared_dirs /usr/share/icons/hicolor/${_size}x${_size} /usr/share/icons/hicolor/${_size}x${_size}/apps)
endforeach()
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION "${_shared_dirs}")
# No debug-info subpackage and no build-id links: the packaged executable is the stripped one.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define debug_package %{nil}")

include(CPack)
