# Installs the udev rule. udev reads rules only from its own directory (pkg-config's
# udevdir, with rules.d) and from /etc/udev/rules.d: a prefix that holds neither (a
# test folder, /opt/wqx, /usr/local) gets the rule below it and a message at install
# time that names where udev looks.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(WQX_UDEV_DIR udev udevdir)
endif()
if(NOT WQX_UDEV_DIR)
  set(WQX_UDEV_DIR /usr/lib/udev)
endif()
set(WQX_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "where cmake --install puts the udev rule (relative: below the prefix)")

install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-wqx.rules DESTINATION ${WQX_UDEV_RULES_DIR} COMPONENT tools)
install(CODE "
  set(wqx_rules_dir \"${WQX_UDEV_RULES_DIR}\")
  if(NOT IS_ABSOLUTE \"\${wqx_rules_dir}\")
    set(wqx_rules_dir \"\${CMAKE_INSTALL_PREFIX}/\${wqx_rules_dir}\")
  endif()
  file(REAL_PATH \"\${wqx_rules_dir}\" wqx_rules_real)
  file(REAL_PATH \"${WQX_UDEV_DIR}/rules.d\" wqx_udev_real)
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT wqx_rules_real STREQUAL wqx_udev_real
     AND NOT wqx_rules_real STREQUAL \"/etc/udev/rules.d\")
    message(STATUS \"udev does not read \${wqx_rules_dir}: for access without root, copy the rule to \"
                   \"${WQX_UDEV_DIR}/rules.d or /etc/udev/rules.d and reload udev:\\n\"
                   \"  sudo cp \${wqx_rules_dir}/70-wqx.rules /etc/udev/rules.d/ && sudo udevadm control --reload-rules && sudo udevadm trigger\")
  endif()
" COMPONENT tools)
