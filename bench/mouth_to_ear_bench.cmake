# The loopback room server carries the packets between the two members.
target_link_libraries(${target} PRIVATE kyz_testservice_room)
