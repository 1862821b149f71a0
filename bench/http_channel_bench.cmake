# libcurl's blocking transfer is the anchor of the HTTPS channel benchmark; the loopback application
# server answers both.
find_package(CURL REQUIRED)
target_link_libraries(${target} PRIVATE kyz_testservice_app CURL::libcurl)
