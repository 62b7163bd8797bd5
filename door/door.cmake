# Files the build places in the ready door directory (build/door) beside the binary.

# VADEVOZ.CFG, compiled from its commented source by the configuration tool.
add_custom_command(
  OUTPUT ${ZV_DOORDIR}/VADEVOZ.CFG
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZV_DOORDIR}
  COMMAND zavvote-config ${CMAKE_CURRENT_SOURCE_DIR}/door/VADEVOZ.CFG.txt ${ZV_DOORDIR}/VADEVOZ.CFG
  DEPENDS zavvote-config ${CMAKE_CURRENT_SOURCE_DIR}/door/VADEVOZ.CFG.txt
  COMMENT "Compiling VADEVOZ.CFG")
add_custom_target(zv_door_config DEPENDS ${ZV_DOORDIR}/VADEVOZ.CFG)
add_dependencies(doordir zv_door_config)
