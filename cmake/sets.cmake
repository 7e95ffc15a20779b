# The set's solid boxes, the way around them, and the cameras that follow.
target_sources(engine PRIVATE
  ${CMAKE_SOURCE_DIR}/engine/solids.cpp
  ${CMAKE_SOURCE_DIR}/engine/wayfinding.cpp
  ${CMAKE_SOURCE_DIR}/engine/camera_follow.cpp)
