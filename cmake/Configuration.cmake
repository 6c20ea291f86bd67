# Build-time configuration. Every value is a cache variable so that a distributor or a test
# build can point the shell at other hosts without editing code (see README.md).
set(MORAVEL_PRODUCT_NAME "Moravel")
set(MORAVEL_VERSION "${PROJECT_VERSION}")

set(MORAVEL_APP_ID "app.moravel.Moravel" CACHE STRING "Reverse-domain application identifier")
set(MORAVEL_APP_URL "https://write.moravel.app" CACHE STRING "The web application URL (https, no trailing slash)")
set(MORAVEL_WEBSITE_URL "https://moravel.app" CACHE STRING "The product website")
set(MORAVEL_UPDATE_ENDPOINT "https://releases.moravel.app/desktop/latest.json" CACHE STRING
    "Release manifest URL")
file(READ "${CMAKE_CURRENT_LIST_DIR}/../packaging/keys/updater.pub.b64" _moravel_default_pubkey)
string(STRIP "${_moravel_default_pubkey}" _moravel_default_pubkey)
set(MORAVEL_UPDATER_PUBKEY "${_moravel_default_pubkey}" CACHE STRING
    "Base64 of the minisign public-key file that signs releases")
set(MORAVEL_COPYRIGHT "Copyright © 2026 Moravel Labs" CACHE STRING "About-box copyright line")
set(MORAVEL_DEV_CERT "" CACHE FILEPATH
    "PEM certificate trusted for the app host in addition to the system CAs (empty for release)")

foreach(_url IN ITEMS MORAVEL_APP_URL MORAVEL_WEBSITE_URL MORAVEL_UPDATE_ENDPOINT)
  if(NOT ${_url} MATCHES "^https://([^/:]+)(:[0-9]+)?(/.*)?$")
    message(FATAL_ERROR "${_url} must be an absolute https URL, got '${${_url}}'")
  endif()
endforeach()
string(REGEX REPLACE "/$" "" MORAVEL_APP_URL_TRIMMED "${MORAVEL_APP_URL}")
string(REGEX REPLACE "^https://([^/:]+).*$" "\\1" MORAVEL_APP_HOST "${MORAVEL_APP_URL}")
string(REGEX REPLACE "^https://([^/:]+).*$" "\\1" MORAVEL_WEBSITE_HOST "${MORAVEL_WEBSITE_URL}")

set(MORAVEL_DEV_CERT_PEM "")
if(MORAVEL_DEV_CERT)
  if(NOT EXISTS "${MORAVEL_DEV_CERT}")
    message(FATAL_ERROR "MORAVEL_DEV_CERT names '${MORAVEL_DEV_CERT}', which does not exist "
                        "(scripts/dev-cert.sh makes one)")
  endif()
  file(READ "${MORAVEL_DEV_CERT}" MORAVEL_DEV_CERT_PEM)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MORAVEL_DEV_CERT}")
endif()

# The 32x32 RGBA window icon, drawn by assets/draw_icon.py, goes in as a byte array.
set(_icon "${CMAKE_CURRENT_LIST_DIR}/../assets/icon-32.rgba")
file(READ "${_icon}" _icon_hex HEX)
string(LENGTH "${_icon_hex}" _icon_hex_len)
if(NOT _icon_hex_len EQUAL 8192)
  message(FATAL_ERROR "assets/icon-32.rgba must hold 4096 bytes")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," MORAVEL_ICON_BYTES "${_icon_hex}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_icon}")

# Raw string delimiters keep arbitrary text (quotes, backslashes) intact in C++.
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.cpp.in
               ${CMAKE_BINARY_DIR}/generated/build_config.cpp @ONLY)
