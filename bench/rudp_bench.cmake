# ENet's reliable channel is the anchor of the reliable-UDP benchmark. The benchmark runs both on
# simulated time and replaces ENet's clock with its own, so the executable exports that symbol.
find_library(ENET_LIBRARY enet REQUIRED)
find_path(ENET_INCLUDE_DIR enet/enet.h REQUIRED)
target_include_directories(${target} PRIVATE ${ENET_INCLUDE_DIR})
target_link_libraries(${target} PRIVATE ${ENET_LIBRARY})
set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
# The impairment relay and the harness come from the test-support library.
target_link_libraries(${target} PRIVATE kyz_test_support)
