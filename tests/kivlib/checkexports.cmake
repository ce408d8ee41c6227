# Checks that the exports of kiv32 agree everywhere, for one architecture:
# the names in the .def file, the functions the public header declares, the
# names kiv32.dll in DIR exports (plain, without the argument-size suffix),
# and what a C program built with the header and -lkiv32 imports.
#   -DDEF=kiv32.def -DHEADER=kiv32.h -DUSE=uselib.c -DDIR=<build> -DTOOLS=<arch>-w64-mingw32
file(STRINGS ${DEF} def_lines REGEX "^ +[A-Za-z]+@[0-9]+")
set(names "")
foreach(line ${def_lines})
    string(REGEX REPLACE "^ +([A-Za-z]+)@.*" "\\1" name "${line}")
    list(APPEND names ${name})
endforeach()
list(SORT names)

file(READ ${HEADER} header)
string(REGEX MATCHALL "KIVAPI [A-Za-z]+\\(" declared "${header}")
list(TRANSFORM declared REPLACE "KIVAPI ([A-Za-z]+)\\(" "\\1")
list(SORT declared)
if(NOT declared STREQUAL names)
    message(FATAL_ERROR "the header declares\n  ${declared}\nthe .def file exports\n  ${names}")
endif()

execute_process(COMMAND ${TOOLS}-objdump -p ${DIR}/kiv32.dll OUTPUT_VARIABLE dll RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read ${DIR}/kiv32.dll")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dll}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+\n" exported "${table}")
list(TRANSFORM exported REPLACE "\\[ *[0-9]+\\] ([^\n]+)\n" "\\1")
list(SORT exported)
if(NOT exported STREQUAL names)
    message(FATAL_ERROR "kiv32.dll exports\n  ${exported}\nthe .def file lists\n  ${names}")
endif()

# One import library, found by -lkiv32, with every name a caller asks for.
if(EXISTS ${DIR}/libkiv32.a)
    message(FATAL_ERROR "a second import library lies beside kiv32.dll: ${DIR}/libkiv32.a")
endif()
get_filename_component(include_dir ${HEADER} DIRECTORY)
execute_process(COMMAND ${TOOLS}-gcc -Wall -Werror ${USE} -I${include_dir} -L${DIR} -lkiv32
                        -o ${DIR}/uselib.exe
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a C program does not link with -lkiv32:\n${out}")
endif()
execute_process(COMMAND ${TOOLS}-objdump -p ${DIR}/uselib.exe OUTPUT_VARIABLE exe)
string(REGEX MATCH "DLL Name: kiv32.dll\n[^\n]*\n([^\n]+\n)+" imports "${exe}")
foreach(name ${names})
    if(NOT imports MATCHES "[0-9]+ +${name}\n")
        message(FATAL_ERROR "the C program does not import ${name} from kiv32.dll:\n${imports}")
    endif()
endforeach()
