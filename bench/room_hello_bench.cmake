# The anchor is protoc's lite code for the room protocol; ours is the loopback server's reader.
include(${CMAKE_CURRENT_SOURCE_DIR}/room_protocol_anchor.cmake)
target_link_libraries(${target} PRIVATE kyz_testservice_room)
