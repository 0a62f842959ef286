# Lays out the application folder's bin/ with links to the installed outside tools and
# DataBase/ with the fonts. bet is our own program, built straight into bin/.
set(QV_OUTSIDE_TOOLS storescp storescu findscu movescu dcmodify pdf2dcm dcmmkdir
    gdcmtar gdcmconv elastix transformix ffmpeg)
set(link_commands)
foreach(tool ${QV_OUTSIDE_TOOLS})
  find_program(QV_TOOL_${tool} ${tool})
  if(QV_TOOL_${tool})
    list(APPEND link_commands COMMAND ${CMAKE_COMMAND} -E create_symlink ${QV_TOOL_${tool}} ${QV_APP_BIN_DIR}/${tool})
  else()
    message(STATUS "Outside tool ${tool} not found; the steps that need it will report it missing")
  endif()
endforeach()
find_file(QV_FONT_BOLD DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
if(QV_FONT_BOLD)
  list(APPEND link_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QV_FONT_BOLD} ${QV_APP_DIR}/DataBase/)
endif()
add_custom_target(app_folder ALL ${link_commands} COMMENT "Laying out the application folder")
