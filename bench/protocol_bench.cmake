# Anchor: protoc's lite code for the same quality report schema, put in its own package so that its
# class names do not collide with ours.
find_program(KYZ_PROTOC protoc REQUIRED)
set(anchor_dir ${CMAKE_CURRENT_BINARY_DIR}/protocol_anchor)
set(anchor_proto ${anchor_dir}/quality_report/quality_report.proto)
add_custom_command(
  OUTPUT ${anchor_proto}
  COMMAND ${KYZ_PYTHON3} ${KYZ_PROTOGEN} --root ${KYZ_PROTOCOL_SCHEMA_ROOT} --out ${anchor_dir}
          --proto-only --package kyzanchor quality_report/quality_report.schema
  DEPENDS ${KYZ_PROTOGEN} ${KYZ_PROTOCOL_SCHEMA_ROOT}/quality_report/quality_report.schema
  VERBATIM)
add_custom_command(
  OUTPUT ${anchor_dir}/quality_report/quality_report.pb.cc ${anchor_dir}/quality_report/quality_report.pb.h
  COMMAND ${KYZ_PROTOC} --cpp_out=${anchor_dir} -I${anchor_dir} quality_report/quality_report.proto
  DEPENDS ${anchor_proto}
  VERBATIM)
set_source_files_properties(${anchor_dir}/quality_report/quality_report.pb.cc PROPERTIES COMPILE_OPTIONS -w)
target_sources(${target} PRIVATE ${anchor_dir}/quality_report/quality_report.pb.cc)
target_include_directories(${target} PRIVATE ${anchor_dir})
target_link_libraries(${target} PRIVATE PkgConfig::KYZ_PROTOBUF_LITE)
