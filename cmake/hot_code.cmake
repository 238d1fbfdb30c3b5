# Links the functions the saver's ticks run next to each other (cmake/hot-functions.txt, written
# by scripts/hot-functions.sh). A tick comes 50 ms after the last, when its code has left the
# caches; spread through the whole program it is fetched from many more pages than side by side.
option(SWEETSAV_HOT_CODE_TOGETHER "Link the functions a tick runs side by side (with ld.gold)" ON)
set(SWEETSAV_HOT_FUNCTIONS ${CMAKE_SOURCE_DIR}/cmake/hot-functions.txt)
set(SWEETSAV_HOT_CODE_LINK "")
if(SWEETSAV_HOT_CODE_TOGETHER AND NOT SWEETSAV_SANITIZE)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=gold" SWEETSAV_HAVE_LD_GOLD)
  if(SWEETSAV_HAVE_LD_GOLD)
    # A function in a section of its own is what the linker can place.
    add_compile_options(-ffunction-sections)
    set(SWEETSAV_HOT_CODE_LINK -fuse-ld=gold "LINKER:--section-ordering-file,${SWEETSAV_HOT_FUNCTIONS}")
  else()
    message(STATUS "No ld.gold: the saver's hot functions are linked where they fall")
  endif()
endif()

function(sweetsav_hot_code_together target)
  if(SWEETSAV_HOT_CODE_LINK)
    target_link_options(${target} PRIVATE ${SWEETSAV_HOT_CODE_LINK})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SWEETSAV_HOT_FUNCTIONS})
  endif()
endfunction()
