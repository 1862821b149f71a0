# protoc's lite code for the room protocol (both packages it needs, renamed below kyzanchor so that
# the class names do not collide with ours), for the benchmarks that compare against it. The rules
# that make the code are written once; every benchmark that includes this file compiles it.
find_program(KYZ_PROTOC protoc REQUIRED)
set(kyz_room_anchor_dir ${CMAKE_CURRENT_BINARY_DIR}/room_protocol_anchor)
set(kyz_room_anchor_sources ${kyz_room_anchor_dir}/groupvideo/groupvideo.pb.cc
  ${kyz_room_anchor_dir}/groupvideo_access/groupvideo_access.pb.cc)
if(NOT KYZ_ROOM_ANCHOR_RULES)
  set(KYZ_ROOM_ANCHOR_RULES ON)
  set(protos ${kyz_room_anchor_dir}/groupvideo/groupvideo.proto
    ${kyz_room_anchor_dir}/groupvideo_access/groupvideo_access.proto)
  file(GLOB schemas ${KYZ_PROTOCOL_SCHEMA_ROOT}/groupvideo/*.schema
    ${KYZ_PROTOCOL_SCHEMA_ROOT}/groupvideo_access/*.schema)
  add_custom_command(
    OUTPUT ${protos}
    COMMAND ${KYZ_PYTHON3} ${KYZ_PROTOGEN} --root ${KYZ_PROTOCOL_SCHEMA_ROOT} --out ${kyz_room_anchor_dir}
            --proto-only --package kyzanchor groupvideo groupvideo_access
    DEPENDS ${KYZ_PROTOGEN} ${schemas}
    VERBATIM)
  add_custom_command(
    OUTPUT ${kyz_room_anchor_sources}
    COMMAND ${KYZ_PROTOC} --cpp_out=${kyz_room_anchor_dir} -I${kyz_room_anchor_dir} groupvideo/groupvideo.proto
            groupvideo_access/groupvideo_access.proto
    DEPENDS ${protos}
    VERBATIM)
  set_source_files_properties(${kyz_room_anchor_sources} PROPERTIES COMPILE_OPTIONS -w)
endif()
target_sources(${target} PRIVATE ${kyz_room_anchor_sources})
target_include_directories(${target} PRIVATE ${kyz_room_anchor_dir})
target_link_libraries(${target} PRIVATE PkgConfig::KYZ_PROTOBUF_LITE)
