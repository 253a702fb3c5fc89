# The test programs both platforms build, defined once for tests/ and tests/wine/: the picture
# drawn with no window (render_report), and Project1 whose report throws (Project1_throwing).
function(mbt_test_programs)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  add_executable(render_report ${dir}/render_report.cpp)
  target_link_libraries(render_report PRIVATE project1_resources unit1 cpu_query_replay cpu_report)
  add_executable(Project1_throwing WIN32 ${PROJECT_SOURCE_DIR}/Project1.cpp
                                         ${dir}/throwing_query.cpp)
  target_link_libraries(Project1_throwing PRIVATE project1_resources unit1 cpu_report)
endfunction()
