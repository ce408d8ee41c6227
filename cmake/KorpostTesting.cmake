# korpost_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
#   A GoogleTest program, registered with CTest as one test.
# korpost_qtest(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
#   A Qt Test program, run on the offscreen platform.
# Every test carries one of the labels unit (the default: no browser engine,
# no Wine; what tools/run-tests.sh --quick runs), browser (starts the browser
# engine), wine, package or fuzz; other labels (kiv32) may come beside it.
function(_korpost_add_test kind name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(kind STREQUAL "gtest")
        target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Qt6::Core)
    else()
        target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test Qt6::Widgets)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/tests
        ${PROJECT_SOURCE_DIR}/tests/support)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" "QT_QUICK_BACKEND=software"
        "KORPOST_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "KORPOST_TEST_BINARY_DIR=${PROJECT_BINARY_DIR}" ${T_ENV})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
endfunction()

function(korpost_gtest name)
    _korpost_add_test(gtest ${name} ${ARGN})
endfunction()

function(korpost_qtest name)
    _korpost_add_test(qtest ${name} ${ARGN})
endfunction()
