# The test programs both platforms build, defined once for tests/ and tests/wine/: the picture
# drawn with no window (render_report), Project1 on the recorded processor that
# PROJECT1_TEST_DUMP names (Project1_replayed), and Project1 whose report throws
# (Project1_throwing, on that processor too where one is named).
function(mbt_test_programs)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_executable(render_report ${dir}/render_report.cpp)
  target_link_libraries(render_report PRIVATE project1_resources unit1 cpu_query_replay cpu_report)
  add_executable(Project1_replayed WIN32 ${PROJECT_SOURCE_DIR}/Project1.cpp
                                         ${dir}/replayed_query.cpp ${dir}/named_dump.cpp)
  add_executable(Project1_throwing WIN32 ${PROJECT_SOURCE_DIR}/Project1.cpp
                                         ${dir}/throwing_query.cpp ${dir}/named_dump.cpp)
  foreach(program Project1_replayed Project1_throwing)
    target_include_directories(${program} PRIVATE ${dir})
    target_link_libraries(${program} PRIVATE project1_resources unit1 cpu_report)
  endforeach()
endfunction()
