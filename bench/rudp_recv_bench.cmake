# The anchor of the receiver benchmark: speexdsp's jitter buffer, which also takes packets in out of
# order and gives them out by time stamp.
find_path(SPEEXDSP_INCLUDE_DIR speex/speex_jitter.h REQUIRED)
find_library(SPEEXDSP_LIBRARY speexdsp REQUIRED)
target_include_directories(${target} PRIVATE ${SPEEXDSP_INCLUDE_DIR})
target_link_libraries(${target} PRIVATE ${SPEEXDSP_LIBRARY})
