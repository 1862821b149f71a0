# The unpacker lives in a library of its own beside the foundation.
target_link_libraries(${target} PRIVATE kyz_zip)
