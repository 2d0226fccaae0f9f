# Deployment values: compiled in as defaults, each overridable at run time by the
# environment variable of the same name (see config/deployment.h).
set(HOSTARA_WEB_APP_URL "" CACHE STRING
    "Web application address; empty shows the bundled console page under my://")
set(HOSTARA_LOCAL_HOST "hostara.local" CACHE STRING "Host name of the my:// local-folder URL")
set(HOSTARA_UPDATE_FEED_URL "https://updates.hostara.example/desktop/updates.json" CACHE STRING
    "Update feed address, ending in /updates.json")
set(HOSTARA_LOCK_CLOUD_HOST "lockcloud.hostara.example" CACHE STRING "Lock vendor's cloud host")
set(HOSTARA_STATUS_NOTICE "Hostara 酒店前台客户端 V" CACHE STRING
    "Status-bar notice that precedes the version; ends in V")
set(HOSTARA_ALLOWED_ORIGINS "" CACHE STRING "Extra web-channel origins, comma-separated")
set(HOSTARA_LOCK_CLOUD_CA "" CACHE STRING "PEM file of an extra authority trusted for the lock cloud")
set(HOSTARA_SERIAL_PORTS "" CACHE STRING "Serial port names, comma-separated, used instead of the system's list")
set(HOSTARA_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Base64 of the Ed25519 public key installers must be signed with; empty checks no signature")

configure_file(${CMAKE_SOURCE_DIR}/config/deploymentdefaults.h.in
               ${CMAKE_BINARY_DIR}/generated/deploymentdefaults.h @ONLY)
