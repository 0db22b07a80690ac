# Joins the console page from its parts:
#   sayfa.html       the frame (head, menu, drawer) with three marker lines
#   ortak.css        -> @@stil@@      the shared stylesheet
#   gorunum/<ad>.html, one per view: its <section>, then a <script> block with its code
#                    -> @@bolumler@@  the sections, in menu order
#   ortak.js + each view's script -> @@betik@@ (one script: shared routines, views, start)
# A menu entry without a view file gets its empty section. The page is written with CR LF line
# ends whatever the parts have (file(READ) drops CR).
# Run as: cmake -DKAYNAK=<web folder> -DGORUNUMLER=<ad;ad;...> -DCIKTI=<page> -P birlestir.cmake
set(_sl "\n")
file(READ "${KAYNAK}/sayfa.html" _sayfa)
file(READ "${KAYNAK}/ortak.css" _stil)
file(READ "${KAYNAK}/ortak.js" _betik)
set(_bolumler "")
foreach(_ad IN LISTS GORUNUMLER)
  set(_dosya "${KAYNAK}/gorunum/${_ad}.html")
  if(NOT EXISTS "${_dosya}")
    string(APPEND _bolumler "    <section class=\"sec\" id=\"sec-${_ad}\" hidden></section>${_sl}")
    continue()
  endif()
  file(READ "${_dosya}" _gorunum)
  string(FIND "${_gorunum}" "<script>${_sl}" _bas)
  string(FIND "${_gorunum}" "</script>${_sl}" _son REVERSE)
  if(_bas EQUAL -1 OR _son LESS _bas)
    message(FATAL_ERROR "${_dosya}: <script> ... </script> bloğu bulunamadı")
  endif()
  string(SUBSTRING "${_gorunum}" 0 ${_bas} _bolum)
  math(EXPR _kod_bas "${_bas} + 9")
  math(EXPR _kod_uzunluk "${_son} - ${_kod_bas}")
  string(SUBSTRING "${_gorunum}" ${_kod_bas} ${_kod_uzunluk} _kod)
  string(APPEND _bolumler "${_bolum}")
  string(APPEND _betik "${_sl}${_kod}")
endforeach()
foreach(_isaret stil bolumler betik)
  string(FIND "${_sayfa}" "@@${_isaret}@@${_sl}" _yer)
  if(_yer EQUAL -1)
    message(FATAL_ERROR "sayfa.html: @@${_isaret}@@ satırı yok")
  endif()
  string(REPLACE "@@${_isaret}@@${_sl}" "${_${_isaret}}" _sayfa "${_sayfa}")
endforeach()
string(REPLACE "\n" "\r\n" _sayfa "${_sayfa}")
file(WRITE "${CIKTI}.yeni" "${_sayfa}")
file(RENAME "${CIKTI}.yeni" "${CIKTI}")
