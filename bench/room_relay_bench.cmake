# The room relay benchmark: the loopback room server relays, and libevent's UDP forwarder is the
# anchor.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KYZ_LIBEVENT REQUIRED IMPORTED_TARGET libevent)
target_link_libraries(${target} PRIVATE kyz_testservice_room PkgConfig::KYZ_LIBEVENT)
