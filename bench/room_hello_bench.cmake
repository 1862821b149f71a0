# Anchor of the heartbeat benchmark: protoc's lite code for the room protocol (both packages it
# needs, renamed below kyzanchor so that the class names do not collide with ours).
find_program(KYZ_PROTOC protoc REQUIRED)
set(anchor_dir ${CMAKE_CURRENT_BINARY_DIR}/room_hello_anchor)
set(anchor_protos ${anchor_dir}/groupvideo/groupvideo.proto ${anchor_dir}/groupvideo_access/groupvideo_access.proto)
set(anchor_sources ${anchor_dir}/groupvideo/groupvideo.pb.cc ${anchor_dir}/groupvideo_access/groupvideo_access.pb.cc)
file(GLOB anchor_schemas ${KYZ_PROTOCOL_SCHEMA_ROOT}/groupvideo/*.schema
  ${KYZ_PROTOCOL_SCHEMA_ROOT}/groupvideo_access/*.schema)
add_custom_command(
  OUTPUT ${anchor_protos}
  COMMAND ${KYZ_PYTHON3} ${KYZ_PROTOGEN} --root ${KYZ_PROTOCOL_SCHEMA_ROOT} --out ${anchor_dir}
          --proto-only --package kyzanchor groupvideo groupvideo_access
  DEPENDS ${KYZ_PROTOGEN} ${anchor_schemas}
  VERBATIM)
add_custom_command(
  OUTPUT ${anchor_sources}
  COMMAND ${KYZ_PROTOC} --cpp_out=${anchor_dir} -I${anchor_dir} groupvideo/groupvideo.proto
          groupvideo_access/groupvideo_access.proto
  DEPENDS ${anchor_protos}
  VERBATIM)
set_source_files_properties(${anchor_sources} PROPERTIES COMPILE_OPTIONS -w)
target_sources(${target} PRIVATE ${anchor_sources})
target_include_directories(${target} PRIVATE ${anchor_dir})
target_link_libraries(${target} PRIVATE PkgConfig::KYZ_PROTOBUF_LITE kyz_testservice_room)
