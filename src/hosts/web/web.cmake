# The browser build, configured by tools/web_build.sh through emcmake: the
# game's layers, the headless backend (for replays on the virtual clock), the
# page's backend, and the page. Included from the top CMakeLists.txt, which
# stops after it.
set(TOPIARY_CP932_TABLE "" CACHE FILEPATH "cp932_table.inc written on the host by tools/web/cp932_table")
if(NOT EXISTS "${TOPIARY_CP932_TABLE}")
  message(FATAL_ERROR "the browser build needs TOPIARY_CP932_TABLE (tools/web_build.sh writes it)")
endif()
set(TOPIARY_WEB_FONT "/usr/share/unifont/unifont_jp.hex" CACHE FILEPATH "the font copied into the site")
set(TOPIARY_WEB_SOUNDFONT "" CACHE FILEPATH "topiary.sf2, the bounce notes' preset cut from TimGM6mb by tools/web/sf2_subset")
if(NOT EXISTS "${TOPIARY_WEB_SOUNDFONT}")
  message(FATAL_ERROR "the browser build needs TOPIARY_WEB_SOUNDFONT (tools/web_build.sh writes it)")
endif()
set(TOPIARY_WEB_SOUNDFONT_COPYRIGHT "/usr/share/doc/timgm6mb-soundfont/copyright" CACHE FILEPATH "its copyright and licence")
# js-synthesizer, installed by tools/web_build.sh from src/hosts/web/package-lock.json.
set(TOPIARY_WEB_SYNTH "${CMAKE_BINARY_DIR}/npm/node_modules/js-synthesizer" CACHE PATH "the npm package js-synthesizer")
set(TOPIARY_WEB_FLUIDSYNTH libfluidsynth-2.4.6.js)
if(NOT EXISTS "${TOPIARY_WEB_SYNTH}/externals/${TOPIARY_WEB_FLUIDSYNTH}")
  message(FATAL_ERROR "no ${TOPIARY_WEB_FLUIDSYNTH} in ${TOPIARY_WEB_SYNTH} (tools/web_build.sh installs it with npm)")
endif()

# The game throws for its own ends and errors; JSON headers from the host
# (header-only, so nothing of the host's C library comes along).
add_compile_options(-fexceptions -Wno-sign-conversion)
add_link_options(-fexceptions)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host_include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/host_include/nlohmann SYMBOLIC)

# The same libraries as the desktop's, from src/layers.txt: the browser's
# host instead of the window's, and no desktop sound or journal.
include(${PROJECT_SOURCE_DIR}/cmake/layers.cmake)
topiary_layers(browser)
# The rooms that declare their libraries themselves: the relay's protocol,
# and the game over the relay.
add_subdirectory(${PROJECT_SOURCE_DIR}/src/relay ${CMAKE_BINARY_DIR}/relay)
add_subdirectory(${PROJECT_SOURCE_DIR}/src/net ${CMAKE_BINARY_DIR}/net)
target_include_directories(topiary_machine PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(topiary_machine PUBLIC TOPIARY_VERSION="${PROJECT_VERSION}")
# The browser's C library has no CP932: the host brings glibc's own tables
# (hosts/web/codepage.cpp, in place of the machine's iconv one, as the list says).
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/hosts/web/codepage.cpp PROPERTIES INCLUDE_DIRECTORIES
                            "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
configure_file(${TOPIARY_CP932_TABLE} ${CMAKE_BINARY_DIR}/generated/cp932_table.inc COPYONLY)
# The game's own layers get gcc's stricter warnings in the desktop build;
# clang words some of them differently, so only the browser's code has them here.
target_compile_options(topiary_web PRIVATE -Wshadow -Wconversion)
# The state dump, with JSON headers from the host.
target_include_directories(topiary_inspect SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/host_include)

set(web ${PROJECT_SOURCE_DIR}/src/hosts/web)
add_executable(topiary-run ${PROJECT_SOURCE_DIR}/src/web/main.cpp)
set_target_properties(topiary-run PROPERTIES OUTPUT_NAME topiary-run SUFFIX .html
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_libraries(topiary-run PRIVATE ${TOPIARY_PROGRAM_LIBRARIES})
target_compile_options(topiary-run PRIVATE -Wshadow -Wconversion)
target_link_options(topiary-run PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
  "-sEXPORTED_FUNCTIONS=['_main','_topiary_key','_topiary_text','_topiary_pointer','_topiary_close','_topiary_frame','_topiary_frame_bands','_topiary_scores','_topiary_state','_topiary_computer']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','callMain']"
  -sINVOKE_RUN=0 -sMINIFY_HTML=0
  --shell-file ${web}/page.html)
# The page's scripts, in this order, in the program's own scope (SHELL: keeps
# CMake from folding the repeated option into one).
set(TOPIARY_WEB_PAGE_SCRIPTS ${web}/audio.js ${web}/input.js ${web}/page.js)
foreach(script ${TOPIARY_WEB_PAGE_SCRIPTS})
  target_link_options(topiary-run PRIVATE "SHELL:--pre-js ${script}")
endforeach()
set_property(TARGET topiary-run APPEND PROPERTY LINK_DEPENDS ${web}/page.html ${TOPIARY_WEB_PAGE_SCRIPTS})

# The data beside the page, each file by a rule of its own, so that a change
# to one reaches the site without the program being linked again: the font
# (plain, and packed for the page to unpack), the worker that draws the
# canvas, the synthesizer and its page
# script, the cut-down SoundFont, their licences, the players' page it links to.
set(site ${CMAKE_BINARY_DIR}/site)
set(site_data)
function(topiary_site_file name source)
  add_custom_command(OUTPUT ${site}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${site}/${name}
    DEPENDS ${source})
  set(site_data ${site_data} ${site}/${name} PARENT_SCOPE)
endfunction()
topiary_site_file(unifont_jp.hex ${TOPIARY_WEB_FONT})
topiary_site_file(drawer.js ${web}/drawer.js)
topiary_site_file(sound.js ${web}/sound.js)
topiary_site_file(topiary.sf2 ${TOPIARY_WEB_SOUNDFONT})
foreach(file externals/${TOPIARY_WEB_FLUIDSYNTH} dist/js-synthesizer.min.js dist/js-synthesizer.worklet.min.js)
  get_filename_component(name ${file} NAME)
  topiary_site_file(${name} ${TOPIARY_WEB_SYNTH}/${file})
endforeach()
topiary_site_file(LICENSE.fluidsynth.txt ${TOPIARY_WEB_SYNTH}/externals/LICENSE.fluidsynth.txt)
topiary_site_file(LICENSE.js-synthesizer.txt ${TOPIARY_WEB_SYNTH}/LICENSE)
topiary_site_file(COPYRIGHT.TimGM6mb.txt ${TOPIARY_WEB_SOUNDFONT_COPYRIGHT})
topiary_site_file(how-to-play.html ${web}/how-to-play.html)
add_custom_command(OUTPUT ${site}/unifont_jp.hex.gz
  COMMAND gzip -9 -n -f -k ${site}/unifont_jp.hex
  DEPENDS ${site}/unifont_jp.hex)
add_custom_target(topiary_web_data ALL DEPENDS ${site_data} ${site}/unifont_jp.hex.gz)
