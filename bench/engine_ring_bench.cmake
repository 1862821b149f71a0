# The engine's ring lives in its OS layer library; JACK's lock-free ring buffer is the anchor.
target_link_libraries(${target} PRIVATE kyz_engine_os)
find_library(JACK_LIBRARY jack REQUIRED)
find_path(JACK_INCLUDE_DIR jack/ringbuffer.h REQUIRED)
target_include_directories(${target} PRIVATE ${JACK_INCLUDE_DIR})
target_link_libraries(${target} PRIVATE ${JACK_LIBRARY})
