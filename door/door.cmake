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

# ENGLISH.VDL, compiled from lang/english.txt by the language tool. German is compiled into
# the build tree (build/lang) for the tests only: the shipped door speaks one language, so a
# default install asks no language question.
add_custom_command(
  OUTPUT ${ZV_DOORDIR}/ENGLISH.VDL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZV_DOORDIR}
  COMMAND zavvote-lang ${CMAKE_CURRENT_SOURCE_DIR}/lang/english.txt ${ZV_DOORDIR}/ENGLISH.VDL
  DEPENDS zavvote-lang ${CMAKE_CURRENT_SOURCE_DIR}/lang/english.txt
  COMMENT "Compiling ENGLISH.VDL")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/lang/DEUTSCH.VDL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lang
  COMMAND zavvote-lang ${CMAKE_CURRENT_SOURCE_DIR}/lang/deutsch.txt ${CMAKE_BINARY_DIR}/lang/DEUTSCH.VDL
  DEPENDS zavvote-lang ${CMAKE_CURRENT_SOURCE_DIR}/lang/deutsch.txt
  COMMENT "Compiling DEUTSCH.VDL (tests only)")
add_custom_target(zv_door_language DEPENDS ${ZV_DOORDIR}/ENGLISH.VDL ${CMAKE_BINARY_DIR}/lang/DEUTSCH.VDL)
add_dependencies(doordir zv_door_language)
