# Build settings: compiled in, nothing is read at run time. Only the main()s
# read them and hand them down; libraries and tests take the values they are
# given (tests point them at loopback servers).
set(noticeServerHost "" CACHE STRING "Host of the maker's server (version and notice record); empty disables the check")
set(componentDownloadUrl "" CACHE STRING "Download address of the browser component")
set(radarApiOrigin "https://cc.oceanengine.com" CACHE STRING "Origin of the creative-radar web API")
set(shortLinkHost "v.douyin.com" CACHE STRING "Host of the short share links")
set(sharePageHost "iesdouyin.com" CACHE STRING "Host part that marks a share-page address")
set(sharePageOrigin "https://www.iesdouyin.com" CACHE STRING "Origin of the share pages")
set(updaterPublicKey "" CACHE STRING "Public key that signs downloads: the base64 key line of a minisign .pub file")
set(updateSizeLimit 536870912 CACHE STRING "Largest file the updater downloads, in bytes (512 MiB)")
if(NOT updateSizeLimit MATCHES "^[1-9][0-9]*$" OR updateSizeLimit GREATER 1099511627776)
  message(FATAL_ERROR "updateSizeLimit must be a number of bytes from 1 to 1 TiB")
endif()

# The settings and the program's file names, in one generated header.
foreach(setting noticeServerHost componentDownloadUrl radarApiOrigin shortLinkHost sharePageHost sharePageOrigin updaterPublicKey)
  if("${${setting}}" MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "${setting} must not hold quotes, backslashes or line breaks")
  endif()
endforeach()
# A minisign public key line is the base64 of "Ed", an 8-byte id and the 32-byte key.
if(NOT updaterPublicKey STREQUAL "" AND NOT updaterPublicKey MATCHES "^RW[A-Za-z0-9+/]+$")
  message(FATAL_ERROR "updaterPublicKey must be the key line of a minisign .pub file (RW...)")
endif()
string(LENGTH "${updaterPublicKey}" updaterPublicKeyLength)
if(NOT updaterPublicKey STREQUAL "" AND NOT updaterPublicKeyLength EQUAL 56)
  message(FATAL_ERROR "updaterPublicKey must be the key line of a minisign .pub file (56 characters)")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in ${CMAKE_BINARY_DIR}/generated/trevolan/settings.h @ONLY)
add_library(trevolan_settings INTERFACE)
target_include_directories(trevolan_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
