# Writes the translation template brenvik.pot from the C++ sources and the GtkBuilder files.
# Run as a script so that the file lists are taken when it runs, not when CMake configured:
#
#   cmake -DXGETTEXT=/usr/bin/xgettext -DSOURCE_DIR=<tree> -DOUTPUT=<file.pot>
#         [-DPACKAGE_VERSION=x.y.z] -P make-pot.cmake
#
# SOURCE_DIR is the project tree: strings come from src/**/*.cpp and *.h (keywords _ and
# get_message) and from data/ui/**/*.glade and *.ui. References in the template are relative to it.

foreach(var XGETTEXT SOURCE_DIR OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make-pot.cmake: ${var} is not set")
    endif()
endforeach()
if(NOT DEFINED PACKAGE_VERSION)
    set(PACKAGE_VERSION "")
endif()

file(GLOB_RECURSE code_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
file(GLOB_RECURSE ui_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/data/ui/*.glade" "${SOURCE_DIR}/data/ui/*.ui")
list(SORT code_files)
list(SORT ui_files)

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")

# xgettext reads the names from a file: the tree can grow past any command-line limit.
string(REPLACE ";" "\n" code_list "${code_files}")
string(REPLACE ";" "\n" ui_list "${ui_files}")
file(WRITE "${OUTPUT}.code-files" "${code_list}\n")
file(WRITE "${OUTPUT}.ui-files" "${ui_list}\n")

set(common_args
    --from-code=UTF-8
    --add-comments=TRANSLATORS:
    --package-name=Brenvik
    "--package-version=${PACKAGE_VERSION}"
    --force-po
    "--output=${OUTPUT}")

# Headers count as C++ too; without --language xgettext would read them as C.
execute_process(
    COMMAND "${XGETTEXT}" ${common_args} --language=C++ --keyword=_ --keyword=get_message
            "--files-from=${OUTPUT}.code-files"
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "xgettext failed on the sources (${result})")
endif()

if(ui_files)
    execute_process(
        COMMAND "${XGETTEXT}" ${common_args} --join-existing --language=Glade
                "--files-from=${OUTPUT}.ui-files"
        WORKING_DIRECTORY "${SOURCE_DIR}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "xgettext failed on the interface files (${result})")
    endif()
endif()

file(REMOVE "${OUTPUT}.code-files" "${OUTPUT}.ui-files")
