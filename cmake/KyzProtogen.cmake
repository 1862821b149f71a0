# Message classes generated from schema files (tools/protogen; format in its README.md).

# Debian's python3; the generator needs nothing beyond the standard library.
set(KYZ_PYTHON3 /usr/bin/python3 CACHE FILEPATH "Python used by the build's generators")
set(KYZ_PROTOGEN ${PROJECT_SOURCE_DIR}/tools/protogen/protogen.py CACHE INTERNAL "")

# kyz_protogen_packages(<var> <schema paths>...)
# The package folders of the given schema files (a package is one folder, possibly of several
# files), each once, in order.
function(kyz_protogen_packages var)
  set(packages)
  foreach(schema IN LISTS ARGN)
    get_filename_component(dir ${schema} DIRECTORY)
    if(NOT dir IN_LIST packages)
      list(APPEND packages ${dir})
    endif()
  endforeach()
  set(${var} ${packages} PARENT_SCOPE)
endfunction()

# kyz_protogen(SOURCES <var> ROOT <schema root> OUT <folder> PREFIX <include prefix>
#              SCHEMAS <paths relative to ROOT>... [IMPORT_ROOTS <root=prefix>...])
# Generates <OUT>/<dir>/<name>_messages.{h,cpp} and <name>.proto for each package folder <dir>
# (<name> its last part) that the schemas belong to, and returns the .cpp files in <var>. OUT must
# end in PREFIX so that "PREFIX/<dir>/<name>_messages.h" resolves from OUT's parent folder.
function(kyz_protogen)
  cmake_parse_arguments(ARG "" "SOURCES;ROOT;OUT;PREFIX" "SCHEMAS;IMPORT_ROOTS" ${ARGN})
  set(outputs)
  set(sources)
  set(depends ${KYZ_PROTOGEN})
  set(extra)
  foreach(item IN LISTS ARG_IMPORT_ROOTS)
    string(REGEX REPLACE "=.*" "" root ${item})
    list(APPEND extra --root ${root} --import-prefix ${item})
    file(GLOB_RECURSE more CONFIGURE_DEPENDS ${root}/*.schema)
    list(APPEND depends ${more})
  endforeach()
  kyz_protogen_packages(packages ${ARG_SCHEMAS})
  foreach(dir IN LISTS packages)
    get_filename_component(name ${dir} NAME)
    list(APPEND outputs ${ARG_OUT}/${dir}/${name}_messages.h ${ARG_OUT}/${dir}/${name}_messages.cpp
         ${ARG_OUT}/${dir}/${name}.proto)
    list(APPEND sources ${ARG_OUT}/${dir}/${name}_messages.cpp)
    # Every file of the package, also those not named here.
    file(GLOB package_files CONFIGURE_DEPENDS ${ARG_ROOT}/${dir}/*.schema)
    list(APPEND depends ${package_files})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${KYZ_PYTHON3} ${KYZ_PROTOGEN} --root ${ARG_ROOT} ${extra} --out ${ARG_OUT}
            --include-prefix ${ARG_PREFIX} ${packages}
    DEPENDS ${depends}
    COMMENT "Generating message classes in ${ARG_PREFIX}"
    VERBATIM)
  set(${ARG_SOURCES} ${sources} PARENT_SCOPE)
endfunction()
