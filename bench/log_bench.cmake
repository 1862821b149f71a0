# The anchor: spdlog's file sink writing the same lines.
find_package(spdlog REQUIRED)
target_link_libraries(${target} PRIVATE spdlog::spdlog)
