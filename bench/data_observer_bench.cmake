# JACK's lock-free ring buffer is the anchor of the observer's frame round.
find_library(JACK_LIBRARY jack REQUIRED)
find_path(JACK_INCLUDE_DIR jack/ringbuffer.h REQUIRED)
target_include_directories(${target} PRIVATE ${JACK_INCLUDE_DIR})
target_link_libraries(${target} PRIVATE ${JACK_LIBRARY})
