# OpenSSL's SHA-1 and libcurl's blocking transfer are the anchors of the voice messages' transfer
# benchmark; the loopback voice service answers both roads.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(${target} PRIVATE kyz_testservice_voice CURL::libcurl OpenSSL::Crypto)
