# Every message class the protocol generates, listed by the generator (as for the protocol tests).
set(registry ${CMAKE_CURRENT_BINARY_DIR}/room_messages_registry.cpp)
set(registry_deps ${KYZ_PROTOGEN})
foreach(schema IN LISTS KYZ_PROTOCOL_SCHEMAS)
  list(APPEND registry_deps ${KYZ_PROTOCOL_SCHEMA_ROOT}/${schema})
endforeach()
add_custom_command(
  OUTPUT ${registry}
  COMMAND ${KYZ_PYTHON3} ${KYZ_PROTOGEN} --root ${KYZ_PROTOCOL_SCHEMA_ROOT}
          --out ${CMAKE_CURRENT_BINARY_DIR}/room_messages_gen --registry ${registry} --registry-only
          ${KYZ_PROTOCOL_PACKAGES}
  DEPENDS ${registry_deps}
  COMMENT "Listing generated message classes for the message fuzz target"
  VERBATIM)
target_sources(${target} PRIVATE ${registry})
# The generated list includes the protocol tests' declaration of it.
target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
