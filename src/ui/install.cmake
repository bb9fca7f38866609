# Desktop integration: the menu entry and the program's icon, installed in
# the places desktops look for them.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/resources/orvilex.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/resources/orvilex.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
