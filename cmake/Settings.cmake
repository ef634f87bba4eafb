# Build settings. Secrets are never written in the source: when one is left empty, a development value
# is generated once per build tree into dev-settings.cmake, which the reference service's build reads too.
set(YANQI_DEV_SETTINGS "${CMAKE_BINARY_DIR}/dev-settings.cmake")
set(YANQI_DEV_DIR "${CMAKE_BINARY_DIR}/dev")
file(MAKE_DIRECTORY "${YANQI_DEV_DIR}")
if(EXISTS "${YANQI_DEV_SETTINGS}")
  include("${YANQI_DEV_SETTINGS}")
endif()

set(YANQI_SERVICE_PORT "18443" CACHE STRING "Loopback port of the local reference service")
set(YANQI_SERVICE_URL "https://127.0.0.1:${YANQI_SERVICE_PORT}/v1/" CACHE STRING "Base URL of the service (HTTPS, ending in /v1/)")
set(YANQI_SIGN_SUFFIX "" CACHE STRING "16-character request signing suffix (empty: development value)")
set(YANQI_PSW_KEY "" CACHE STRING "Base64 of the 32-byte password key (empty: development value)")
set(YANQI_MAIL_CODE_TYPE_REGIST "regist" CACHE STRING "Mail-code type for registration (6 characters)")
set(YANQI_MAIL_CODE_TYPE_RESET "resetpw" CACHE STRING "Mail-code type for password reset (7 characters)")
set(YANQI_SUPPORT_MAIL "support@yanqi.app" CACHE STRING "Support e-mail address")
set(YANQI_WEBSITE "yanqi.app" CACHE STRING "Product web site host (opened as https://<host>/)")
set(YANQI_ABOUT_FOOTER "© 2026 砚栖 保留所有权利" CACHE STRING "Footer line of the about dialog")
set(YANQI_SERVICE_DATA_DIR "${CMAKE_BINARY_DIR}/service-data" CACHE PATH "Data folder of the local reference service")
set(YANQI_EXTRA_CA_CERT "${YANQI_SERVICE_DATA_DIR}/cert.pem" CACHE FILEPATH "Extra CA certificate (PEM) trusted by the client; empty for none")
set(YANQI_UPDATE_PUBKEY "" CACHE STRING "Base64 Ed25519 public key of update signatures (empty: development key pair)")

find_program(OPENSSL_EXECUTABLE openssl REQUIRED)

function(_yanqi_dev_value var value)
  set(_YANQI_DEV_${var} "${value}" PARENT_SCOPE)
  file(APPEND "${YANQI_DEV_SETTINGS}" "set(_YANQI_DEV_${var} \"${value}\")\n")
endfunction()

if(YANQI_SIGN_SUFFIX STREQUAL "")
  if(NOT DEFINED _YANQI_DEV_YANQI_SIGN_SUFFIX)
    string(RANDOM LENGTH 16 ALPHABET "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789" _v)
    _yanqi_dev_value(YANQI_SIGN_SUFFIX "${_v}")
  endif()
  set(YANQI_SIGN_SUFFIX_VALUE "${_YANQI_DEV_YANQI_SIGN_SUFFIX}")
else()
  set(YANQI_SIGN_SUFFIX_VALUE "${YANQI_SIGN_SUFFIX}")
endif()

if(YANQI_PSW_KEY STREQUAL "")
  if(NOT DEFINED _YANQI_DEV_YANQI_PSW_KEY)
    execute_process(COMMAND "${OPENSSL_EXECUTABLE}" rand -base64 32 OUTPUT_VARIABLE _v
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    _yanqi_dev_value(YANQI_PSW_KEY "${_v}")
  endif()
  set(YANQI_PSW_KEY_VALUE "${_YANQI_DEV_YANQI_PSW_KEY}")
else()
  set(YANQI_PSW_KEY_VALUE "${YANQI_PSW_KEY}")
endif()

# Development update-signing key pair; the private half stays in the build tree for the reference service.
set(YANQI_UPDATE_SIGNING_KEY "${YANQI_DEV_DIR}/update_signing_key.pem")
if(YANQI_UPDATE_PUBKEY STREQUAL "")
  if(NOT DEFINED _YANQI_DEV_YANQI_UPDATE_PUBKEY OR NOT EXISTS "${YANQI_UPDATE_SIGNING_KEY}")
    execute_process(COMMAND "${OPENSSL_EXECUTABLE}" genpkey -algorithm ed25519 -out "${YANQI_UPDATE_SIGNING_KEY}"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD "${YANQI_UPDATE_SIGNING_KEY}" PERMISSIONS OWNER_READ OWNER_WRITE)
    # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
    execute_process(COMMAND "${OPENSSL_EXECUTABLE}" pkey -in "${YANQI_UPDATE_SIGNING_KEY}" -pubout -outform DER
                    COMMAND tail -c 32
                    COMMAND "${OPENSSL_EXECUTABLE}" base64 -A
                    OUTPUT_VARIABLE _v OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    _yanqi_dev_value(YANQI_UPDATE_PUBKEY "${_v}")
  endif()
  set(YANQI_UPDATE_PUBKEY_VALUE "${_YANQI_DEV_YANQI_UPDATE_PUBKEY}")
else()
  set(YANQI_UPDATE_PUBKEY_VALUE "${YANQI_UPDATE_PUBKEY}")
endif()

string(LENGTH "${YANQI_SIGN_SUFFIX_VALUE}" _len)
if(NOT _len EQUAL 16)
  message(FATAL_ERROR "YANQI_SIGN_SUFFIX must be 16 characters")
endif()
if(NOT YANQI_SERVICE_URL MATCHES "^https://.*/v1/$")
  message(FATAL_ERROR "YANQI_SERVICE_URL must be an HTTPS address ending in /v1/")
endif()

set(YANQI_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in" "${YANQI_GENERATED_DIR}/build_settings.h" @ONLY)
add_library(yanqi_settings INTERFACE)
target_include_directories(yanqi_settings INTERFACE "${YANQI_GENERATED_DIR}")
