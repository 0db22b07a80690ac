# Turns the console page into a C++ source holding its bytes, so that the agent serves it
# without reading a file. Run as: cmake -DGIRDI=<page> -DCIKTI=<source.cpp> -P gom.cmake
file(READ "${GIRDI}" _onaltilik HEX)
string(LENGTH "${_onaltilik}" _uzunluk)
math(EXPR _boyut "${_uzunluk} / 2")
# 32 bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _baytlar "${_onaltilik}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" _baytlar "${_baytlar}")
file(WRITE "${CIKTI}"
"// Generated at build time from the page joined out of apps/agent/web; edit the parts there.
#include <cstddef>

namespace tolva::ajan::gomulu {

extern const unsigned char kArayuzSayfasi[] = {
${_baytlar}
};
extern const std::size_t kArayuzSayfasiBoyutu = ${_boyut};

}  // namespace tolva::ajan::gomulu
")
