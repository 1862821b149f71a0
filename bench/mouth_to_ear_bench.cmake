# The loopback room server carries the packets between the two members; the engine's own loop is
# the comparison without the network.
target_link_libraries(${target} PRIVATE kyz_testservice_room kyz_testservice_loop)
