cmake_minimum_required(VERSION 3.25)
# Runs structure.cmake on small scratch trees and expects each verdict: a
# clean tree passes; a widget-free folder that reaches up, includes a Widgets
# or WebEngine header, or an include cycle fails with its reason. Run as
#   cmake -DCHECK=<structure.cmake> -DSCRATCH=<folder> -P structure_test.cmake
if(NOT CHECK OR NOT SCRATCH)
    message(FATAL_ERROR "structure test: CHECK and SCRATCH must be set")
endif()

# Each case: name | files as path=include, ... | expected text (empty: passes).
set(cases
    "clean|state/a.h=state/b.h,state/b.h=,catalogue/c.h=state/a.h,ui/m.h=state/a.h,run/r.h=ui/m.h|"
    "state reaches ui|state/a.h=ui/m.h,ui/m.h=|state includes ui/"
    "catalogue reaches run|catalogue/c.h=run/r.h,run/r.h=|catalogue includes run/"
    "ledger reaches the history window|ledger/l.h=history/h.h,history/h.h=|ledger includes history/"
    "state includes a widget|state/a.h=<QWidget>|state includes <QWidget...>"
    "catalogue includes the Widgets module|catalogue/c.h=<QtWidgets>|catalogue includes <QtWidgets...>"
    "catalogue includes WebEngine|catalogue/c.h=<QWebEngineView>|catalogue includes <QWebEngine...>"
    "cycle between window folders|run/r.h=ui/m.h,ui/m.h=run/r.h|include cycle"
    "window folders may include widgets|ui/m.h=<QWidget>,run/r.h=<QtWebEngineWidgets/QWebEngineView>|"
    "the submission core includes a widget|submission/s.h=<QWidget>|submission includes <QWidget...>"
    "batch reaches the run window|batch/b.h=run/r.h,run/r.h=|batch includes run/"
    "batch may include a widget-free file of a mixed folder|batch/b.h=sessions/f.h,sessions/f.h=state/a.h,state/a.h=|"
    "batch includes a window of a mixed folder|batch/b.h=sessions/w.h,sessions/w.h=<QDialog>|not widget-free"
    "a mixed folder's file that reaches a window folder|batch/b.h=startup/s.h,startup/s.h=ui/m.h,ui/m.h=|not widget-free")

set(failures "")
set(n 0)
foreach(row IN LISTS cases)
    if(NOT row MATCHES "^([^|]+)\\|([^|]*)\\|(.*)$")
        message(FATAL_ERROR "structure test: bad case ${row}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(REPLACE "," ";" entries "${CMAKE_MATCH_2}")
    set(expected "${CMAKE_MATCH_3}")
    math(EXPR n "${n} + 1")
    set(tree ${SCRATCH}/case${n})
    file(REMOVE_RECURSE ${tree})
    foreach(entry IN LISTS entries)
        if(NOT entry MATCHES "^([a-z]+/[a-z]+\\.h)=(.*)$")
            message(FATAL_ERROR "structure test: bad file ${entry} in ${name}")
        endif()
        set(path ${CMAKE_MATCH_1})
        set(target "${CMAKE_MATCH_2}")
        if(target STREQUAL "")
            set(text "#pragma once\n")
        elseif(target MATCHES "^<")
            set(text "#pragma once\n#include ${target}\n")
        else()
            set(text "#pragma once\n#include \"${target}\"\n")
        endif()
        file(APPEND ${tree}/app/${path} "${text}")
    endforeach()
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(all "${out}${err}")
    if(expected STREQUAL "")
        if(NOT result EQUAL 0)
            list(APPEND failures "${name}: expected to pass, failed:\n${all}")
        endif()
    else()
        if(result EQUAL 0)
            list(APPEND failures "${name}: expected to fail with \"${expected}\", passed")
        else()
            string(FIND "${all}" "${expected}" at)
            if(at LESS 0)
                list(APPEND failures "${name}: failed without \"${expected}\":\n${all}")
            endif()
        endif()
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "structure test:\n${text}")
endif()
message(STATUS "structure test: ${n} cases as expected")
