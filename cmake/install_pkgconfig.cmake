# Run by `cmake --install` (and by cpack): writes panelkit.pc under the prefix being installed
# to. The caller sets pc_template, pc_libdir and pc_includedir (as GNUInstallDirs gives them,
# relative to the prefix or absolute), pc_version and pc_extra_libs.
set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(dir libdir includedir)
  if(IS_ABSOLUTE "${pc_${dir}}")
    set(${dir} "${pc_${dir}}")
  else()
    set(${dir} "\${prefix}/${pc_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${pc_libdir}")
  set(pc_file "$ENV{DESTDIR}${pc_libdir}/pkgconfig/panelkit.pc")
else()
  set(pc_file "$ENV{DESTDIR}${prefix}/${pc_libdir}/pkgconfig/panelkit.pc")
endif()
message(STATUS "Installing: ${pc_file}")
configure_file("${pc_template}" "${pc_file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_file}")
