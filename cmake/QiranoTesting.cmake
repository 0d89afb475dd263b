# qirano_unit_test(<name> <sources...>): a GoogleTest binary over the core, labelled "unit".
function(qirano_unit_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qirano_core qirano_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()

# qirano_integration_test(<name> <sources...>): real servers and real processes, labelled "integration",
# serialised on the backend port.
function(qirano_integration_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE qirano_core qirano_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS integration RESOURCE_LOCK backend_port DISCOVERY_TIMEOUT 60)
endfunction()
