# Applies the editor library's patches to an unpacked tree, each one exactly: every hunk must
# find its context unchanged at the line the patch names (no fuzz, no offset), so a patch whose
# surroundings have drifted stops the build instead of landing somewhere near its place.
# The patches are named NN-what.patch and applied in name order, which is the order in which
# they build on each other.
#
# Included by CMakeLists.txt here; also a script that checks these rules on a small tree:
#   cmake -DQSCI_PATCHES_SELF_TEST=<empty work folder> -P ApplyPatches.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Every *.patch file of `folder`, in the order they are applied; a name without its two-digit
# number, or a number given twice, stops here.
function(qsci_patch_files out folder)
  file(GLOB patches ${folder}/*.patch)
  list(SORT patches)
  set(numbers "")
  foreach(patch IN LISTS patches)
    get_filename_component(name ${patch} NAME)
    if(NOT name MATCHES "^([0-9][0-9])-.+\\.patch$")
      message(FATAL_ERROR "The editor library's patch ${name} has no number: name it NN-${name}, "
                          "NN being its place in the order the patches build on each other.")
    endif()
    if(CMAKE_MATCH_1 IN_LIST numbers)
      message(FATAL_ERROR "Two of the editor library's patches carry the number ${CMAKE_MATCH_1} "
                          "(${name} is one): give each its own place in the order.")
    endif()
    list(APPEND numbers ${CMAKE_MATCH_1})
  endforeach()
  set(${out} ${patches} PARENT_SCOPE)
endfunction()

# Applies `patches`, in the order given, to the tree in `source`.
function(qsci_apply_patches source)
  find_program(PATCH_PROGRAM patch REQUIRED)
  foreach(patch IN LISTS ARGN)
    get_filename_component(name ${patch} NAME)
    execute_process(COMMAND ${PATCH_PROGRAM} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch -i ${patch}
                    WORKING_DIRECTORY ${source} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "The editor library's patch ${name} no longer applies exactly to ${source}: "
                          "the text around a change is not what the patch expects (made against another "
                          "version, or against other patches before it). Make it anew against the tree "
                          "that the patches numbered before it leave.\n${output}")
    endif()
    if(output MATCHES "offset -?[0-9]+ lines?")
      message(FATAL_ERROR "The editor library's patch ${name} applies only some lines away from where it "
                          "says: the patches before it changed the text above its changes. Make it anew "
                          "against the tree that the patches numbered before it leave.\n${output}")
    endif()
  endforeach()
endfunction()

# The self-test: one file, a patch that fits it, and what must stop a build.
function(qsci_patches_self_test work)
  set(lines "")
  foreach(i RANGE 1 12)
    string(APPEND lines "line ${i}\n")
  endforeach()
  set(fitting "--- a/text.txt\n+++ b/text.txt\n@@ -5,7 +5,7 @@\n line 5\n line 6\n line 7\n-line 8\n+line eight\n line 9\n line 10\n line 11\n")
  string(REPLACE " line 10\n" " line ten\n" drifted "${fitting}")
  # [name, file text, patch text, what the run must say (empty: it must succeed)]
  set(cases exact drifted moved unnumbered)
  set(exact_text "${lines}")
  set(exact_patch "${fitting}")
  set(exact_expect "")
  set(drifted_text "${lines}")
  set(drifted_patch "${drifted}")
  set(drifted_expect "no longer applies exactly")
  set(moved_text "line 0\n${lines}")
  set(moved_patch "${fitting}")
  set(moved_expect "applies only some lines away")
  set(unnumbered_text "${lines}")
  set(unnumbered_patch "${fitting}")
  set(unnumbered_expect "has no number")
  foreach(case IN LISTS cases)
    set(folder ${work}/${case})
    file(REMOVE_RECURSE ${folder})
    file(WRITE ${folder}/tree/text.txt "${${case}_text}")
    if(case STREQUAL "unnumbered")
      file(WRITE ${folder}/patches/change.patch "${${case}_patch}")
    else()
      file(WRITE ${folder}/patches/01-change.patch "${${case}_patch}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DQSCI_PATCHES_RUN=${folder} -P ${CMAKE_CURRENT_LIST_FILE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(${case}_expect STREQUAL "")
      file(READ ${folder}/tree/text.txt patched)
      string(REPLACE "line 8\n" "line eight\n" wanted "${lines}")
      if(NOT result EQUAL 0 OR NOT patched STREQUAL wanted)
        message(FATAL_ERROR "self-test ${case}: the fitting patch was not applied:\n${output}")
      endif()
    elseif(result EQUAL 0 OR NOT output MATCHES "${${case}_expect}")
      message(FATAL_ERROR "self-test ${case}: expected a stop saying \"${${case}_expect}\", got (${result}):\n${output}")
    endif()
    if(EXISTS ${folder}/tree/text.txt.orig)
      message(FATAL_ERROR "self-test ${case}: patch left a backup file in the tree")
    endif()
  endforeach()
  message(STATUS "editor library patches self-test: all cases passed")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(QSCI_PATCHES_SELF_TEST)
    qsci_patches_self_test(${QSCI_PATCHES_SELF_TEST})
  elseif(QSCI_PATCHES_RUN)
    # one run of the self-test: the patches of <folder>/patches applied to <folder>/tree
    qsci_patch_files(patches ${QSCI_PATCHES_RUN}/patches)
    qsci_apply_patches(${QSCI_PATCHES_RUN}/tree ${patches})
  else()
    message(FATAL_ERROR "usage: cmake -DQSCI_PATCHES_SELF_TEST=<work folder> -P ApplyPatches.cmake")
  endif()
endif()
