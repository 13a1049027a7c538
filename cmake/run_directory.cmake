# The run directory: what the program finds in its current directory when
# scripts/run.sh starts it, beginning with the menu file it cannot run without.
set(KESTRAVO_RUN_DIR ${CMAKE_BINARY_DIR}/run)

if(TARGET make_menu_file)
  add_custom_command(
    OUTPUT ${KESTRAVO_RUN_DIR}/KESTRAVO.MNU
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRAVO_RUN_DIR}
    COMMAND make_menu_file ${KESTRAVO_RUN_DIR}/KESTRAVO.MNU
    DEPENDS make_menu_file
    COMMENT "Writing run/KESTRAVO.MNU"
    VERBATIM)
  add_custom_target(kestravo_menu_file ALL DEPENDS ${KESTRAVO_RUN_DIR}/KESTRAVO.MNU)
endif()
