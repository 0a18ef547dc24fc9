# The core links no Widgets, and including them must fail before anything compiles: Qt's root
# include folder is on the core's path, so <QtWidgets/...> would otherwise compile and only the
# link (or nothing, for inline-only use) would notice. Also a core file must not include the UI
# folders, and the lower floors (model, utils, service, order, base, desk) must not reach up to
# the repository or the adaptors: they read the session they are handed (base/SessionSlot) and
# the models. Below the facade nothing takes the session from the global instance. Run
# at configure time (included, CORE_NO_WIDGETS_SOURCES set) and before each build of the core (cmake -P, with -DSOURCES_FILE=... -DSTAMP=...).
if(NOT DEFINED CORE_NO_WIDGETS_SOURCES)
  file(STRINGS "${SOURCES_FILE}" CORE_NO_WIDGETS_SOURCES)
endif()
set(_widgets_include
  "^[ \t]*#[ \t]*include[ \t]*[<\"](Qt(Widgets|Charts|WebEngineWidgets|PrintSupport|OpenGLWidgets)([/>]|\\.h)|Q(Widget|Application|MainWindow|Dialog|MessageBox|AbstractButton|PushButton|Label|LineEdit|Layout|Menu)[A-Za-z]*>|ui_[A-Za-z0-9_]+\\.h|blotter/(controller|app)/)")
set(_offenders "")
foreach(_f IN LISTS CORE_NO_WIDGETS_SOURCES)
  file(STRINGS "${_f}" _hits REGEX "${_widgets_include}")
  foreach(_h IN LISTS _hits)
    string(STRIP "${_h}" _h)
    string(APPEND _offenders "\n  ${_f}: ${_h}")
  endforeach()
endforeach()
if(_offenders)
  message(FATAL_ERROR "The core (src/blotter/ except app/ and controller/) includes Widgets or the UI:${_offenders}")
endif()

set(_upper_include
    "^[ \t]*#[ \t]*include[ \t]*[<\"](blotter/|\\.\\./)*(Repository\\.h[\">]|adaptor/)")
set(_offenders "")
foreach(_f IN LISTS CORE_NO_WIDGETS_SOURCES)
  file(RELATIVE_PATH _rel "${CMAKE_CURRENT_LIST_DIR}" "${_f}")
  if(NOT _rel MATCHES "^(model|utils|service|order|base|desk)/")
    continue()
  endif()
  file(STRINGS "${_f}" _hits REGEX "${_upper_include}")
  foreach(_h IN LISTS _hits)
    string(STRIP "${_h}" _h)
    string(APPEND _offenders "\n  ${_f}: ${_h}")
  endforeach()
endforeach()
if(_offenders)
  message(FATAL_ERROR
    "The lower floors of the core (model, utils, service, order, base, desk) include the repository or an adaptor:${_offenders}")
endif()
set(_session_global "SessionSettings::instance[ \t]*\\(")
set(_offenders "")
foreach(_f IN LISTS CORE_NO_WIDGETS_SOURCES)
  file(RELATIVE_PATH _rel "${CMAKE_CURRENT_LIST_DIR}" "${_f}")
  if(NOT _rel MATCHES "^(model|utils|service|order|base|desk|adaptor|ws)/" OR _rel STREQUAL "base/SessionSettings.cpp")
    continue()
  endif()
  file(STRINGS "${_f}" _hits REGEX "${_session_global}")
  foreach(_h IN LISTS _hits)
    string(STRIP "${_h}" _h)
    string(APPEND _offenders "\n  ${_f}: ${_h}")
  endforeach()
endforeach()
if(_offenders)
  message(FATAL_ERROR
    "The core below the facade takes the session from the global instead of being handed it:${_offenders}")
endif()
if(DEFINED STAMP)
  file(TOUCH "${STAMP}")
endif()
