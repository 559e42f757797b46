# The browser build (`make web`): the engine and the game compiled by
# Emscripten, with the browser's backends in place of SDL2, SQLite, libcurl
# and Boost. Sources are taken by folder so that new game files come along;
# the few that call a desktop library are swapped for a browser one.

# Header-only libraries from the system, without the rest of /usr/include
# (its C library headers are not the browser's).
set(ZEPO_WEB_HEADERS ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${ZEPO_WEB_HEADERS})
foreach(h nlohmann msgpack msgpack.hpp stb)
  if(EXISTS /usr/include/${h} AND NOT EXISTS ${ZEPO_WEB_HEADERS}/${h})
    file(CREATE_LINK /usr/include/${h} ${ZEPO_WEB_HEADERS}/${h} SYMBOLIC)
  endif()
endforeach()
# This libc++ keeps coroutines under std::experimental.
file(WRITE ${ZEPO_WEB_HEADERS}/coroutine
"#pragma once\n#include <experimental/coroutine>\nnamespace std {\nusing std::experimental::coroutine_handle;\nusing std::experimental::coroutine_traits;\nusing std::experimental::noop_coroutine;\nusing std::experimental::noop_coroutine_handle;\nusing std::experimental::suspend_always;\nusing std::experimental::suspend_never;\n}\n")

# Step sequences hand over to each other by tail calls (Chromium has them).
add_compile_options(-fexceptions -mtail-call -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -mtail-call)
add_compile_definitions(MSGPACK_NO_BOOST)

function(zepo_web_sources out)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

zepo_web_sources(WEB_GAME
  engine engine/ui cards table services data net online online/room ui social redirect ads ads/house
  results match/online match frontend)
zepo_web_sources(WEB_BACKEND backend/web)
# The window backend's parts that need no SDL.
foreach(f Letterbox.cpp ObjectPaths.cpp TreeDump.cpp)
  list(APPEND WEB_BACKEND ${PROJECT_SOURCE_DIR}/backend/window/${f})
endforeach()
# Desktop-only files: their libraries are not in the browser, or the browser
# backend does their work.
set(WEB_DESKTOP_ONLY
  data/PreferenceStore.cpp net/Http.cpp net/Workers.cpp social/TokenStore.cpp social/PictureDecoder.cpp
  redirect/DesktopAppLauncher.cpp)
foreach(f ${WEB_DESKTOP_ONLY})
  list(REMOVE_ITEM WEB_GAME ${PROJECT_SOURCE_DIR}/${f})
endforeach()
# ... and the desktop build leaves out the browser's (Browser*.cpp).

add_library(zepo_web_game STATIC ${WEB_GAME}
  ${PROJECT_SOURCE_DIR}/online/net/WireEncode.cpp ${PROJECT_SOURCE_DIR}/online/net/WireDecode.cpp
  ${PROJECT_SOURCE_DIR}/online/net/HostPort.cpp ${PROJECT_SOURCE_DIR}/online/net/BrowserRoomService.cpp
  ${PROJECT_SOURCE_DIR}/app/Screens.cpp)
target_include_directories(zepo_web_game PUBLIC ${PROJECT_SOURCE_DIR})
target_include_directories(zepo_web_game SYSTEM PUBLIC ${ZEPO_WEB_HEADERS})

add_executable(zepo ${WEB_BACKEND} ${PROJECT_SOURCE_DIR}/app/web/main.cpp)
target_link_libraries(zepo PRIVATE zepo_web_game)
target_link_options(zepo PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=32MB -sTOTAL_STACK=1MB -sMODULARIZE=0 -sENVIRONMENT=web
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_htons,_ntohs -sEXPORTED_RUNTIME_METHODS=allocateUTF8,UTF8ToString)
set_target_properties(zepo PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)

file(GLOB WEB_PAGE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/backend/web/page/*)
file(GLOB_RECURSE WEB_PICTURES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.svg ${PROJECT_SOURCE_DIR}/assets/*.png)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/site/assets/manifest.json
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DSITE=${CMAKE_BINARY_DIR}/site -P ${PROJECT_SOURCE_DIR}/cmake/WebSite.cmake
  DEPENDS zepo ${WEB_PAGE} ${WEB_PICTURES} ${PROJECT_SOURCE_DIR}/cmake/WebSite.cmake
  COMMENT "The web files in site/" VERBATIM)
add_custom_target(site ALL DEPENDS ${CMAKE_BINARY_DIR}/site/assets/manifest.json)
