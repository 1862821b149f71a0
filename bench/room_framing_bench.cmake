# Anchors of the room framing benchmark: protoc's lite code for the room protocol's head, and the
# loopback room server's request reader for the decoding side of binary requests.
include(${CMAKE_CURRENT_SOURCE_DIR}/room_protocol_anchor.cmake)
target_link_libraries(${target} PRIVATE kyz_testservice_room)
